/*
 * Tests PoiFileReader, which picks a format from the file extension and reads the file into its
 * list. A failed read keeps the earlier list and file name, and an XML file without points empties
 * the list and reports through the prompter. The tests also cover building the text encodings from
 * Preferences and using importPOI2List, which appends the chosen file's records as ASC lines. One
 * reader is reused across consecutive setFileName calls, so each test relies on the order of those
 * calls.
 */
#include "poifiles/PoiFileReader.h"
#include "PoiTestSupport.h"
#include "TestDir.h"
#include "settings/Preferences.h"
#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ardelon;

namespace {
// Fixed encodings, so the results do not depend on any settings file; the ASC, GPX and ANSI codecs
// use windows-1252.
PoiFileEncodings testEncodings() {
    PoiFileEncodings e;
    e.asc = TextCodec(TextEncoding::Ansi, "WINDOWS-1252");
    e.gpx = TextCodec(TextEncoding::Ansi, "WINDOWS-1252");
    e.kml = TextCodec(TextEncoding::Utf8);
    e.ansi = TextCodec(TextEncoding::Ansi, "WINDOWS-1252");
    return e;
}

// Copies a fixture under a new name because the reader chooses the format by extension.
// std::filesystem::copy_file fails if the target already exists, so each name can be used only
// once per directory.
std::string copyAs(const TestDir& dir, const std::string& fixtureName, const std::string& name) {
    std::string target = dir.file(name);
    std::filesystem::copy_file(fixturePath(fixtureName), target);
    return target;
}
} // namespace

// Only the final extension counts, in any letter case. A dot in a directory name does not count, a
// bare "asc" with no dot is Unknown, and ".asc" still counts as ASC.
TEST(PoiFileReader, KindFromTheExtensionInAnyCase) {
    struct Case {
        const char* name;
        PoiFileKind kind;
    };
    for (Case c : {Case{"poi.Asc", PoiFileKind::Asc}, Case{"POI.OV2", PoiFileKind::Ov2},
                   Case{"/a.b/x.gpx", PoiFileKind::Gpx}, Case{"x.tar.KmL", PoiFileKind::Kml},
                   Case{"poi.txt", PoiFileKind::Unknown}, Case{"poi.Csv", PoiFileKind::Csv}, Case{"/dir.asc/poi", PoiFileKind::Unknown},
                   Case{"asc", PoiFileKind::Unknown}, Case{"poi.asc.bak", PoiFileKind::Unknown},
                   Case{".asc", PoiFileKind::Asc}}) {
        EXPECT_EQ(poiFileKind(c.name), c.kind) << c.name;
    }
}

TEST(PoiFileReader, ReadsEachKindAndReplacesTheList) {
    TestDir dir;
    PoiFileReader reader(testEncodings());
    ScriptedPrompter prompter;
    struct Case {
        const char* fixture;
        const char* name;
        std::size_t count;
    };
    for (Case c : {Case{"cameras.asc", "poi.Asc", 4}, Case{"sample.ov2", "POI.OV2", 3},
                   Case{"declared-utf8.gpx", "w.GPX", 4}, Case{"nested.kml", "n.kml", 4}}) {
        SCOPED_TRACE(c.name);
        std::string path = copyAs(dir, c.fixture, c.name);
        CheckingProgress progress;
        reader.setFileName(path, progress, prompter);
        EXPECT_EQ(reader.getPoiStruct().size(), c.count);
        EXPECT_EQ(reader.GetFileName(), path);
        EXPECT_TRUE(progress.finished);
    }
    EXPECT_TRUE(prompter.messages().empty());

    // Both calls append to lines and describe only the list from the last file read, nested.kml,
    // which holds four records. That gives 4 short lines plus 4 extended lines; lines[5] is the
    // second extended line.
    std::vector<std::string> lines;
    reader.getAscFormat(lines);
    reader.getAscNewFormat(lines);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "1, 2, \"Top level\"");
    EXPECT_EQ(lines[5], "13.4, 52.5, \"Cafe, , Shop, Open\", \"\", \"\", \"\", \"\", \"\", \"+49 30 1234\"");
}

