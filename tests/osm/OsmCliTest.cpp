/*
 * Runs the command-line program through cli() on OpenStreetMap extracts from the test data
 * directory. The tests check poi read counts, output and error lines, then db import with its
 * batch list and batch-rebuild. Extracts are read as PBF when the build has osmium and as XML
 * otherwise, so each test runs on whichever format is available. poiCount reads the JSON total
 * from db pois, and the import tests use it to see what the database holds afterwards.
 */
#include "CliRunner.h"
#include "TestDir.h"
#include "common/TextFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

const std::string kExtracts = ARDELON_OSM_EXTRACTS;

std::string extract(const std::string& name) {
    // The suffix is fixed at build time; extract("small") gives small.osm.pbf or small.osm in the
    // extracts directory.
    return kExtracts + "/" + name + (ARDELON_HAVE_OSMIUM ? ".osm.pbf" : ".osm");
}

int poiCount(const TestDir& dir, const std::string& db, const std::string& category) {
    // The command's stdout is parsed as JSON; output that is not JSON makes nlohmann throw, which
    // fails the test.
    return nlohmann::json::parse(cli(dir, {"db", "pois", db, "--category", category, "--json"}).out)["total"];
}

} // namespace

TEST(OsmCli, ReadCountsAndPrintsWithTheFilter) {
    TestDir dir;
    CliResult r = cli(dir, {"poi", "read", extract("small"), "--tags", "amenity=fuel", "--count"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "8\n");
    // Two --tags are two alternatives; the box cuts.
    r = cli(dir, {"poi", "read", extract("small"), "--tags", "amenity=fuel", "--tags", "highway=speed_camera",
                  "--bbox", "13.0,52.0,13.5,52.6", "--count"});
    // Still 8, worked out: the box drops the one fuel station outside it, leaving 7, and the speed
    // camera at 13.46,52.56 lies inside the box and adds 1.
    EXPECT_EQ(r.out, "8\n") << r.err;
    r = cli(dir, {"poi", "read", extract("small"), "--tags", "highway=speed_camera as Blitzer", "--asc"});
    ASSERT_EQ(r.code, 0) << r.err;
    // --asc writes the OpenStreetMap credit as a leading comment line, then lon, lat, the label
    // taken from the as clause and six empty quoted fields.
    EXPECT_EQ(r.out, "; Data (c) OpenStreetMap contributors, ODbL 1.0, https://www.openstreetmap.org/copyright\n"
                     "13.4600000, 52.5600000, \"Blitzer (50)\", \"\", \"\", \"\", \"\", \"\", \"\"\n");
    // Written to a file, the credit stays a comment: the file reads back as the one POI.
    r = cli(dir, {"poi", "read", extract("small"), "--tags", "highway=speed_camera", "--asc", "-o", dir.file("c.asc")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(cli(dir, {"poi", "read", dir.file("c.asc"), "--count"}).out, "1\n");

    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"poi", "read", extract("small"), "--count"},
         "error: An OpenStreetMap extract is read with a tag filter, for example amenity=fuel.\n"},
        {{"poi", "read", extract("small"), "--tags", "amenity=", "--count"},
         "error: Tag filter, column 9: a tag value expected (in 'amenity=')\n"},
        {{"poi", "read", extract("missing-nodes"), "--tags", "amenity=fuel"}, "way 10 refers to node 2"},
    };
    // Every failure must exit with 1 and write exactly one newline to stderr, so even a message
    // from deep inside the reader arrives as a single line.
    for (const Case& c : cases) {
        r = cli(dir, c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    ardelon::writeFileBytes(dir.file("a.asc"), "14, 50, A\r\n");
    r = cli(dir, {"poi", "read", dir.file("a.asc"), "--tags", "amenity"});
    EXPECT_EQ(r.code, 1);
    // A plain ASC file is refused when given extract-only options, even though the file itself is
    // readable.
    EXPECT_EQ(r.err, "error: --tags, --bbox and --polygon apply to OpenStreetMap extracts (.osm.pbf, .osm) only.\n");
}

TEST(OsmCli, ImportKeepsTheFilterInTheBatchListAndRebuildsWithIt) {
    TestDir dir;
    ASSERT_EQ(cli(dir, {"db", "new", "osm", "--dir", dir.path()}).code, 0);
    const std::string db = dir.file("osm.db3");
    const std::string file = extract("small");
    CliResult r = cli(dir, {"db", "import", db, "--category", "1", file, "--tags",
                            "amenity=fuel and not access=private", "--bbox", "13.0,52.0,13.5,52.6"});
    ASSERT_EQ(r.code, 0) << r.err;
    // 6, worked out: the box keeps 7 fuel stations, and not access=private removes the private
    // one.
    EXPECT_EQ(r.out, "6 POIs inserted, 0 replaced, 0 skipped.\n");
    // The batch list is named after the database file. Its line holds category=path followed by
    // the query in batch-option form, ending in CRLF.
    EXPECT_EQ(ardelon::readFileBytes(dir.file("batch.osm.db3.lst")),
              "1=\"" + file + "\" tags=\"amenity=fuel and not access=private\" bbox=\"13.0,52.0,13.5,52.6\"\r\n");

    // A list line of the old form beside it stays readable.
    ardelon::writeFileBytes(dir.file("a.asc"), "14, 50, A\r\n");
    ASSERT_EQ(cli(dir, {"db", "import", db, "--category", "2", dir.file("a.asc")}).code, 0);
    // batch-rebuild imports each list line again. Counts of 6 and 1 afterwards show that the
    // stored filter was applied again and that the bare line was still read.
    r = cli(dir, {"db", "batch-rebuild", db, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(poiCount(dir, db, "1"), 6);
    EXPECT_EQ(poiCount(dir, db, "2"), 1);
}

TEST(OsmCli, ABadExtractImportsNothing) {
    TestDir dir;
    ASSERT_EQ(cli(dir, {"db", "new", "bad", "--dir", dir.path()}).code, 0);
    const std::string db = dir.file("bad.db3");
    // Nodes that match come before the way whose nodes are missing: the import still
    // leaves the database as it was.
    ardelon::writeFileBytes(dir.file("late.osm"),
                            "<osm version='0.6'>\n"
                            " <node id='1' lon='13.4' lat='52.5'><tag k='amenity' v='fuel'/></node>\n"
                            " <way id='7'><nd ref='1'/><nd ref='9'/><nd ref='8'/><nd ref='1'/>"
                            "<tag k='amenity' v='fuel'/></way>\n</osm>\n");
    CliResult r = cli(dir, {"db", "import", db, "--category", "1", dir.file("late.osm"), "--tags", "amenity=fuel"});
    EXPECT_EQ(r.code, 1);
    // Node 1 matches and comes first, but the failing way aborts the whole import.
    EXPECT_NE(r.err.find("way 7 refers to node 9"), std::string::npos) << r.err;
    // No POIs and no batch list: a failed import records nothing, neither in the database nor in
    // the list.
    EXPECT_EQ(poiCount(dir, db, "1"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("batch.bad.db3.lst")));
}
