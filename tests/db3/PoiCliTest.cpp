/*
 * Drives the command-line tool through the cli helper against databases made with "db new" in a
 * fresh TestDir, checking exit codes and the exact stdout and stderr texts. Imports read POI files
 * into categories, and results are read back through the JSON output of "db pois", "db poi" and
 * "db categories". Each import also writes a batch list file beside the database, which
 * batch-rebuild replays later, so a rebuild has nothing to work on until something was imported.
 * Exit code 0 means success, 1 a refused or unreadable request, and 3 a step that waits for --yes.
 */
#include "CliRunner.h"
#include "TestDir.h"
#include "common/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

TEST(PoiCli, ImportListShowExtractAndDelete) {
    TestDir dir;
    CliResult r = cli(dir, {"db", "new", "pois", "--dir", dir.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string db = dir.file("pois.db3");
    std::filesystem::create_directories(dir.file("in"));
    // Three records: a full one with country, an empty region, city, street, house number and
    // phone; one whose latitude is not a number; and one with only a position and a name. The
    // middle one is the one counted as skipped.
    ardelon::writeFileBytes(dir.file("in/cams.asc"),
                            "14.443444, 50.050892, \"Cafe Roma\", CZ, , Praha, Stra\xDF"
                            "e, 12, 112\r\n"
                            "14.5, abc, Broken\r\n14.6, 50.2, \"Le Cafe\"\r\n");

    // A relative POI file name; the batch list keeps the full path.
    r = cli(dir, {"db", "import", db, "--category", "1", "cams.asc", "--zoom", "2500", "--alert", "200"},
            dir.file("in"));
    ASSERT_EQ(r.code, 0) << r.err;
    // The broken line does not fail the import: exit code stays 0, the count shows it as skipped
    // and stderr carries a single warning line.
    EXPECT_EQ(r.out, "2 POIs inserted, 0 replaced, 1 skipped.\n");
    EXPECT_EQ(r.err, "warning: 1 of 3 POIs were skipped because their coordinates could not be read.\n");
    // The batch list is named after the database file and holds one CRLF-ended line per import,
    // category id, an equals sign and the quoted absolute path.
    EXPECT_EQ(ardelon::readFileBytes(dir.file("batch.pois.db3.lst")),
              "1=\"" + dir.file("in/cams.asc") + "\"\r\n");
    // With --dedupe the same two records replace the two already stored in category 1, so the
    // replaced count equals the inserted count.
    r = cli(dir, {"db", "import", db, "--category", "1", dir.file("in/cams.asc"), "--dedupe"});
    EXPECT_EQ(r.out, "2 POIs inserted, 2 replaced, 1 skipped.\n");
    // Category 2 has no POIs yet, so nothing is replaced; this import does not give an alert
    // distance.
    r = cli(dir, {"db", "import", db, "--category", "2", dir.file("in/cams.asc"), "--zoom", "300"});
    EXPECT_EQ(r.out, "2 POIs inserted, 0 replaced, 1 skipped.\n");
    // --replace on a category whose partition already exists replaces its two POIs but, as the
    // note on stderr says, leaves the partition's properties as they were.
    r = cli(dir,
            {"db", "import", db, "--category", "2", dir.file("in/cams.asc"), "--replace", "--alert", "50"});
    EXPECT_EQ(r.out, "2 POIs inserted, 2 replaced, 1 skipped.\n");
    EXPECT_NE(r.err.find("note: the category's partition keeps its properties"), std::string::npos) << r.err;
    // Only category 1 got an alert distance on the import that first wrote its POIs, so only it
    // reports alert true and every other category reports false.
    for (const auto& c : nlohmann::json::parse(cli(dir, {"db", "categories", db, "--json"}).out))
        EXPECT_EQ(c["alert"], c["id"] == 1) << c["id"]; // --alert 50 did not apply to the kept properties

    // Refusals and unreadable input: one error line, nothing written.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"db", "import", db, "--category", "1", dir.file("missing.gpx")}, ""},
        {{"db", "import", db, "--category", "4", dir.file("in/cams.asc")},
         "error: Cannot add POIs to parent category!\n"},
        {{"db", "import", db, "--category", "99", dir.file("in/cams.asc")},
         "error: Category 99 not found!\n"},
        {{"db", "extract", db, "--category", "3"}, "error: Category has no POIs!\n"},
        {{"db", "poi", db, "999"}, "error: No details for POI 999!\n"},
        {{"db", "delete-poi", db, "999"}, "error: POI 999 not found!\n"},
    };
    // Each refusal exits with 1 and writes exactly one line to stderr; for the missing GPX file
    // only the line count is checked, not its text.
    for (const auto& [args, err] : refused) {
        SCOPED_TRACE(args[1] + " " + args.back());
        r = cli(dir, args);
        EXPECT_EQ(r.code, 1);
        if (!err.empty()) {
            EXPECT_EQ(r.err, err);
        }
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // --replace together with --dedupe gives exit code 2, unlike the missing file above, which
    // gives 1.
    EXPECT_EQ(cli(dir, {"db", "import", db, "--category", "1", "x.asc", "--replace", "--dedupe"}).code, 2);

    // After all imports category 1 still holds two POIs, because the --dedupe import replaced them
    // instead of adding copies.
    r = cli(dir, {"db", "pois", db, "--category", "1", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["total"], 2);
    ASSERT_EQ(j["pois"].size(), 2u);
    // The list order is not relied on: Cafe Roma is picked by name from either entry.
    auto roma = j["pois"][0]["name"] == "Cafe Roma" ? j["pois"][0] : j["pois"][1];
    EXPECT_EQ(roma["lon"], 14.443444);
    const long long romaId = roma["id"];
    // With a leading % both names containing caf match; plain caf finds only the name that starts
    // with it, ignoring case.
    r = cli(dir, {"db", "pois", db, "--category", "1", "--search", "%caf", "--json"});
    EXPECT_EQ(nlohmann::json::parse(r.out)["count"], 2);
    r = cli(dir, {"db", "pois", db, "--category", "1", "--search", "caf"});
    EXPECT_NE(r.out.find("Cafe Roma"), std::string::npos);
    EXPECT_EQ(r.out.find("Le Cafe"), std::string::npos);
    // The text listing reports matches out of the category's total, here 1 of 2.
    EXPECT_NE(r.out.find("1 of 2 POIs"), std::string::npos);

    r = cli(dir, {"db", "poi", db, std::to_string(romaId), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["name"], "Cafe Roma");
    EXPECT_EQ(j["street"], "Straße"); // read in the ANSI code page
    EXPECT_EQ(j["phone"], "112");
    // Fields left empty in the record, such as the region, come back as empty strings.
    EXPECT_EQ(j["region"], "");
    EXPECT_EQ(j["lat"], 50.050892);

    // Extraction writes into the -o directory a file named Favourites.asc for category 1, prints
    // its path on stdout and a confirmation on stderr.
    r = cli(dir, {"db", "extract", db, "--category", "1", "-o", dir.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, dir.file("Favourites.asc") + "\n");
    EXPECT_EQ(r.err, "Saved as: '" + dir.file("Favourites.asc") + "'\n");
    const std::string extracted = ardelon::readFileBytes(dir.file("Favourites.asc"));
    // Extracted text fields are quoted even where the input left them bare, and the empty region
    // stays as an empty quoted field.
    EXPECT_NE(extracted.find("14.443444, 50.050892, \"Cafe Roma\", \"CZ\", \"\", \"Praha\""),
              std::string::npos);

    r = cli(dir, {"db", "delete-poi", db, std::to_string(romaId)});
    EXPECT_EQ(r.out, "POI " + std::to_string(romaId) + " deleted.\n");
}

TEST(PoiCli, BatchRebuildAndDeletePoisNeedConfirmation) {
    TestDir dir;
    ASSERT_EQ(cli(dir, {"db", "new", "b", "--dir", dir.path()}).code, 0);
    const std::string db = dir.file("b.db3");
    // With no import yet there is no batch list, so the rebuild refuses even with --yes.
    CliResult r = cli(dir, {"db", "batch-rebuild", db, "--yes"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: File '" + dir.file("batch.b.db3.lst") + "' not found! Add some POIs 1st.\n");

    const std::string a = dir.file("a.asc"), b = dir.file("b.asc");
    ardelon::writeFileBytes(a, "14, 50, A\r\n");
    ardelon::writeFileBytes(b, "15, 51, B\r\n");
    ASSERT_EQ(cli(dir, {"db", "import", db, "--category", "5", a}).code, 0);
    ASSERT_EQ(cli(dir, {"db", "import", db, "--category", "5", b}).code, 0);
    // a.asc gains a second record after its import; the rebuild rereads every listed file, so
    // category 5 ends with three POIs.
    ardelon::writeFileBytes(a, "14, 50, A\r\n14.1, 50.1, A2\r\n");

    // Without --yes the rebuild only asks for confirmation and exits with 3.
    r = cli(dir, {"db", "batch-rebuild", db});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("(pass --yes to confirm)"), std::string::npos);
    r = cli(dir, {"db", "batch-rebuild", db, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "Batch job finished!\n");
    // Each listed file gets a progress line with category id, category name, path and Done.
    EXPECT_NE(r.out.find("5  Fixed speed cameras  " + a + "  Done."), std::string::npos) << r.out;
    EXPECT_EQ(nlohmann::json::parse(cli(dir, {"db", "pois", db, "--category", "5", "--json"}).out)["total"],
              3);

    // Deleting a category's POIs also waits for --yes, with exit code 3.
    r = cli(dir, {"db", "delete-pois", db, "--category", "5"});
    EXPECT_EQ(r.code, 3);
    r = cli(dir, {"db", "delete-pois", db, "--category", "5", "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "3 POIs deleted.\n");
    // Deleting category 5's POIs removes its entries from the batch list; as it was the only
    // category listed, the file ends up empty.
    EXPECT_EQ(ardelon::readFileBytes(dir.file("batch.b.db3.lst")), "");
}

// A table read with --fields is rebuilt with the same mapping: the batch list keeps it.
// Without it, the rebuild would guess (the first two number columns) and put the POI
// at the id and the count.
TEST(PoiCli, BatchRebuildReadsATableWithItsFields) {
    TestDir dir;
    ASSERT_EQ(cli(dir, {"db", "new", "t", "--dir", dir.path()}).code, 0);
    const std::string db = dir.file("t.db3"), csv = dir.file("feed.csv");
    // Semicolons separate the fields and commas are decimal marks, so 13,25 and 52,5 must be read
    // as 13.25 and 52.5.
    ardelon::writeFileBytes(csv, "id;count;Ost;Nord;Titel\n7,5;3,5;13,25;52,5;Blitzer A\n");
    CliResult r = cli(dir, {"db", "import", db, "--category", "5", csv, "--fields", "lon=Ost,lat=Nord,name=Titel"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The mapping is stored on the same line after the path as fields= with its quoted text.
    EXPECT_EQ(ardelon::readFileBytes(dir.file("batch.t.db3.lst")),
              "5=\"" + csv + "\" fields=\"lon=Ost,lat=Nord,name=Titel\"\r\n");
    // A second row is added so the rebuild's result can be told apart from the first import.
    ardelon::writeFileBytes(csv, "id;count;Ost;Nord;Titel\n7,5;3,5;13,25;52,5;Blitzer A\n8,5;4,5;13,5;52,75;Blitzer B\n");
    r = cli(dir, {"db", "batch-rebuild", db, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json pois = nlohmann::json::parse(cli(dir, {"db", "pois", db, "--category", "5", "--json"}).out);
    ASSERT_EQ(pois["total"], 2);
    EXPECT_EQ(pois["pois"][1]["name"], "Blitzer B");
    // Blitzer B has lat 52.75 only if the rebuild used the Nord column; its id and count columns
    // hold 8,5 and 4,5.
    EXPECT_EQ(pois["pois"][1]["lat"], 52.75);
}

// poi read writes its JSON record by record; it must be the document a JSON library
// writes, also for names with quotes, control characters and bytes that are no UTF-8.
TEST(PoiCli, StreamedJsonIsTheLibrarysDocument) {
    TestDir dir;
    // The first name holds backslashes, a control byte and a tab; the second holds valid UTF-8,
    // two bytes that are no UTF-8 and, in the phone field, a DEL byte.
    ardelon::writeFileBytes(dir.file("odd.asc"), "1.5, 2.5, \"back\\\\slash \x01 tab\t end\"\r\n"
                                                 "3, 4, \"caf\xC3\xA9 \xFF\xFE bad\", DE, , , , , \x7F\r\n");
    // The settings' ASC encoding is the ANSI code page; UTF-8 keeps the bytes as they are.
    ardelon::writeFileBytes(dir.file("cli.INI"), "[Preferences]\r\npEncASC_ItemIndex=0\r\n");
    const CliResult r = cli(dir, {"poi", "read", dir.file("odd.asc"), "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto doc = nlohmann::ordered_json::parse(r.out);
    // ordered_json keeps the key order, so dumping the parsed document with two-space indent plus
    // a newline must give the output back byte for byte.
    EXPECT_EQ(doc.dump(2) + "\n", r.out);
    ASSERT_EQ(doc["pois"].size(), 2u);
    EXPECT_EQ(doc["pois"][0]["name"], "back\\\\slash \x01 tab\t end");
    // The invalid bytes come out replaced while the valid UTF-8 before them is kept.
    EXPECT_EQ(doc["pois"][1]["name"], "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD bad");
    const CliResult empty = cli(dir, {"poi", "read", ARDELON_DB3_FIXTURES "/no-point.kml", "--json"});
    // A KML file without any point must still give a well-formed document.
    EXPECT_EQ(nlohmann::ordered_json::parse(empty.out).dump(2) + "\n", empty.out);
}

TEST(PoiCli, PointsOffTheEarthAreSkippedAndCounted) {
    TestDir dir;
    ASSERT_EQ(cli(dir, {"db", "new", "earth", "--dir", dir.path()}).code, 0);
    const std::string db = dir.file("earth.db3");
    const std::string gpx = dir.file("far.gpx");
    // Latitude past 90, longitude past 180 and the 1e308 values all count as unreadable
    // coordinates; only Prague is imported.
    ardelon::writeFileBytes(gpx, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">\n"
                                 "<wpt lat=\"50.1\" lon=\"14.4\"><name>Prague</name></wpt>\n"
                                 "<wpt lat=\"91\" lon=\"14.4\"><name>North of the pole</name></wpt>\n"
                                 "<wpt lat=\"50.1\" lon=\"181\"><name>Past the date line</name></wpt>\n"
                                 "<wpt lat=\"1e308\" lon=\"1e308\"><name>Far away</name></wpt>\n"
                                 "</gpx>\n");
    CliResult r = cli(dir, {"db", "import", db, "--category", "1", gpx});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1 POIs inserted, 0 replaced, 3 skipped.\n");
    EXPECT_EQ(r.err, "warning: 3 of 4 POIs were skipped because their coordinates could not be read.\n");
    const auto j = nlohmann::json::parse(cli(dir, {"db", "pois", db, "--category", "1", "--json"}).out);
    ASSERT_EQ(j["pois"].size(), 1u);
    EXPECT_EQ(j["pois"][0]["name"], "Prague");
}