// The cases fail in three ways: an unknown extension, a file that does not exist, and a malformed
// GPX whose error names the line. In each case an Error is thrown and the reader's list and file
// name stay as good.asc left them.
TEST(PoiFileReader, FailedReadsKeepTheListAndTheName) {
    TestDir dir;
    PoiFileReader reader(testEncodings());
    ScriptedPrompter prompter;
    NullProgress none;
    std::string good = copyAs(dir, "cameras.asc", "good.asc");
    reader.setFileName(good, none, prompter);
    const PoiList before = reader.getPoiStruct();

    // The content is valid ASC, but the .txt extension alone makes the kind Unknown.
    std::string csv = copyAs(dir, "cameras.asc", "poi.txt");
    std::string broken = copyAs(dir, "broken.gpx", "broken.gpx");
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c : {Case{csv, "Unknown file extension!"}, Case{dir.file("missing.kml"), "missing.kml"},
                          Case{broken, "line 4"}}) {
        SCOPED_TRACE(c.path);
        CheckingProgress progress;
        try {
            reader.setFileName(c.path, progress, prompter);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(reader.getPoiStruct(), before);
        EXPECT_EQ(reader.GetFileName(), good);
    }
    EXPECT_TRUE(prompter.messages().empty());
}

// A GPX or KML file with no points leaves the list empty and posts one "information" message. The
// empty OV2 file adds no message, which is why the count stays at 2.
TEST(PoiFileReader, XmlWithoutPoisTellsSoAndEmptiesTheList) {
    TestDir dir;
    PoiFileReader reader(testEncodings());
    ScriptedPrompter prompter;
    NullProgress none;
    reader.setFileName(copyAs(dir, "cameras.asc", "a.asc"), none, prompter);
    reader.setFileName(copyAs(dir, "no-waypoints.gpx", "t.gpx"), none, prompter);
    EXPECT_TRUE(reader.getPoiStruct().empty());
    std::string kml = dir.file("empty.kml");
    writeFileBytes(kml, "<kml><Document/></kml>");
    reader.setFileName(kml, none, prompter);
    EXPECT_EQ(prompter.texts("information"),
              (std::vector<std::string>{"No GPX data parsed. Wrong encoding or format?",
                                        "No KML data parsed. Wrong encoding or format?"}));
    // Empty ASC and OV2 files are quietly empty.
    std::string ov2 = dir.file("empty.ov2");
    writeFileBytes(ov2, "");
    reader.setFileName(ov2, none, prompter);
    EXPECT_EQ(prompter.messages().size(), 2u);
}

TEST(PoiFileReader, EncodingsComeFromThePreferences) {
    TestDir dir;
    Settings settings(dir.file("ardelon.INI"));
    // With these settings, the values 0 and 2 map to the encodings checked below, and 2 gives
    // UTF-16LE for ASC. KML is not written, so it keeps its UTF-8 default.
    settings.writeInteger(keys::EncGpx, 0);
    settings.writeInteger(keys::EncAsc, 2);
    settings.writeString(keys::AnsiCodePage, "ISO-8859-2");
    PoiFileReader reader(PoiFileEncodings::fromPreferences(Preferences(settings)));
    EXPECT_EQ(reader.encodings().asc.encoding(), TextEncoding::Utf16LE);
    EXPECT_EQ(reader.encodings().kml.encoding(), TextEncoding::Utf8); // the default
    EXPECT_EQ(reader.encodings().ansi.charsetName(), "ISO-8859-2");

    // A GPX file without a UTF-8 declaration under the UTF-8 setting is read in that
    // code page: 0xB9 is s-caron in ISO-8859-2 (a superscript one in windows-1252).
    std::string gpx = dir.file("cz.gpx");
    writeFileBytes(gpx, "<gpx><wpt lat=\"1\" lon=\"2\"><name>\xB9</name></wpt></gpx>");
    ScriptedPrompter prompter;
    NullProgress none;
    reader.setFileName(gpx, none, prompter);
    // The name comes back converted to UTF-8, here the two bytes C5 A1.
    EXPECT_EQ(reader.getPoiStruct().at(0).POIName, "\xC5\xA1");
}

// The first call appends the ASC file's four records in the short format after the existing line,
// giving 5 lines.
TEST(PoiFileReader, ImportPoi2ListTakesTheFileShownLast) {
    TestDir dir;
    PoiFileReader reader(testEncodings());
    ScriptedPrompter prompter;
    NullProgress none;
    std::string asc = copyAs(dir, "cameras.asc", "c.asc");
    std::string ov2 = copyAs(dir, "sample.ov2", "s.ov2");
    std::vector<std::string> lines{"existing"};
    importPOI2List(reader, asc, lines, none, prompter);
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "14.443444, 50.050892, \"Speed cam, 50kmh\"");

    // The person picks another file in the preview: that file's records are taken.
    lines.clear();
    // The callback stands in for the preview and switches the reader to the OV2 file. The lines
    // then hold that file's three records, and the reader keeps its name.
    importPOI2List(reader, asc, lines, none, prompter, [&] { reader.setFileName(ov2, none, prompter); });
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(reader.GetFileName(), ov2);
}
