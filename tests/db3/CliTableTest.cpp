// The command line as a shell uses it: "-" for standard input and output, --format, names
// for categories, exit codes, --quiet, NDJSON and the key set of every JSON document.
#include "CliRunner.h"
#include "TestDir.h"
#include "common/TextFile.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

using nlohmann::json;

namespace {

// Wraps s in single quotes for the shell and turns each quote inside it into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s' and the shell reads every character of a path or
// argument literally.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// ardelon-cli with the test's settings; with `input` its standard input is a pipe that
// carries that file.
CliResult run(const TestDir& dir, const std::vector<std::string>& args, const std::string& input = {},
              bool settings = true) {
    // The command starts in the test folder, so an output name "-" taken literally would be
    // created there, which is what the "-o -" cases look for.
    std::string cmd = "cd " + quote(dir.path()) + " && ";
    // An empty input means no pipe, so the tool's standard input is the one the test process has.
    if (!input.empty())
        cmd += "cat " + quote(input) + " | ";
    cmd += quote(ARDELON_CLI);
    // The settings point at cli.INI in the test folder. Only the bare command line at the end
    // turns them off, so that no argument at all is passed.
    if (settings)
        cmd += " --settings " + quote(dir.file("cli.INI"));
    for (const auto& a : args)
        cmd += " " + quote(a);
    // Standard error goes to a file because popen reads only standard output. Each call overwrites
    // the file and reads it back after pclose.
    cmd += " 2>" + quote(dir.file("stderr.txt"));
    CliResult r;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    // Reads to end of file, so the whole output is collected before pclose waits for the process.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = pclose(p);
    // A process ended by a signal has no exit status and reports -1, which matches no expected
    // code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ardelon::readFileBytes(dir.file("stderr.txt"));
    return r;
}

// Splits on '\n' with getline. A trailing newline adds no empty last entry, so "a\nb\n" gives two
// lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Collects only the top-level member names. The callers compare nested objects separately, by
// passing them in themselves.
std::set<std::string> keysOf(const json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.insert(it.key());
    return keys;
}

// Two waypoints in GPX 1.1. The first one's coordinates come back in the extract and key-set
// checks.
const char* kGpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">\n"
                   "<wpt lat=\"50.050892\" lon=\"14.443444\"><name>Cam A</name></wpt>\n"
                   "<wpt lat=\"50.1\" lon=\"14.5\"><name>Cam B</name></wpt>\n"
                   "</gpx>\n";

// Builds a fresh database with two extra categories and a two-file batch list for each test. The
// constructor uses cli, not run, and a failure there is reported but does not stop the test.
struct Fixture {
    TestDir dir;
    std::string db, asc, gpx, dat, gone;
    Fixture() {
        EXPECT_EQ(cli(dir, {"db", "new", "t", "--dir", dir.path()}).code, 0);
        db = dir.file("t.db3");
        asc = dir.file("cams.asc");
        gpx = dir.file("cams.gpx");
        dat = dir.file("cams.dat"); // GPX behind an extension no reader knows
        gone = dir.file("gone.asc");
        // Three ASC lines in lon, lat, name order. The middle one has "abc" for latitude, so
        // reading the file gives 3 records, 1 of them without a valid position, and importing it
        // stores 2.
        ardelon::writeFileBytes(asc, "14.4, 50.0, \"One\"\r\n14.5, abc, \"Broken\"\r\n14.6, 50.2, \"Two\"\r\n");
        ardelon::writeFileBytes(gpx, kGpx);
        ardelon::writeFileBytes(dat, kGpx);
        ardelon::writeFileBytes(gone, "14.4, 50.0, \"Gone\"\r\n");
        // Two names that differ only in case, so "BAR" matches both of them and "bar" matches
        // exactly one.
        for (const char* name : {"Bar", "bar"})
            EXPECT_EQ(cli(dir, {"db", "add-category", db, name}).code, 0) << name;
        // The batch list gets two files; one of them is gone when it is rebuilt.
        EXPECT_EQ(cli(dir, {"db", "import", db, "--category", "2", asc}).code, 0);
        // Category 3 gets gone.asc. Removing the file afterwards makes a later batch-rebuild find
        // 1 of its 2 files missing and end with exit code 4.
        EXPECT_EQ(cli(dir, {"db", "import", db, "--category", "3", gone}).code, 0);
        std::filesystem::remove(gone);
    }
};

// One row of the table test: the arguments, the expected exit code and an optional check of the
// output.
struct Case {
    const char* what;
    std::vector<std::string> args; // "@DB", "@ASC", "@GPX", "@DAT" stand for the fixture's files
    // Only whether input is null matters: the loop pipes f.gpx for any value that is not null.
    const char* input;             // "GPX": standard input is a pipe carrying the GPX file
    int code;
    // May be empty. Then only the exit code is compared.
    std::function<void(const CliResult&)> check;
};

// Prints the whole text on failure, so the missing part can be seen in its context.
void expectIn(const std::string& text, const std::string& part) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << text;
}

} // namespace

