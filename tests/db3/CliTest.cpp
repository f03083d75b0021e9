/*
 * Drives the command-line tool through cli, each test in a fresh TestDir, and checks the exact
 * text on standard output and standard error together with the exit code: 0 for success, 1 for an
 * error, 2 for a usage error, 3 for a step refused without --yes and 4 for a run that was only
 * partly done. The coordinate results match the worked values in the coordinate tests. Within a
 * test the commands run in order on one database file, so each step sees the categories and icons
 * that the step before it left.
 */
#include "CliRunner.h"
#include "TestDir.h"
#include "db3/Sqlite.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

TEST(DbCli, CoordinateCommands) {
    TestDir dir;
    // Without --offsets the result equals encodeCoordinate with offsets 180 and 180: the same
    // 48.1, 11.5 gives -4014943187660000472 in the coordinate test.
    EXPECT_EQ(cli(dir, {"coord", "encode", "48.1", "11.5"}).out, "-4014943187660000472\n");
    // --offsets 0 gives the value that encodeCoordinate(-33.8688, 151.2093, 0, 0) returns.
    EXPECT_EQ(cli(dir, {"coord", "encode", "--offsets", "0", "-33.8688", "151.2093"}).out, "4354955123332466614\n");
    // Decoding prints the stored grid value, so 48.1 comes back as 48.09999996647238.
    EXPECT_EQ(cli(dir, {"coord", "decode", "-4014943187660000472"}).out, "48.09999996647238 11.5\n");
    EXPECT_EQ(cli(dir, {"coord", "decode", "8966641141759805366"}).out,
              "-33.868799989673505 151.20929999034405\n");
    // An offset of 90 is a usage error (code 2), just as text that is no number is.
    EXPECT_EQ(cli(dir, {"coord", "encode", "1", "2", "--offsets", "90"}).code, 2);
    EXPECT_EQ(cli(dir, {"coord", "decode", "abc"}).code, 2);
}

