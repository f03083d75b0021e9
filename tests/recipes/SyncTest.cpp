/*
 * Runs RecipeSync end to end. SyncEnv builds a temporary program folder with the database and
 * discover templates and a card folder, serves a CSV feed from a local CatalogueServer, writes GPX
 * and OSM files and a recipe over all three, and run() syncs that recipe with a fake country
 * locator. stored() reads POI counts per category straight from the SQLite file, so tests compare
 * what a run really wrote with the SyncReport it returned. The tests cover a first run and a
 * follow-up run, falling back to cached copies, rollback, dry runs, a catalogue source, report
 * JSON and the command line.
 */
#include "CatalogueServer.h"
#include "CliRunner.h"
#include "TestDir.h"

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "db3/Sqlite.h"
#include "mibexport/PackageVerify.h"
#include "recipes/Recipe.h"
#include "recipes/RecipeSync.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace ardelon;
using namespace ardelon::recipes;

namespace {

// "Cam 1 again" lies about 0.0000001 degrees from Cam 1, inside the recipe's 5 m duplicate radius.
// Cam 1, 2 and 4 are fixed, and the mobile Cam 3 at 30 is the only slow one.
const std::string kCams = "name,lat,lon,type,maxspeed\n"
                          "Cam 1,52.1,13.1,fixed,50\n"
                          "Cam 2,52.2,13.2,fixed,70\n"
                          "Cam 3,52.3,13.3,mobile,30\n"
                          "Cam 4,47.5,14.5,fixed,100\n"
                          "Cam 1 again,52.1000001,13.1000001,fixed,50\n";

// Aral Nord is in Germany, and Shell Sued is in Austria, so it goes to "Fuel Austria". Aral Wien
// is also in Austria but "Aral" comes first. The last waypoint's "x" latitude makes it a skipped
// record.
const std::string kGpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\">\n"
                         "<wpt lat=\"52.4\" lon=\"13.4\"><name>Aral Nord</name></wpt>\n"
                         "<wpt lat=\"47.2\" lon=\"14.2\"><name>Shell Sued</name></wpt>\n"
                         "<wpt lat=\"47.9\" lon=\"16.0\"><name>Aral Wien</name></wpt>\n"
                         "<wpt lat=\"x\" lon=\"16.0\"><name>No position</name></wpt>\n</gpx>\n";

// The "amenity=fuel" filter drops node 4. ARAL Mitte goes to Aral through the case-insensitive
// pattern, the unnamed OMV node in Austria goes to Fuel Austria, and Total in Germany goes to no
// category.
const std::string kOsm = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
                         " <node id=\"1\" version=\"1\" lat=\"52.5\" lon=\"13.5\"><tag k=\"amenity\" v=\"fuel\"/>"
                         "<tag k=\"name\" v=\"ARAL Mitte\"/></node>\n"
                         " <node id=\"2\" version=\"1\" lat=\"47.3\" lon=\"15.3\"><tag k=\"amenity\" v=\"fuel\"/>"
                         "<tag k=\"brand\" v=\"OMV\"/></node>\n"
                         " <node id=\"3\" version=\"1\" lat=\"52.6\" lon=\"13.6\"><tag k=\"amenity\" v=\"fuel\"/>"
                         "<tag k=\"name\" v=\"Total\"/></node>\n"
                         " <node id=\"4\" version=\"1\" lat=\"52.7\" lon=\"13.7\"><tag k=\"highway\" v=\"speed_camera\"/>"
                         "</node>\n</osm>\n";

// Austria and Germany as two boxes that do not overlap: enough for the rules.
std::string fakeCountry(double lat, double lon) {
    // The Austrian box runs to 48.5, so Aral Wien at 47.9 falls inside it.
    if (lat > 46 && lat < 48.5 && lon > 13 && lon < 17)
        return "AT";
    if (lat > 50 && lat < 55 && lon > 6 && lon < 15)
        return "DE";
    return "";
}

// A program folder with both templates, a card folder, the three sources (the CSV feed
// on a local server) and a recipe over them.
struct SyncEnv {
    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    Settings settings{paths.settingsFile};
    ScriptedPrompter prompter;
    RecordingProgress progress;
    // Starting the server is most of a short test's time: a table of cases may share one.
    std::unique_ptr<CatalogueServer> ownServer;
    CatalogueServer& server;
    // These use dir, which is declared earlier and is therefore already built.
    std::string db = dir.file("pois.db3");
    std::string card = dir.file("card");

