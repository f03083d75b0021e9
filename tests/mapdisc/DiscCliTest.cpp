/*
 * Runs the command-line program's disc commands against the fixture disc and checks exit codes,
 * output and the overlay category file they write. CliDisc builds each command line: it moves any
 * --yes in front of the command and inserts the disc folder and a --localsave folder after the
 * first two words. Tests write their own ENG.LSC into the overlay below that localsave folder, run
 * commands, and read the file back through saved(). CliDisc compares a snapshot of the fixture
 * disc when it is destroyed, so no command may change the disc's own files. The exit codes checked
 * here are 0 for success, 1 for a failing or refused command, 2 for a wrong command line and 3 for
 * a confirmed command run without --yes.
 */
#include "CliRunner.h"
#include "DiscFixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

struct CliDisc {
    TestDir dir;
    // Taken when the member is initialized, before any command runs, so the destructor's
    // comparison covers every command of the test.
    std::map<std::string, std::string> before = fixture::snapshot(fixture::disc());
    // Example: {"disc", "unlink", "--node", "1/5/20", "--yes"} becomes {"--yes", "disc", "unlink",
    // <disc>, "--localsave", <dir>/localsave, "--node", "1/5/20"}.
    CliResult run(std::vector<std::string> args) {
        // --yes belongs to the program, before the command.
        const bool yes = std::erase(args, std::string("--yes")) > 0;
        // The insert position assumes at least two words, the program's group and command.
        args.insert(args.begin() + 2, {fixture::disc(), "--localsave", dir.file("localsave")});
        if (yes)
            args.insert(args.begin(), "--yes");
        // args is a copy, so callers can reuse their own vector after the call, as the page test
        // does with args[3].
        return cli(dir, args);
    }
    std::string saved() { return ardelon::readFileBytes(fixture::overlay(dir.file("localsave")) + "/ENG/ENG.LSC"); }
    // Runs after the test body, so a command that wrote into the fixture disc fails the test that
    // ran it.
    ~CliDisc() { EXPECT_EQ(fixture::snapshot(fixture::disc()), before); }
};

} // namespace

