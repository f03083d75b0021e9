/*
 * Covers the IDX/URL table helpers: finding the highest table number across a disc's tables folder
 * and its overlay, running the converter to write a table pair, rebuilding one category from a POI
 * file, and the rebuild list file with its per-row statuses. TablesFixture lays out a disc tpd
 * folder and an overlay folder under one temporary folder and points the converter at the fake
 * program. ConverterMode switches that program's behaviour through the environment for one scope.
 * scratchFolders counts the converter's working folders in the system temp folder, so a test can
 * check that a build leaves none behind.
 */
#include "mapdisc/IdxUrl.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/ScriptedPrompter.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "poifiles/PoiFileReader.h"
#include "TestDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {

// A disc's tpd folder and its overlay counterpart in a temporary folder.
struct TablesFixture {
    TestDir dir;
    TableFolders folders;
    ConverterSettings converter;
    explicit TablesFixture(const std::string& tablesDir = "TABLES") {
        // Every path hangs off the temporary folder, so TestDir's cleanup removes the disc and the
        // overlay together.
        folders.tpdpath = dir.file("disc/tpd/X");
        folders.fullLocalDir = dir.file("localsave/V1/tpd/X");
        folders.tablesDir = tablesDir;
        // Only the disc's tables folder is made here; the overlay's appears once put or
        // buildIDXURL writes into it.
        fs::create_directories(folders.discTables());
        // ARDELON_FAKE_CONVERTER is the build's path to the fake converter program, which writes
        // an idx and a url file from its input.
        converter.program = ARDELON_FAKE_CONVERTER;
    }
    void put(const std::string& file, const std::string& text = "x") {
        // Parent folders are created first, so put can write any nested path; the default content
        // "x" is enough because only file names count.
        fs::create_directories(fs::path(file).parent_path());
        writeFileBytes(file, text);
    }
};

// Sets the fake converter's mode for one scope.
struct ConverterMode {
    // The environment is process-wide, so the mode reaches every converter run in the scope;
    // overwrite is on so a new mode replaces the last, and the destructor unsets it so later runs
    // are back to normal.
    explicit ConverterMode(const char* mode) { ::setenv("ARDELON_FAKE_CONVERTER", mode, 1); }
    ~ConverterMode() { ::unsetenv("ARDELON_FAKE_CONVERTER"); }
};

size_t scratchFolders() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        n += e.path().filename().string().rfind("ardelon-asc2idxurl-", 0) == 0;
    return n;
}

} // namespace

TEST(IdxUrl, HighestIdxNumber) {
    TablesFixture f;
    // With no tables the result is 1, so a new category's IDX/URL pair takes highest+2 and
    // highest+3, here 0003 and 0004.
    EXPECT_EQ(highestIdxNumber(f.folders), 1); // a new category gets 0003 / 0004
    f.put(f.folders.discTables() + "/0100.IDX");
    f.put(f.folders.discTables() + "/0100.URL");
    f.put(f.folders.discTables() + "/0200.URL");
    // Only .IDX names count: 0200.URL is higher but the result stays 100.
    EXPECT_EQ(highestIdxNumber(f.folders), 100);
    f.put(f.folders.overlayTables() + "/0102.idx");
    f.put(f.folders.overlayTables() + "/README.IDX"); // no number: names no table
    // The overlay counts too and the extension matches regardless of case: 0102.idx raises the
    // highest to 102, and 102 + 2 gives 104 for the next pair.
    EXPECT_EQ(highestIdxNumber(f.folders) + 2, 104);

    // A backslashed tablesDir becomes a slashed path with a "0" subfolder under tpdpath, where
    // 0042.IDX gives 42.
    TablesFixture lang("ENG\\TABLES");
    lang.put(lang.folders.tpdpath + "/ENG/TABLES/0/0042.IDX");
    EXPECT_EQ(highestIdxNumber(lang.folders), 42);
    EXPECT_EQ(idxFileName(104), "0104.IDX");
    // Names pad to four digits, and the URL of table 104 takes the next number, 0105.
    EXPECT_EQ(urlFileName(104), "0105.URL");
}