    explicit SyncEnv(CatalogueServer* shared = nullptr)
        : ownServer(shared ? nullptr : std::make_unique<CatalogueServer>()), server(shared ? *shared : *ownServer) {
        // The database template goes into the program folder under the name "customPOI.base".
        fs::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + "customPOI.base");
        fs::copy(ARDELON_DISCOVER_TEMPLATE, paths.programDir + "discover", fs::copy_options::recursive);
        fs::create_directories(card);
        server.put("cams.csv", kCams);
        writeFileBytes(dir.file("fuel.gpx"), kGpx);
        writeFileBytes(dir.file("fuel.osm"), kOsm);
        // Every environment starts with the default recipe, so run() works right away.
        writeRecipe("");
    }

    // Without `withCard` the run leaves the card alone (quicker, where the card is not the point).
    void writeRecipe(const std::string& extra, bool withCard = true) {
        // extra is placed before the first [[source]] so that it stays a top-level key. In TOML, a
        // key after a table header belongs to that table.
        writeFileBytes(dir.file("weekly.toml"),
                       std::string(withCard ? "card = \"card\"\n" : "") +
                           "database = \"pois.db3\"\nunit = \"mib2-media\"\nduplicate-radius = 5\n" + extra +
                           "\n[[source]]\nname = \"cams\"\nurl = \"" + server.url("cams.csv") +
                           "\"\n"
                           "[[source]]\nname = \"gpx\"\nfile = \"fuel.gpx\"\n"
                           "[[source]]\nname = \"osm\"\nfile = \"fuel.osm\"\ntags = \"amenity=fuel\"\n"
                           "[[category]]\nname = { en = \"Fixed cameras\", de = \"Blitzer fest\" }\nicon = \"" +
                           std::string(ARDELON_FIXTURES) +
                           "/db3/good.png\"\nalert = 300\n"
                           "[[category.rule]]\nsource = \"cams\"\nequals = { type = \"fixed\" }\n"
                           "[[category]]\nname = \"Aral\"\n"
                           "[[category.rule]]\nmatches = { name = \"(?i)^aral\" }\n"
                           "[[category]]\nname = \"Fuel Austria\"\n"
                           "[[category.rule]]\nsource = [\"gpx\", \"osm\"]\ncountry = \"AT\"\n"
                           "[[category]]\nname = \"Slow cameras\"\n"
                           "[[category.rule]]\nmaxspeed = { max = 30 }\n");
    }

    // The recipe is loaded from disk on every call, so edits to weekly.toml take effect on the
    // next run.
    SyncReport run(bool dryRun = false) {
        const Recipe recipe = loadRecipe(dir.file("weekly.toml"));
        SyncOptions options;
        options.dryRun = dryRun;
        options.locator = fakeCountry;
        options.catalogueBaseUrl = server.url();
        RecipeSync sync(recipe, paths, settings, prompter, progress, options);
        return sync.run();
    }

    // POIs per category name, straight from the file.
    std::map<std::string, long long> stored() const {
        std::map<std::string, long long> out;
        if (!fs::exists(db))
            return out;
        sqlite::Database c;
        c.open(db);
        // Inner joins link category names to POIs through partitions. A category with no POIs gets
        // no row, which is why "Slow cameras" is missing from the second run's counts.
        sqlite::Statement q(c, "select cast(S.Value as text), count(P.Poi_ID) from Category_BaseAttributes CB "
                               "join String_BaseAttributes S on S.String_ID=CB.Name_String_ID "
                               "join PoiPartition_Category_Relation R on R.Category_ID=CB.Category_ID "
                               "join Poi_BaseAttributes P on P.PoiPartition_ID=R.PoiPartition_ID group by 1");
        while (q.step())
            out[q.text(0)] = q.int64(1);
        return out;
    }
};

const CategoryOutcome& category(const SyncReport& r, const std::string& name) {
    for (const CategoryOutcome& c : r.categories)
        if (c.name == name)
            return c;
    // A missing category makes the test fail instead of reading an unrelated entry.
    throw std::runtime_error("no category " + name);
}

using Counts = std::map<std::string, long long>;

} // namespace

