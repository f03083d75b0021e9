// The writers: what each format holds, round trips through our own readers, and
// gpsbabel reading every file we write.
#include "PoiTestSupport.h"
#include "TestDir.h"
#include "common/Process.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiTables.h"
#include "poifiles/PoiWriters.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

using namespace ardelon;

namespace {

// Sets only the name and the two coordinates as text; every other field keeps its default.
TPOIStruct poi(const char* name, const char* lat, const char* lon) {
    TPOIStruct p;
    p.POIName = name;
    p.Lat = lat;
    p.Lon = lon;
    return p;
}

// Names with what trips writers up: XML specials, quotes, separators, letters of the
// code page, a line break; positions near zero and at the edges.
PoiList sampleList() {
    // Of these five records, only the first gets address fields, so the per-format checks use it.
    // Tests whose format cannot hold a line break drop the last record.
    PoiList list = {poi("Tank & Rast <A9>", "48.137154", "11.576124"),
                    poi("Say \"cheese\", please", "-33.868820", "151.209296"),
                    poi("Caf\xC3\xA9 M\xC3\xBCnchen; Stra\xC3\x9F" "e", "0.000010", "-0.000020"),
                    poi("Edge", "-90", "180"),
                    poi("Two\nlines", "52.5", "13.4")};
    list[0].FStreet = "Hauptstra\xC3\x9F" "e";
    list[0].FHouseNo = "5a";
    list[0].FCity = "80331 M\xC3\xBCnchen";
    list[0].FRegion = "Bayern";
    list[0].FCountry = "Deutschland";
    list[0].FIsoCountry = "DE";
    list[0].FPhone = "+49 89 123";
    list[0].FVillage = "Altstadt";
    return list;
}

// Writes with WINDOWS-1252, the page readAll uses for its ansi slot, so round trips read bytes
// back with the codec that wrote them. begin, each add and end append to one string in that order.
std::string writeAll(PoiWriteFormat format, const PoiList& list) {
    PoiFileWriter writer(format, TextCodec(TextEncoding::Ansi, "WINDOWS-1252"));
    std::string out;
    writer.begin(out);
    for (const TPOIStruct& p : list)
        writer.add(out, p);
    writer.end(out);
    return out;
}

// Parses bytes in memory rather than a file, reading GPX and ASC as UTF-8 and the single-byte slot
// as WINDOWS-1252.
PoiList readAll(PoiFileKind kind, const std::string& bytes) {
    PoiFileEncodings encodings;
    encodings.gpx = TextCodec(TextEncoding::Utf8);
    encodings.asc = TextCodec(TextEncoding::Utf8);
    encodings.ansi = TextCodec(TextEncoding::Ansi, "WINDOWS-1252");
    PoiList list;
    NullProgress progress;
    readPoiData(kind, bytes, encodings, list, progress);
    return list;
}

// Names must match exactly. Coordinates are parsed from their text with std::stod and compared
// within the tolerance, which defaults to half a unit in the sixth decimal.
void expectSamePlaces(const PoiList& a, const PoiList& b, double tolerance = 5e-7) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].POIName);
        EXPECT_EQ(a[i].POIName, b[i].POIName);
        EXPECT_NEAR(std::stod(a[i].Lat), std::stod(b[i].Lat), tolerance);
        EXPECT_NEAR(std::stod(a[i].Lon), std::stod(b[i].Lon), tolerance);
    }
}

} // namespace