TEST(DiscCli, InfoTreeAndShow) {
    CliDisc c;
    CliResult r = c.run({"disc", "info", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    json info = json::parse(r.out);
    EXPECT_EQ(info["vol"], "EU_2012");
    EXPECT_EQ(info["ivol"], 6672);
    EXPECT_EQ(info["default_lang_id"], 0);
    EXPECT_EQ(info["languages"][1], (json{{"name", "GER"}, {"number", 1}}));
    EXPECT_EQ(info["tables_dir"], "TABLES");

    r = c.run({"disc", "tree", "--json", "--lang", "GER"});
    ASSERT_EQ(r.code, 0) << r.err;
    json tree = json::parse(r.out);
    // The last of the five top-level entries has id -1; it is the parent of categories that no
    // group lists.
    ASSERT_EQ(tree.size(), 5u);
    // The text is the name, the id in parentheses and one trailing character; entry 210, which has
    // custom_poi true, ends with "*" instead of the blank.
    EXPECT_EQ(tree[0]["text"], "Reisen (100) ");
    EXPECT_EQ(tree[1]["children"][1],
              (json{{"id", 210}, {"name", "Blitzer"}, {"group", false}, {"custom_poi", true},
                    {"text", "Blitzer (210) *"}, {"children", json::array()}}));
    EXPECT_EQ(tree[4]["id"], -1);

    // A node path is the chain of ids from the top level, separated by slashes.
    r = c.run({"disc", "show", "--node", "100/120/110", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    json show = json::parse(r.out);
    EXPECT_EQ(show["icon_size"], "S015");
    EXPECT_EQ(show["sf"]["caption"], "ENG\\SF_110.HTM");

    r = c.run({"disc", "show", "--node", "100/5"});
    EXPECT_EQ(r.code, 1);
    // Path 100/5 names no child, so the command fails and quotes the path it was given.
    EXPECT_NE(r.err.find("No node \"100/5\""), std::string::npos);
    r = c.run({"disc", "tree", "--lang", "XX"});
    EXPECT_EQ(r.code, 1);
    // A long name is quoted cut by characters, like every other message.
    std::string lang;
    // 100 two-byte characters make 200 bytes; substr(0, 160) is the first 80 characters, so the
    // cut never splits a character and is followed by the three-byte marker.
    for (int i = 0; i < 100; ++i)
        lang += "\xC3\xA4"; // ä
    r = c.run({"disc", "tree", "--lang", lang});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no language \"" + lang.substr(0, 160) + "\xE2\x80\xA6\""), std::string::npos) << r.err;
}

TEST(DiscCli, LinkUnlinkDelete) {
    CliDisc c;
    // Group 0 lists top-level 1, group 1 lists groups 5 and 7, group 5 lists POIs 10 and 12, and
    // POI 20 is in no group.
    fixture::write(fixture::overlay(c.dir.file("localsave")) + "/ENG/ENG.LSC",
                   "CAR-BR 1 Top\nTPD-GRP 0 1 \nTPD-GRP 1 5 7 \nTPD-CAT 5 Y Five\nTPD-GRP 5 10 12 \n"
                   "TPD-CAT 10 N Ten\nTPD-CAT 12 N Twelve\nTPD-CAT 7 Y Seven\nTPD-CAT 20 N Twenty\n");
    CliResult r = c.run({"disc", "link", "--node", "1/5/12", "--id", "20", "--before"});
    ASSERT_EQ(r.code, 0) << r.err;
    // On success stdout carries the new node's path: 20 now sits in group 5.
    EXPECT_EQ(r.out, "1/5/20\n");
    EXPECT_NE(c.saved().find("TPD-GRP 5 10 20 12 \n"), std::string::npos);

    // POI categories never sit directly in a top-level category.
    r = c.run({"disc", "link", "--node", "1/5", "--id", "10", "--after"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Only group category are allowed here!"), std::string::npos);

    r = c.run({"disc", "unlink", "--node", "1/5/20"});
    // Without --yes the unlink is refused before anything is written.
    EXPECT_EQ(r.code, 3); // no --yes: refused
    r = c.run({"disc", "unlink", "--node", "1/5/20", "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Unlink POI done."), std::string::npos);
    EXPECT_NE(c.saved().find("TPD-GRP 5 10 12 \n"), std::string::npos);

    r = c.run({"disc", "delete", "--node", "1/5/10", "--yes"});
    // Deleting POI 10 through the program is refused, while deleting group 7 below succeeds.
    EXPECT_EQ(r.code, 1);
    r = c.run({"disc", "delete", "--node", "1/7", "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Group 7 goes from group 1's member line and its TPD-CAT line is dropped; every other line
    // keeps its place.
    EXPECT_EQ(c.saved(), "CAR-BR 1 Top\nTPD-GRP 0 1 \nTPD-GRP 1 5 \nTPD-CAT 5 Y Five\nTPD-GRP 5 10 12 \n"
                         "TPD-CAT 10 N Ten\nTPD-CAT 12 N Twelve\nTPD-CAT 20 N Twenty\n");
}

// Linking and adding put a category beside the node by exactly one placement flag:
// none or two of them is a wrong command line, refused before the overlay is touched.
TEST(DiscCli, PlacementIsExactlyOneFlag) {
    CliDisc c;
    fixture::write(fixture::overlay(c.dir.file("localsave")) + "/ENG/ENG.LSC",
                   "CAR-BR 1 Top\nTPD-GRP 0 1 \nTPD-GRP 1 5 \nTPD-CAT 5 Y Five\nTPD-GRP 5 10 12 \n"
                   "TPD-CAT 10 N Ten\nTPD-CAT 12 N Twelve\nTPD-CAT 20 N Twenty\n");
    // Read once before any case runs, so each case can show that the refused command left the
    // overlay untouched.
    const std::string saved = c.saved();
    const std::vector<std::vector<std::string>> commands = {
        {"disc", "link", "--node", "1/5/12", "--id", "20"},
        {"disc", "add-category", "--node", "1/5/12", "--name", "Huts", "--existing-icon", "S015"}};
    // Each case holds the placement flags it adds and a fragment of the error it expects.
    const struct {
        std::vector<std::string> flags;
        const char* message;
    } cases[] = {{{}, "--after, --before or --first-child is required"},
                 {{"--after", "--before"}, "--after excludes --before"},
                 {{"--after", "--first-child"}, "--after excludes --first-child"},
                 {{"--before", "--first-child"}, "--before excludes --first-child"}};
    // Two commands times four flag sets make eight runs. Each run must exit with 2, name the
    // conflict and leave the file as it was.
    for (const auto& command : commands)
        for (const auto& k : cases) {
            std::vector<std::string> args = command;
            args.insert(args.end(), k.flags.begin(), k.flags.end());
            SCOPED_TRACE(command[1] + " " + k.message);
            const CliResult r = c.run(args);
            EXPECT_EQ(r.code, 2) << r.err;
            EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
            EXPECT_EQ(c.saved(), saved);
        }
}

TEST(DiscCli, ShowFailsOnAPageThatCannotBeRead) {
    CliDisc c;
    // Category 20 has no pages anywhere; 10 has both in the overlay.
    const std::string overlay = fixture::overlay(c.dir.file("localsave"));
    fixture::write(overlay + "/ENG/ENG.LSC", "CAR-BR 1 Top\nTPD-GRP 0 1 \nTPD-GRP 1 5 \nTPD-CAT 5 Y Five\n"
                                             "TPD-GRP 5 10 20 \nTPD-CAT 10 N Ten\nTPD-CAT 20 N Twenty\n");
    fixture::write(overlay + "/ENG/SF_10.HTM", "<p>Ten</p>");
    fixture::write(overlay + "/ENG/ST_10.HTM", "<p>Ten</p>");
    // The same failure is checked for plain and JSON output.
    for (bool asJson : {false, true}) {
        SCOPED_TRACE(asJson);
        std::vector<std::string> args = {"disc", "show", "--node", "1/5/20"};
        if (asJson)
            args.push_back("--json");
        CliResult r = c.run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("20"), std::string::npos) << r.out; // what could be read is still shown
        // rfind with position 0 only matches at the start, so stderr must begin with this error.
        EXPECT_EQ(r.err.rfind("error: Cannot read page ENG\\SF_20.HTM: ", 0), 0u) << r.err;
        // Exactly one newline means a single error line, even with JSON output.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

        // Index 3 is still the node path, because run works on a copy and never changes args.
        args[3] = "1/5/10";
        r = c.run(args);
        EXPECT_EQ(r.code, 0) << r.err;
    }
}