TEST(RecipeSync, ThreeSourcesIntoCategoriesThenTheChanges) {
    SyncEnv env;
    const SyncReport first = env.run();
    EXPECT_FALSE(first.partial);
    const Counts expected{{"Aral", 3}, {"Fixed cameras", 3}, {"Fuel Austria", 2}, {"Slow cameras", 1}};
    EXPECT_EQ(env.stored(), expected);
    EXPECT_EQ(category(first, "Fixed cameras").duplicates, 1); // "Cam 1 again" lies within 5 m
    EXPECT_EQ(category(first, "Fixed cameras").added, 3);
    EXPECT_EQ(first.unassigned, 1); // Total: in Germany, not Aral
    // The GPX waypoint with latitude "x".
    EXPECT_EQ(first.skipped, 1);
    EXPECT_TRUE(first.cardVerified);
    // The card path is passed with a trailing slash.
    EXPECT_TRUE(verifyPackage(env.card + "/").ok());
    // The German name is stored as the translation.
    {
        sqlite::Database c;
        c.open(env.db);
        // The translation relation must point at exactly one string "Blitzer fest".
        sqlite::Statement q(c, "select count(*) from String_TranslationString_Relation T join String_BaseAttributes S "
                               "on S.String_ID=T.Translation_String_ID where cast(S.Value as text)='Blitzer fest'");
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.int64(0), 1);
    }

    // The feed changes: Cam 2 goes, Cam 5 comes.
    env.server.put("cams.csv", "name,lat,lon,type\nCam 1,52.1,13.1,fixed\nCam 3,52.3,13.3,mobile\n"
                               "Cam 4,47.5,14.5,fixed\nCam 5,52.5,13.7,fixed\n");
    const SyncReport second = env.run();
    const CategoryOutcome& fixed = category(second, "Fixed cameras");
    // Cam 1 and Cam 4 stay, Cam 5 is added and Cam 2 is removed, so there are 3 POIs with 1 added,
    // 1 removed and 2 unchanged.
    EXPECT_EQ(std::tie(fixed.pois, fixed.added, fixed.removed, fixed.unchanged),
              std::make_tuple(3LL, 1LL, 1LL, 2LL));
    // No maxspeed column any more: Cam 3 leaves the slow cameras.
    const CategoryOutcome& slow = category(second, "Slow cameras");
    EXPECT_EQ(std::tie(slow.pois, slow.removed), std::make_tuple(0LL, 1LL));
    const CategoryOutcome& aral = category(second, "Aral");
    // The GPX and OSM files did not change, so all three Aral POIs count as unchanged.
    EXPECT_EQ(std::tie(aral.added, aral.removed, aral.unchanged), std::make_tuple(0LL, 0LL, 3LL));
    EXPECT_EQ(env.stored(), (Counts{{"Aral", 3}, {"Fixed cameras", 3}, {"Fuel Austria", 2}}));
    EXPECT_TRUE(verifyPackage(env.card + "/").ok());

    // The last run's report is kept for the next run and the window.
    const auto kept = readReport(lastReportPath(cacheFolderOf(loadRecipe(env.dir.file("weekly.toml")), env.paths)));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->categories.size(), 4u);
    EXPECT_EQ(kept->categories[0].added, 1);
}

// A source that is down, answers an HTML page or shrinks: the last good copy stands in,
// and what is in the database and on the card stays.
TEST(RecipeSync, FailingSourcesUseTheLastGoodCopy) {
    // source indexes r.sources in recipe order: 0 is the feed and 1 is the GPX file. unchanged is
    // what the named category keeps from the last good copy.
    struct Case {
        std::string what;
        std::function<void(SyncEnv&)> breakIt;
        std::string recipeExtra;
        std::size_t source;
        std::string status, fragment, category;
        long long unchanged;
    };
    // In "drop kept" the feed shrinks from 5 rows to 1, and keep-on-drop keeps the old copy
    // instead.
    const Case cases[] = {
        {"down", [](SyncEnv& e) { e.server.remove("cams.csv"); }, "", 0, "cached", "404", "Fixed cameras", 3},
        {"html", [](SyncEnv& e) { e.server.put("cams.csv", "<!DOCTYPE html><html><body>Login</body></html>"); },
         "", 0, "cached", "HTML", "Fixed cameras", 3},
        // Well-formed markup, so only the look at the start tells it from a GPX file.
        {"html for gpx", [](SyncEnv& e) { writeFileBytes(e.dir.file("fuel.gpx"), "<html><body>x</body></html>"); },
         "", 1, "cached", "HTML", "Aral", 3},
        {"drop kept", [](SyncEnv& e) { e.server.put("cams.csv", "name,lat,lon,type\nCam 1,52.1,13.1,fixed\n"); },
         "keep-on-drop = true", 0, "kept", "gave 1 POIs where the last run had 5", "Fixed cameras", 3},
    };
    // One server serves all cases, and each case still gets its own folder and database.
    CatalogueServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncEnv env(&server);
        // The card is left out to make the two runs quicker.
        env.writeRecipe(c.recipeExtra, false);
        // This first run leaves the last good copy that the second run falls back on.
        env.run();
        const Counts before = env.stored();
        c.breakIt(env);
        const SyncReport r = env.run();
        EXPECT_TRUE(r.partial);
        EXPECT_EQ(r.sources[c.source].status, c.status);
        EXPECT_NE(r.sources[c.source].message.find(c.fragment), std::string::npos) << r.sources[c.source].message;
        ASSERT_FALSE(env.prompter.texts("warning").empty());
        // The database after the fallback run equals the one before it.
        EXPECT_EQ(env.stored(), before);
        EXPECT_EQ(category(r, c.category).unchanged, c.unchanged);
    }
}