TEST(DbCli, DatabaseCommands) {
    TestDir dir;
    // The apostrophe in the name reaches the file name unchanged, and the command prints the full
    // path of the new file.
    CliResult r = cli(dir, {"db", "new", "Joe's", "--dir", dir.path()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string db = dir.file("Joe's.db3");
    EXPECT_EQ(r.out, db + "\n");
    // Creating the same name a second time fails with code 1 instead of overwriting the file.
    r = cli(dir, {"db", "new", "Joe's", "--dir", dir.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: File '" + db + "' already exists! Pick different name.\n");

    r = cli(dir, {"db", "info", db, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["name"], "Joe's");
    EXPECT_EQ(info["poi_version"], "3.0");
    EXPECT_EQ(info["languages"].size(), 2u);

    r = cli(dir, {"db", "add-category", db, "Cafés", "--parent", "4", "--icon", "8"});
    ASSERT_EQ(r.code, 0) << r.err;
    // add-category prints only the new category's id, which stoi reads.
    const int id = std::stoi(r.out);
    r = cli(dir, {"db", "categories", db, "--lang", "2", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto cats = nlohmann::json::parse(r.out);
    bool found = false;
    // Searches all categories for the new id; found fails the test if the id is missing.
    for (const auto& c : cats)
        if (c["id"] == id) {
            found = true;
            EXPECT_EQ(c["name"], "Cafés");
            EXPECT_EQ(c["parent_id"], 4);
            EXPECT_EQ(c["icon_name"], "cafe");
        }
    EXPECT_TRUE(found);
    r = cli(dir, {"db", "categories", db});
    // In the text listing a child category is indented by two spaces below its parent, category 4.
    EXPECT_NE(r.out.find("Speed cameras  [id 4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n  Cafés  [id"), std::string::npos) << r.out;
    // An unknown language id (77) and an unknown icon id (999) are errors with code 1, not usage
    // errors.
    EXPECT_EQ(cli(dir, {"db", "categories", db, "--lang", "77"}).code, 1);
    EXPECT_EQ(cli(dir, {"db", "add-category", db, "X", "--icon", "999"}).code, 1);

    // Icons: one good file, one wrong size; the command reports and fails at the end.
    const std::string png = std::string(ARDELON_DB3_FIXTURES) + "/good.png";
    const std::string bad = std::string(ARDELON_DB3_FIXTURES) + "/tall-34x40.png";
    // Both files are tried: one is added and the wrong-sized one is reported, and exit code 4
    // marks the run as partly done.
    r = cli(dir, {"db", "icons", "add", db, png, bad});
    EXPECT_EQ(r.code, 4); // partly done
    EXPECT_EQ(r.out, "1 icons added.\n");
    EXPECT_NE(r.err.find("Wrong image size ((34|39*)x39)! File: " + bad), std::string::npos) << r.err;
    r = cli(dir, {"db", "icons", db, "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    auto icons = nlohmann::json::parse(r.out);
    // 16 icons after 1 was added means the new database held 15 before.
    EXPECT_EQ(icons.size(), 16u);

    // Dropping needs --yes.
    r = cli(dir, {"db", "icons", "drop-unused", db});
    // Without --yes the command refuses with code 3, and its message names the flag.
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("--yes"), std::string::npos);
    r = cli(dir, {"db", "icons", "drop-unused", db, "--yes"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Of the 16 icons, 10 are dropped and 6 are kept.
    EXPECT_EQ(r.out, "10 icons dropped, 6 kept.\n");

    r = cli(dir, {"db", "vacuum", db});
    EXPECT_EQ(r.code, 0) << r.err;
    r = cli(dir, {"db", "info", dir.file("missing.db3")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: DB file '" + dir.file("missing.db3") + "' not found!\n");
    // "db icons" without a database argument is a usage error.
    EXPECT_EQ(cli(dir, {"db", "icons"}).code, 2);
}

TEST(DbCli, CommandsReadOnlyTheSettingsTheyUse) {
    TestDir dir;
    // Both values are invalid: the language index is no number, and the code page name is unknown.
    ardelon::writeFileBytes(dir.file("cli.INI"), "[Preferences]\nRadioGroupLang_ItemIndex=abc\n"
                                                 "AnsiCodePage=NO-SUCH-CODEPAGE\n");
    // Neither bad value keeps a command from running that does not need it.
    CliResult r = cli(dir, {"coord", "encode", "48.1", "11.5"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "-4014943187660000472\n");
    // The bad language value is reported on standard error by section and key, yet the encode
    // command still succeeds.
    EXPECT_NE(r.err.find("Preferences\\RadioGroupLang_ItemIndex"), std::string::npos) << r.err;
    // A command that reads text in the "Default" encoding reports the code page by key.
    ardelon::writeFileBytes(dir.file("a.asc"), "14.4, 50.0, \"Caf\xE9\"\r\n");
    r = cli(dir, {"poi", "read", dir.file("a.asc")});
    // Only this command needs the code page, so it fails where encode did not.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error: Unknown code page 'NO-SUCH-CODEPAGE' (setting Preferences\\AnsiCodePage)"),
              std::string::npos)
        << r.err;
}

TEST(DbCli, LineBreaksInNames) {
    TestDir dir;
    // Refused with one error line; no file, no category.
    CliResult r = cli(dir, {"db", "new", "two\nlines", "--dir", dir.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: A database name cannot contain a line break.\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("two\nlines.db3")));
    ASSERT_EQ(cli(dir, {"db", "new", "lines", "--dir", dir.path()}).code, 0);
    const std::string db = dir.file("lines.db3");
    r = cli(dir, {"db", "add-category", db, "Speed\ncameras"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: A category name cannot contain a line break.\n");
    // The count stays at six, so the refused name added no category.
    EXPECT_EQ(nlohmann::json::parse(cli(dir, {"db", "categories", db, "--json"}).out).size(), 6u);

    // A file from elsewhere may hold such a name: the listing keeps one line a category.
    {
        // Writes a name holding char(10) straight through SQLite, past the tool's checks. The
        // block ends this object's use before the tool reads the file.
        ardelon::sqlite::Database other;
        other.open(db);
        other.exec("update String_BaseAttributes set Value=cast('Fixed' || char(10) || 'cams' as blob) where "
                   "String_ID=(select Name_String_ID from Category_BaseAttributes where Category_ID=5)");
    }
    r = cli(dir, {"db", "categories", db});
    ASSERT_EQ(r.code, 0) << r.err;
    // The line break is shown as the two characters \n, so the name stays on one line.
    EXPECT_NE(r.out.find("\n  Fixed\\ncams  [id 5, icon"), std::string::npos) << r.out;
    // Six categories give six newlines, one line each.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6) << r.out;
}

// Usage errors and errors about very long arguments are one line each, and short: the
// person sees what was wrong, not a page of their own input.
TEST(DbCli, ErrorsAreOneShortLine) {
    TestDir dir;
    const std::string longName(100 * 1024, 'n');
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* start;
    };
    // Each error must begin with the given text. The long name appears twice: once as a database
    // name and once as a --zoom value.
    const Case cases[] = {
        {{"coord", "decode", "abc"}, 2, "error: "},
        {{"coord", "encode", "1", "2", "--offsets", "90"}, 2, "error: "},
        {{"db", "nosuchcommand"}, 2, "error: "},
        {{"db", "new", longName, "--dir", dir.path()}, 1, "error: Cannot copy '"},
        {{"db", "import", dir.file("x.db3"), "--category", "1", dir.file("x.gpx"), "--zoom", longName}, 2,
         "error: "},
    };
    for (const Case& c : cases) {
        // The trace names the case by its second argument.
        SCOPED_TRACE(c.args[1]);
        const CliResult r = cli(dir, c.args);
        EXPECT_EQ(r.code, c.code);
        // rfind with position 0 returns 0 only when start is a prefix of the error text.
        EXPECT_EQ(r.err.rfind(c.start, 0), 0u) << r.err.substr(0, 300);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
        // A limit of 500 bytes means the 100 KiB argument cannot be echoed in full.
        EXPECT_LE(r.err.size(), 500u);
    }
}