TEST(PoiWriters, EachFormatHoldsWhatItCan) {
    const PoiList list = {sampleList()[0]};
    struct Case {
        PoiWriteFormat format;
        std::vector<std::string> expected;
    };
    // Each expected piece need only appear somewhere in the output. KML puts longitude first and
    // joins the address with ", ". GPX puts street and house number in one field. CSV and ASC end
    // lines with CR LF, and ASC leads with longitude. OV2 is compared as raw bytes built with
    // bytesOf so its NUL bytes stay.
    const Case cases[] = {
        {PoiWriteFormat::Gpx,
         {"<gpx version=\"1.1\"", "<wpt lat=\"48.137154\" lon=\"11.576124\"><name>Tank &amp; Rast &lt;A9&gt;</name>",
          "<gpxx:StreetAddress>Hauptstra\xC3\x9F" "e 5a</gpxx:StreetAddress><gpxx:City>80331 M\xC3\xBCnchen",
          "<gpxx:PhoneNumber>+49 89 123</gpxx:PhoneNumber>", "</gpx>\n"}},
        {PoiWriteFormat::Kml,
         {"<kml xmlns=\"http://www.opengis.net/kml/2.2\">", "<name>Tank &amp; Rast &lt;A9&gt;</name>",
          "<address>Hauptstra\xC3\x9F" "e 5a, Altstadt, 80331 M\xC3\xBCnchen, Bayern, Deutschland</address>",
          "<phoneNumber>+49 89 123</phoneNumber><Point><coordinates>11.576124,48.137154</coordinates>"}},
        {PoiWriteFormat::Csv,
         {"Name,Latitude,Longitude,Street,House Number,City,District,Region,Country,Country Code,Phone\r\n"
          "Tank & Rast <A9>,48.137154,11.576124,Hauptstra\xC3\x9F" "e,5a,80331 M\xC3\xBCnchen,Altstadt,Bayern,"
          "Deutschland,DE,+49 89 123\r\n"}},
        {PoiWriteFormat::Asc,
         {"11.576124, 48.137154, \"Tank & Rast <A9>\", \"Deutschland\", \"Bayern\", \"80331 M\xC3\xBCnchen\", "
          "\"Hauptstra\xC3\x9F" "e\", \"5a\", \"+49 89 123\"\r\n"}},
        {PoiWriteFormat::Ov2, {bytesOf("\x02\x1E\x00\x00\x00\xEC\xA9\x11\x00\x93\x73\x49\x00Tank & Rast <A9>\0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(poiWriteFormatExtension(c.format));
        const std::string out = writeAll(c.format, list);
        for (const std::string& piece : c.expected)
            EXPECT_NE(out.find(piece), std::string::npos) << out;
    }
}

// add works without begin. It returns false and counts the record when latitude is beyond 90 or
// not a number, and it writes ".5" as "0.5".
TEST(PoiWriters, RecordsWithoutPositionAreLeftOut) {
    PoiFileWriter writer(PoiWriteFormat::Gpx);
    std::string out;
    EXPECT_FALSE(writer.add(out, poi("far", "95", "1")));
    EXPECT_FALSE(writer.add(out, poi("nan", "nan", "1")));
    EXPECT_TRUE(writer.add(out, poi("ok", ".5", "-.25")));
    EXPECT_EQ(writer.skipped(), 2u);
    EXPECT_NE(out.find("lat=\"0.5\" lon=\"-0.25\""), std::string::npos) << out;
}

// Only the last path component's extension counts, so a dot in a directory name gives no format.
// Letter case is ignored, as "GPX" and "Kml" show.
TEST(PoiWriters, FormatByNameAndExtension) {
    EXPECT_EQ(poiWriteFormatOf("/a.b/out.GPX"), PoiWriteFormat::Gpx);
    EXPECT_EQ(poiWriteFormatOf("out.ov2"), PoiWriteFormat::Ov2);
    EXPECT_FALSE(poiWriteFormatOf("out.xlsx"));
    EXPECT_FALSE(poiWriteFormatOf("/dir.csv/out"));
    EXPECT_EQ(poiWriteFormatNamed("Kml"), PoiWriteFormat::Kml);
}

// GPX to CSV and back to GPX must keep the places and the address fields GPX holds; the first
// record must come back equal as a whole.
TEST(PoiRoundTrips, GpxCsvGpx) {
    const PoiList gpx = readAll(PoiFileKind::Gpx, writeAll(PoiWriteFormat::Gpx, sampleList()));
    const PoiList csv = readAll(PoiFileKind::Csv, writeAll(PoiWriteFormat::Csv, gpx));
    const PoiList back = readAll(PoiFileKind::Gpx, writeAll(PoiWriteFormat::Gpx, csv));
    expectSamePlaces(gpx, back);
    expectSamePlaces(sampleList(), gpx);
    // The address both carry: the street with its number (GPX has one field for both),
    // city, region, country and phone.
    EXPECT_EQ(back[0], gpx[0]);
    EXPECT_EQ(gpx[0].FStreet, "Hauptstra\xC3\x9F" "e 5a");
    EXPECT_EQ(gpx[0].FCity, "80331 M\xC3\xBCnchen");
    EXPECT_EQ(gpx[0].FRegion, "Bayern");
    EXPECT_EQ(gpx[0].FCountry, "Deutschland");
    EXPECT_EQ(gpx[0].FPhone, "+49 89 123");
}

TEST(PoiRoundTrips, KmlGpxKml) {
    const PoiList kml = readAll(PoiFileKind::Kml, writeAll(PoiWriteFormat::Kml, sampleList()));
    const PoiList gpx = readAll(PoiFileKind::Gpx, writeAll(PoiWriteFormat::Gpx, kml));
    const PoiList back = readAll(PoiFileKind::Kml, writeAll(PoiWriteFormat::Kml, gpx));
    expectSamePlaces(kml, back);
    EXPECT_EQ(kml[0].FPhone, "+49 89 123");
}

// Every record must come back equal as a whole, including the name with quotes and a comma and the
// name with a line break.
TEST(PoiRoundTrips, CsvKeepsEveryAddressField) {
    const PoiList list = sampleList();
    const PoiList back = readAll(PoiFileKind::Csv, writeAll(PoiWriteFormat::Csv, list));
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(back[i], list[i]) << list[i].POIName;
}

// Two format changes through text must leave the OV2 bytes unchanged, so neither coordinates nor
// names may drift on the way.
TEST(PoiRoundTrips, Ov2AscOv2IsByteIdentical) {
    PoiList list = sampleList();
    list.pop_back(); // a line break has no place in an ASC field
    const std::string ov2 = writeAll(PoiWriteFormat::Ov2, list);
    const PoiList fromOv2 = readAll(PoiFileKind::Ov2, ov2);
    const PoiList fromAsc = readAll(PoiFileKind::Asc, writeAll(PoiWriteFormat::Asc, fromOv2));
    EXPECT_EQ(writeAll(PoiWriteFormat::Ov2, fromAsc), ov2);
}

// gpsbabel reads each file we write and reports the same waypoints (unicsv, read back
// with our CSV reader).
TEST(PoiWriters, GpsbabelReadsEveryFileWeWrite) {
    // The path comes from a build-time macro; when it is empty or missing, the test is skipped
    // instead of failing.
    const std::string gpsbabel = ARDELON_GPSBABEL;
    if (gpsbabel.empty() || !std::filesystem::exists(gpsbabel))
        GTEST_SKIP() << "gpsbabel is not installed";
    PoiList list = sampleList();
    list.pop_back();
    list[1].POIName = "Say cheese, please"; // gpsbabel's OV2 writer keeps quotes, ours too; unicsv escapes them
    TestDir dir;
    struct Case {
        PoiWriteFormat format;
        const char* gpsbabelFormat;
        double tolerance;
    };
    for (const Case& c : {Case{PoiWriteFormat::Gpx, "gpx", 1e-6}, Case{PoiWriteFormat::Kml, "kml", 1e-6},
                          Case{PoiWriteFormat::Csv, "unicsv", 1e-6}, Case{PoiWriteFormat::Ov2, "tomtom", 1.1e-5}}) {
        SCOPED_TRACE(c.gpsbabelFormat);
        const std::string in = dir.file(std::string("in.") + poiWriteFormatExtension(c.format));
        const std::string out = dir.file(std::string("out-") + c.gpsbabelFormat + ".csv");
        writeFileBytes(in, writeAll(c.format, list));
        // gpsbabel converts each written file to unicsv and must exit with status 0.
        ASSERT_EQ(runAndWait(gpsbabel, {"-i", c.gpsbabelFormat, "-f", in, "-o", "unicsv", "-F", out}, dir.path()), 0);
        PoiFileEncodings encodings;
        PoiList seen;
        NullProgress progress;
        // Default encodings are used; the .csv extension sends the output to the CSV reader.
        readPoiFile(out, encodings, appendingTo(seen), progress);
        ASSERT_EQ(seen.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // gpsbabel's tomtom reader orders by area: find by position.
            std::size_t k = 0;
            // Finds the first seen record whose latitude lies within the tolerance of the written
            // one.
            while (k < seen.size() && std::fabs(std::stod(seen[k].Lat) - std::stod(list[i].Lat)) > c.tolerance)
                ++k;
            ASSERT_LT(k, seen.size()) << list[i].POIName;
            EXPECT_NEAR(std::stod(seen[k].Lon), std::stod(list[i].Lon), c.tolerance) << list[i].POIName;
            if (c.format != PoiWriteFormat::Ov2) { // gpsbabel reads OV2 names in its own code page
                // Only as many leading bytes as the written name has are compared, so anything
                // gpsbabel adds after the name is ignored.
                EXPECT_EQ(seen[k].POIName.substr(0, list[i].POIName.size()), list[i].POIName);
            }
        }
    }
}