// Without keep-on-drop a shrunk source is taken, with a warning.
TEST(RecipeSync, DropWithoutKeepIsAWarning) {
    SyncEnv env;
    env.run();
    env.server.put("cams.csv", "name,lat,lon,type\nCam 1,52.1,13.1,fixed\n");
    // Without keep-on-drop the 1-row feed is taken as fetched and the run is not partial, but one
    // warning is raised.
    const SyncReport r = env.run();
    EXPECT_FALSE(r.partial);
    EXPECT_EQ(r.sources[0].status, "fetched");
    ASSERT_EQ(env.prompter.texts("warning").size(), 1u);
    // Only Cam 1 remains.
    EXPECT_EQ(env.stored()["Fixed cameras"], 1);
}

// A source that fails with no earlier copy stops the run before anything is written.
TEST(RecipeSync, FailureWithoutCopyChangesNothing) {
    SyncEnv env;
    env.server.remove("cams.csv");
    // The feed fails on the very first run, so there is no copy to fall back on.
    EXPECT_THROW(env.run(), Error);
    EXPECT_FALSE(fs::exists(env.db));
    EXPECT_TRUE(fs::is_empty(env.card));
}

// A category that cannot take POIs half-way through: the categories before it are rolled back.
TEST(RecipeSync, DatabaseFailureRollsBackEveryCategory) {
    SyncEnv env;
    env.run();
    const Counts before = env.stored();
    std::string recipe = readFileBytes(env.dir.file("weekly.toml"));
    // A changed feed makes the "Fixed cameras" category differ, so a rollback of the earlier
    // categories shows in the counts.
    env.server.put("cams.csv", "name,lat,lon,type\nCam 9,52.9,13.9,fixed\n");
    // The template's "Speed cameras" has categories under it.
    recipe += "[[category]]\nname = \"Speed cameras\"\n[[category.rule]]\nsource = \"osm\"\n";
    writeFileBytes(env.dir.file("weekly.toml"), recipe);
    EXPECT_THROW(env.run(), Error);
    // The counts equal the ones before the failed run, including the old three fixed cameras.
    EXPECT_EQ(env.stored(), before);
}

TEST(RecipeSync, DryRunWritesNothing) {
    SyncEnv env;
    const SyncReport fresh = env.run(true);
    EXPECT_TRUE(fresh.dryRun);
    EXPECT_EQ(category(fresh, "Aral").added, 3);
    // A dry run creates no database, no card files and no cache folder.
    EXPECT_FALSE(fs::exists(env.db));
    EXPECT_TRUE(fs::is_empty(env.card));
    EXPECT_FALSE(fs::exists(cacheFolderOf(loadRecipe(env.dir.file("weekly.toml")), env.paths)));

    env.run();
    const std::string dbBytes = readFileBytes(env.db);
    const std::string report =
        readFileBytes(lastReportPath(cacheFolderOf(loadRecipe(env.dir.file("weekly.toml")), env.paths)));
    env.server.put("cams.csv", "name,lat,lon,type\nCam 9,52.9,13.9,fixed\n");
    const SyncReport dry = env.run(true);
    // The dry run reports the three old cameras as removed, yet the database bytes and the kept
    // report stay the same.
    EXPECT_EQ(category(dry, "Fixed cameras").removed, 3);
    EXPECT_EQ(readFileBytes(env.db), dbBytes);
    EXPECT_EQ(readFileBytes(lastReportPath(cacheFolderOf(loadRecipe(env.dir.file("weekly.toml")), env.paths))),
              report);
}