TEST(IdxUrl, BuildRunsTheConverterInAFreshFolder) {
    TablesFixture f("ENG\\TABLES");
    size_t before = scratchFolders();
    // Table 104 of category 9002 lands in the overlay's ENG/TABLES/0 as 0104.IDX and 0105.URL.
    buildIDXURL(f.folders, f.converter, 104, 9002, {"8.1,50.2,\"Café\"", "8.2,50.3,\"B\""});
    std::string tables = f.folders.fullLocalDir + "/ENG/TABLES/0/";
    // Default encoding ASCII: accented letters reach the converter as "?"; CR LF after each line.
    EXPECT_EQ(readFileBytes(tables + "0105.URL"), "8.1,50.2,\"Caf?\"\r\n8.2,50.3,\"B\"\r\n");
    std::string idx = readFileBytes(tables + "0104.IDX");
    EXPECT_NE(idx.find("id=9002\n"), std::string::npos);
    // The fake converter writes its working folder into idx; the prefix shows it ran in a scratch
    // folder, and the unchanged count below shows that folder was removed afterwards.
    EXPECT_NE(idx.find("/ardelon-asc2idxurl-"), std::string::npos) << idx;
    EXPECT_NE(idx.find("lines=2"), std::string::npos);
    EXPECT_EQ(scratchFolders(), before);

    // An empty POI list still runs the converter.
    buildIDXURL(f.folders, f.converter, 104, 9002, {});
    // With no lines the input file is empty, and the fake copies it unchanged into the URL.
    EXPECT_EQ(readFileBytes(tables + "0105.URL"), "");
}

TEST(IdxUrl, ConverterFailuresAreErrorsAndKeepTheOldTables) {
    TablesFixture f;
    // A good first build puts known content in 0004.URL, so the failing runs below can be checked
    // against it.
    buildIDXURL(f.folders, f.converter, 3, 9000, {"1,2,\"old\""});
    std::string url = f.folders.overlayTables() + "/0004.URL";
    for (const char* mode : {"fail", "silent"}) {
        ConverterMode m(mode);
        // "fail" exits with 3 and "silent" exits 0 but writes nothing; both count as errors, and
        // the old URL is kept.
        EXPECT_THROW(buildIDXURL(f.folders, f.converter, 3, 9000, {"1,2,\"new\""}), Error) << mode;
        EXPECT_EQ(readFileBytes(url), "1,2,\"old\"\r\n");
    }
    ConverterSettings missing = f.converter;
    missing.program = f.dir.file("asc2idxurl");
    try {
        buildIDXURL(f.folders, missing, 3, 9000, {});
        FAIL();
    } catch (const Error& e) {
        // A converter program that does not exist gives an Error whose message names its path.
        EXPECT_NE(std::string(e.what()).find(missing.program), std::string::npos);
    }
}

TEST(IdxUrl, RebuildKeepsTheNumbers) {
    TablesFixture f;
    std::string poi = f.dir.file("new.asc");
    writeFileBytes(poi, "8.5,50.5,\"Fresh\"\r\n");
    // The TPD-SEV line ties category 9002 to 9002.IDX and 9003.URL; a rebuild keeps those numbers
    // rather than taking new ones.
    std::string text = "TPD-CAT 9002 N Fuel\r\nTPD-SEV 9002 /TABLES/0/9002.IDX /TABLES/0/9003.URL\r\n";
    PoiFileReader reader;
    NullProgress progress;
    ScriptedPrompter prompter;
    EXPECT_EQ(rebuildIDXURL(text, f.folders, f.converter, 9002, poi, reader, progress, prompter), 9002);
    // The POI file is read through the reader and written back with a space after each comma.
    EXPECT_EQ(readFileBytes(f.folders.overlayTables() + "/9003.URL"), "8.5, 50.5, \"Fresh\"\r\n");
    // An id that has no TPD-SEV line in the text gives -1 and writes no tables.
    EXPECT_EQ(rebuildIDXURL(text, f.folders, f.converter, 9005, poi, reader, progress, prompter), -1);
    EXPECT_FALSE(fs::exists(f.folders.overlayTables() + "/9005.IDX"));
}