TEST(CliTable, PipesNamesExitCodesAndQuiet) {
    Fixture f;
    // An error message must be a single line: exactly one '\n' on standard error.
    const auto oneLine = [](const CliResult& r) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    };
    // The cases run in order on one database, and later ones depend on earlier ones. Two imports
    // of 2 GPX POIs each into category 5 make the "FIXED SPEED CAMERAS" count 4, while "db
    // extract", which runs between them, still sees 2.
    const Case cases[] = {
        // Standard input and output.
        {"poi read from a pipe", {"poi", "read", "-", "--format", "gpx", "--jsonl"}, "@GPX", 0,
         [](const CliResult& r) {
             // Two waypoints give two NDJSON lines, and index 1 is the second waypoint.
             ASSERT_EQ(lines(r.out).size(), 2u) << r.out;
             EXPECT_EQ(json::parse(lines(r.out)[1])["name"], "Cam B");
         }},
        {"poi read table from a pipe (read twice)", {"poi", "read", "-", "--format", "GPX"}, "@GPX", 0,
         [](const CliResult& r) { expectIn(r.out, "Cam B\n2 POIs\n"); }},
        {"poi read - needs --format", {"poi", "read", "-"}, "@GPX", 2,
         [&](const CliResult& r) {
             oneLine(r);
             expectIn(r.err, "--format");
         }},
        {"poi read -o -", {"poi", "read", "@ASC", "--asc-basic", "-o", "-"}, nullptr, 0,
         [&](const CliResult& r) {
             // All three ASC lines, the broken one included, are written to standard output.
             EXPECT_EQ(lines(r.out).size(), 3u) << r.out;
             // "-" names standard output, so no file of that name may appear in the folder the
             // command ran in.
             EXPECT_FALSE(std::filesystem::exists(f.dir.file("-")));
         }},
        {"db import from a pipe", {"db", "import", "@DB", "--category", "5", "-", "--format", "gpx"}, "@GPX", 0,
         [](const CliResult& r) { EXPECT_EQ(r.out, "2 POIs inserted, 0 replaced, 0 skipped.\n"); }},
        {"db extract -o -", {"db", "extract", "@DB", "--category", "5", "-o", "-"}, nullptr, 0,
         [&](const CliResult& r) {
             ASSERT_EQ(lines(r.out).size(), 2u) << r.out;
             // The GPX waypoint comes back as ASC text with the longitude first: lat 50.050892 and
             // lon 14.443444 become "14.443444, 50.050892".
             expectIn(r.out, "14.443444, 50.050892, \"Cam A\"");
             EXPECT_FALSE(std::filesystem::exists(f.dir.file("-")));
         }},
        // --format against the extension.
        {"wrong extension refused", {"poi", "read", "@DAT"}, nullptr, 1,
         [](const CliResult& r) { EXPECT_EQ(r.err, "error: Unknown file extension!\n"); }},
        {"wrong extension with --format", {"poi", "read", "@DAT", "--format", "gpx", "--json"}, nullptr, 0,
         [](const CliResult& r) { EXPECT_EQ(json::parse(r.out)["count"], 2); }},
        {"--format over a known extension", {"poi", "read", "@ASC", "--format", "gpx"}, nullptr, 1,
         [&](const CliResult& r) { oneLine(r); }},
        {"unknown --format", {"poi", "read", "@GPX", "--format", "xls"}, nullptr, 2, nullptr},
        {"db import --format", {"db", "import", "@DB", "--category", "5", "@DAT", "--format", "gpx"}, nullptr, 0,
         [](const CliResult& r) { EXPECT_EQ(r.out, "2 POIs inserted, 0 replaced, 0 skipped.\n"); }},
        // Categories by name or id.
        {"category by id", {"db", "pois", "@DB", "--category", "5", "--json"}, nullptr, 0,
         [](const CliResult& r) { EXPECT_EQ(json::parse(r.out)["category_id"], 5); }},
        {"category by its unique name", {"db", "pois", "@DB", "--category", "Fixed speed cameras", "--json"}, nullptr,
         0, [](const CliResult& r) { EXPECT_EQ(json::parse(r.out)["category_id"], 5); }},
        {"name in another case", {"db", "pois", "@DB", "--category", "FIXED SPEED CAMERAS", "--json"}, nullptr, 0,
         [](const CliResult& r) { EXPECT_EQ(json::parse(r.out)["count"], 4); }},
        {"exact name wins over the case", {"db", "pois", "@DB", "--category", "bar", "--json"}, nullptr, 0,
         [](const CliResult& r) { EXPECT_EQ(json::parse(r.out)["count"], 0); }},
        {"ambiguous name", {"db", "pois", "@DB", "--category", "BAR"}, nullptr, 1,
         [&](const CliResult& r) {
             // "BAR" differs in case from both "Bar" and "bar", and neither matches it exactly, so
             // the message names both with their ids.
             oneLine(r);
             expectIn(r.err, "ambiguous: Bar (id ");
             expectIn(r.err, ", bar (id ");
         }},
        {"unknown name with candidates", {"db", "extract", "@DB", "--category", "speed"}, nullptr, 1,
         [&](const CliResult& r) {
             // "speed" matches no name exactly or by case, so the error goes on to list similar
             // names, among them category 5.
             oneLine(r);
             expectIn(r.err, "No category is named \"speed\". Similar names: ");
             expectIn(r.err, "Fixed speed cameras (id 5)");
         }},
        {"unknown name", {"db", "import", "@DB", "--category", "Nowhere", "@ASC"}, nullptr, 1,
         [](const CliResult& r) { EXPECT_EQ(r.err, "error: No category is named \"Nowhere\".\n"); }},
        {"unknown id", {"db", "pois", "@DB", "--category", "99"}, nullptr, 1,
         [](const CliResult& r) { EXPECT_EQ(r.err, "error: Category 99 not found!\n"); }},
        {"icon and parent by name", {"db", "add-category", "@DB", "Pubs", "--parent", "Bar", "--icon", "cafe"}, nullptr,
         0, nullptr},
        {"unknown icon name", {"db", "add-category", "@DB", "Pubs2", "--icon", "no-such-icon"}, nullptr, 1,
         [](const CliResult& r) { expectIn(r.err, "No icon is named \"no-such-icon\""); }},
        // Exit codes.
        {"usage", {"db", "pois", "@DB"}, nullptr, 2, nullptr},
        {"refused without --yes", {"db", "delete-pois", "@DB", "--category", "5"}, nullptr, 3,
         [](const CliResult& r) { expectIn(r.err, "(pass --yes to confirm)"); }},
        {"batch refused without --yes", {"db", "batch-rebuild", "@DB"}, nullptr, 3, nullptr},
        {"batch partly done", {"--yes", "db", "batch-rebuild", "@DB"}, nullptr, 4,
         [](const CliResult& r) {
             // Of the two files in the batch list, the ASC file is imported again and the removed
             // one is skipped. Standard output shows both outcomes, and exit code 4 marks the run
             // as partly done.
             expectIn(r.out, "Done.");
             expectIn(r.out, "Skipped.");
             expectIn(r.err, "error: 1 of 2 files were not imported.\n");
         }},
        {"help of a command", {"help", "db", "import"}, nullptr, 0,
         [](const CliResult& r) {
             expectIn(r.out, "--category");
             expectIn(r.out, "--format");
         }},
        {"help of no command", {"help", "nothing"}, nullptr, 2, nullptr},
        // --quiet: errors only.
        {"quiet import", {"--quiet", "db", "import", "@DB", "--category", "2", "@ASC"}, nullptr, 0,
         [](const CliResult& r) {
             // With --quiet a successful import prints nothing, not even its summary line.
             EXPECT_EQ(r.out, "");
             EXPECT_EQ(r.err, "");
         }},
        {"quiet keeps the data", {"-q", "poi", "read", "@ASC", "--asc-basic"}, nullptr, 0,
         [](const CliResult& r) { EXPECT_EQ(lines(r.out).size(), 3u); }},
        {"quiet keeps errors", {"--quiet", "db", "pois", "@DB", "--category", "99"}, nullptr, 1,
         [](const CliResult& r) { EXPECT_EQ(r.err, "error: Category 99 not found!\n"); }},
    };
    // Each case runs under its own trace, so a failure names the case by its what text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args;
        for (const auto& a : c.args)
            args.push_back(a == "@DB" ? f.db : a == "@ASC" ? f.asc : a == "@GPX" ? f.gpx : a == "@DAT" ? f.dat : a);
        const CliResult r = run(f.dir, args, c.input ? f.gpx : std::string());
        // On a wrong exit code, standard error is printed as well, since it often says why.
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.check)
            c.check(r);
    }

    // A bare command line is a usage error: the short help on stderr, nothing on stdout.
    const CliResult bare = run(f.dir, {}, {}, false);
    // The bare run passes settings false, so the command line holds no argument at all.
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out, "");
    expectIn(bare.err, "Usage:");
    expectIn(bare.err, "Exit codes:");
}