// A file of the online catalogues, found by its path in the tree.
TEST(RecipeSync, CatalogueSource) {
    SyncEnv env;
    // The catalogues' cache and downloads go below the temporary folder: the test's own.
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", env.dir.path().c_str(), 1);
    // The "Fuel" catalogue's files are under files/ on the local server, and its "Germany"
    // category names de.gpx.
    env.server.put("ardelon.json", R"({"Fuel": {"url": ")" + env.server.url("files/") +
                                       R"(", "poitype": "gpx", "compression": false, "updated": "1",
        "categories": [{"name": "Germany", "gpx": "de.gpx"}]}})");
    // A second catalogue file with an entry the recipe does not use.
    env.server.put("velmora_com.json", R"({"Other": {"url": "u", "poitype": "gpx", "compression": false, "updated": ""}})");
    env.server.put("files/de.gpx", kGpx);
    // "Fuel/Germany" names the catalogue entry and its category. The pattern here is
    // case-sensitive.
    writeFileBytes(env.dir.file("weekly.toml"), "database = \"pois.db3\"\n[[source]]\nname = \"cat\"\n"
                                                "catalogue = \"Fuel/Germany\"\n[[category]]\nname = \"Aral\"\n"
                                                "[[category.rule]]\nmatches = { name = \"^Aral\" }\n");
    const SyncReport r = env.run();
    if (oldTmp)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(r.sources[0].status, "fetched");
    // The source reports all four waypoints, including the one with the bad latitude.
    EXPECT_EQ(r.sources[0].pois, 4);
    // Aral Nord and Aral Wien match "^Aral". The recipe has no other category.
    EXPECT_EQ(env.stored(), (Counts{{"Aral", 2}}));
}

TEST(RecipeSync, ReportRoundTrips) {
    SyncReport r;
    r.recipe = "w.toml";
    r.partial = true;
    r.sources.push_back({"cams", "http://x/c.csv", "cached", 5, "HTTP 404"});
    // The quotes in the name check escaping in the JSON.
    r.categories.push_back({"Fuel \"A\"", 7, 10, 2, 1, 8, 3});
    r.cardVerified = true;
    r.warnings = {"w"};
    const auto back = parseReport(reportJson(r));
    ASSERT_TRUE(back);
    // The parsed copy must give the same JSON as the original.
    EXPECT_EQ(reportJson(*back), reportJson(r));
    // The dry_run key is written even when it is false.
    EXPECT_NE(reportJson(r).find("\"dry_run\""), std::string::npos);
    // Text that is not JSON gives an empty result.
    EXPECT_FALSE(parseReport("<html>"));
}

// The command line: exit 4 for a run from a cached copy, problems with line and column,
// a dry run that leaves no file behind.
TEST(RecipeCli, ExitCodesAndReports) {
    SyncEnv env;
    std::string recipe = readFileBytes(env.dir.file("weekly.toml"));
    // Inserted at the top, so it stays a top-level key. It names a cache folder beside the recipe.
    recipe.insert(0, "cache = \"cache\"\n");
    writeFileBytes(env.dir.file("weekly.toml"), recipe);

    CliResult dry = cli(env.dir, {"sync", "weekly.toml", "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_FALSE(fs::exists(env.db));
    // The dry run creates no cache folder either.
    EXPECT_FALSE(fs::exists(env.dir.file("cache")));

    // --yes comes before the sub-command.
    CliResult ok = cli(env.dir, {"--yes", "sync", "weekly.toml", "--report", "r.json"});
    ASSERT_EQ(ok.code, 0) << ok.err;
    EXPECT_NE(ok.out.find("Fixed cameras: 3 POIs, 3 added, 0 removed, 0 unchanged"), std::string::npos) << ok.out;
    const auto report = readReport(env.dir.file("r.json"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->categories.size(), 4u);
    CliResult verify = cli(env.dir, {"sd", "verify", "card"});
    EXPECT_EQ(verify.code, 0) << verify.out << verify.err;

    env.server.remove("cams.csv");
    CliResult partial = cli(env.dir, {"--yes", "sync", "weekly.toml"});
    // Exit code 4 marks a run that used a cached copy.
    EXPECT_EQ(partial.code, 4) << partial.err;
    EXPECT_NE(partial.err.find("last good copy"), std::string::npos) << partial.err;
    EXPECT_NE(partial.out.find("0 added, 0 removed, 3 unchanged"), std::string::npos) << partial.out;

    writeFileBytes(env.dir.file("bad.toml"), "database = \"x.db3\"\nfoo = 1\n[[source]]\nname = \"a\"\n");
    // --check only checks the recipe, and a problem gives exit code 1.
    CliResult bad = cli(env.dir, {"sync", "bad.toml", "--check"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("bad.toml:2:1: Unknown key \"foo\""), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("bad.toml:3:1:"), std::string::npos) << bad.err;
}