TEST(IdxUrl, RebuildListFile) {
    TestDir dir;
    EXPECT_EQ(rebuildListFileName("V1", "ENG"), "poidata.V1.ENG.lst");
    std::string list = dir.file("poidata.V1.ENG.lst");
    setRebuildListEntry(list, 9002, "/data/fuel.asc");
    setRebuildListEntry(list, 9003, "/data/say \"hi\".gpx");
    setRebuildListEntry(list, 9002, "/data/fuel2.asc");
    // Setting an id again replaces its entry in place; paths are quoted with inner quotes doubled,
    // and each line ends in CR LF.
    EXPECT_EQ(readFileBytes(list), "9002=\"/data/fuel2.asc\"\r\n9003=\"/data/say \"\"hi\"\".gpx\"\r\n");
    auto entries = readRebuildList(list);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(unquoteListPath(entries[1].value), "/data/say \"hi\".gpx");
}

TEST(IdxUrl, MultipleRebuildStatuses) {
    TablesFixture f;
    std::string present = f.dir.file("a.asc");
    writeFileBytes(present, "1,2,\"A\"\r\n");
    std::string list = f.dir.file("poidata.V1.ENG.lst");
    setRebuildListEntry(list, 1, present);
    setRebuildListEntry(list, 2, f.dir.file("gone.asc"));
    setRebuildListEntry(list, 3, present);
    setRebuildListEntry(list, 4, present);
    setRebuildListEntry(list, 5, present);
    // One row per list entry, in file order; row 4 (id 5) is unticked so that it is skipped.
    auto rows = multiRebuildRows(list);
    ASSERT_EQ(rows.size(), 5u);
    rows[4].ticked = false;
    std::vector<size_t> seen;
    runMultipleRebuild(
        rows,
        [&](int id, const std::string& path) {
            EXPECT_EQ(path, present);
            if (id == 4)
                throw Error("The IDX/URL converter failed (exit code 3).");
            // Returning -1 stands for an id with no table line, which the run reports as "ID not
            // found."
            return id == 3 ? -1 : 7;
        },
        [&](size_t row) { seen.push_back(row); });
    EXPECT_EQ(rows[0].status, "done.");
    EXPECT_EQ(rows[1].status, "file not found.");
    EXPECT_EQ(rows[2].status, "ID not found.");
    EXPECT_EQ(rows[3].status, "failed: The IDX/URL converter failed (exit code 3).");
    EXPECT_EQ(rows[4].status, "skipped");
    // Every row ends unticked, whatever its outcome, so a second run does nothing unless rows are
    // ticked again.
    for (const auto& r : rows)
        EXPECT_FALSE(r.ticked);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), 4u);
}

TEST(IdxUrl, MultipleRebuildRefusesABadIdWithAShortQuote) {
    TablesFixture f;
    const std::string present = f.dir.file("a.asc");
    writeFileBytes(present, "1,2,\"A\"\r\n");
    std::string id;
    // The id is 50 two-byte characters, 100 bytes in all: not an integer, and too long to quote
    // whole.
    for (int i = 0; i < 50; ++i)
        id += "\xC3\xA4"; // ä: a cut by bytes would split one
    std::vector<MultiRebuildRow> rows(1);
    rows[0].id = id;
    rows[0].path = quoteListPath(present);
    try {
        runMultipleRebuild(rows, [](int, const std::string&) { return 7; });
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "'" + quoteShort(id) + "' is not a valid category id.");
        // A valid UTF-8 message shows the quote was shortened at a character boundary.
        EXPECT_TRUE(isValidUtf8(e.what()));
    }
}