// NDJSON has as many records as the table and the JSON document count.
TEST(CliTable, JsonLinesCountTheSameRecords) {
    Fixture f;
    CliResult r = run(f.dir, {"poi", "read", f.asc, "--jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // NDJSON has one line per record, and that count includes the record with the broken latitude.
    EXPECT_EQ(lines(r.out).size(), 3u);
    expectIn(run(f.dir, {"poi", "read", f.asc}).out, "\n3 POIs, 1 without a valid position");
    // The broken record keeps its place as the second line, with lat as JSON null rather than a
    // number.
    EXPECT_EQ(json::parse(lines(r.out)[1])["lat"], nullptr); // "abc" is no number

    r = run(f.dir, {"db", "pois", f.db, "--category", "2", "--jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Category 2 holds 2 POIs, because the import skipped the broken line.
    const CliResult table = run(f.dir, {"db", "pois", f.db, "--category", "2"});
    EXPECT_EQ(lines(r.out).size(), 2u);
    // The table holds 1 header line, 2 POI lines and 1 total line: 4 lines in all.
    EXPECT_EQ(lines(table.out).size(), 2u + 2u); // head, rows, total
    expectIn(table.out, "Total rec. count: 2\n");
    for (const auto& line : lines(r.out)) {
        EXPECT_TRUE(json::parse(line)["id"].is_number_integer()) << line;
        // Written member by member, each line is still the record's compact dump.
        EXPECT_EQ(nlohmann::ordered_json::parse(line).dump(), line);
    }
}

// The keys of every JSON document are an interface: lower case, words joined by "_",
// numbers as numbers. A change here breaks somebody's script.
TEST(CliTable, JsonKeySets) {
    Fixture f;
    using Keys = std::set<std::string>;
    // A POI read from a file has eleven keys, address fields included. A POI in a database list
    // has four.
    const Keys poiRecord{"lon", "lat", "name", "phone", "city", "country", "street",
                         "house_no", "village", "region", "iso_country"};
    const Keys dbPoi{"id", "lat", "lon", "name"};
    // Every document must come from a successful run. json::parse throws on output that is not
    // JSON, which fails the test.
    const auto parse = [&](const std::vector<std::string>& args) {
        const CliResult r = run(f.dir, args);
        EXPECT_EQ(r.code, 0) << r.err;
        return json::parse(r.out);
    };

    EXPECT_EQ(keysOf(parse({"paths", "--json"})), (Keys{"program_dir", "settings_file", "user_data_dir"}));

    json j = parse({"poi", "read", f.gpx, "--json"});
    EXPECT_EQ(keysOf(j), (Keys{"file", "kind", "pois", "count", "skipped"}));
    EXPECT_EQ(keysOf(j["pois"][0]), poiRecord);
    // Numbers stay numbers: the GPX text 50.050892 must come back as that double, not as a string.
    EXPECT_EQ(j["pois"][0]["lat"], 50.050892);
    EXPECT_EQ(j["pois"][0]["lon"], 14.443444);
    const CliResult jsonl = run(f.dir, {"poi", "read", f.gpx, "--jsonl"});
    // Each NDJSON record carries the same keys as an element of the JSON document's pois array.
    EXPECT_EQ(keysOf(json::parse(lines(jsonl.out)[0])), poiRecord);

    j = parse({"db", "pois", f.db, "--category", "2", "--json"});
    EXPECT_EQ(keysOf(j), (Keys{"file", "category_id", "search", "total", "pois", "count"}));
    EXPECT_EQ(keysOf(j["pois"][0]), dbPoi);
    // The first POI of category 2 is the ASC line "14.4, 50.0", so its lat is 50.0.
    EXPECT_EQ(j["pois"][0]["lat"], 50.0);
    const CliResult dbJsonl = run(f.dir, {"db", "pois", f.db, "--category", "2", "--jsonl"});
    EXPECT_EQ(keysOf(json::parse(lines(dbJsonl.out)[0])), dbPoi);

    // Takes the id from the list and passes it back as text, so the details are asked for a POI
    // that exists in the database.
    const std::string id = std::to_string(j["pois"][0]["id"].get<long long>());
    j = parse({"db", "poi", f.db, id, "--json"});
    EXPECT_EQ(keysOf(j), (Keys{"id", "lat", "lon", "name", "phone", "city", "country", "street", "house_no",
                               "village", "region", "iso_country"}));
    // The detail document has the list keys plus the address fields, and lat is still a JSON
    // number.
    EXPECT_TRUE(j["lat"].is_number()) << j;

    j = parse({"db", "info", f.db, "--json"});
    EXPECT_EQ(keysOf(j), (Keys{"file", "id", "name", "created", "core_version", "poi_version", "categories", "pois",
                               "languages", "icon_sets", "icons"}));
    EXPECT_EQ(keysOf(j["languages"][0]), (Keys{"id", "name"}));
    EXPECT_EQ(keysOf(j["icon_sets"][0]), (Keys{"id", "name"}));

    j = parse({"db", "categories", f.db, "--json"});
    // The categories come as a top-level array; only the first element's keys are compared.
    EXPECT_EQ(keysOf(j[0]), (Keys{"id", "parent_id", "name", "icon_id", "icon_name", "image_blob_id", "alert",
                                  "has_partition", "partition_id", "poi_count"}));
    // poi_count must be an integer, not a string or a real.
    EXPECT_TRUE(j[0]["poi_count"].is_number_integer());

    j = parse({"db", "icons", f.db, "--json"});
    // Icons also come as a top-level array, and each element carries a used member.
    EXPECT_EQ(keysOf(j[0]), (Keys{"id", "image_blob_id", "image_set_id", "name", "used"}));
}
