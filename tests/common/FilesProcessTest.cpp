/*
 * Tests findEntries, wildcardMatch, runAndWait and formatCommandLine against a temporary folder
 * tree and small shell commands. findEntries appends its matches to the caller's list and returns
 * how many it found; given a base folder, it stores the entries relative to it.
 */
#include "common/FileSearch.h"
#include "common/Process.h"
#include "common/TextFile.h"
#include "TestDir.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace ardelon;
namespace fs = std::filesystem;

TEST(FindEntries, PatternKindBaseAndRecursion) {
    TestDir dir;
    fs::create_directories(dir.file("tpd/ABC/Tables/0"));
    fs::create_directories(dir.file("tpd/XYZ/TABLES"));
    writeFileBytes(dir.file("tpd/x.DIC"), "");
    writeFileBytes(dir.file("tpd/ABC/a.lsc"), "");
    writeFileBytes(dir.file("tpd/ABC/Tables/0/0001.IDX"), "");
    writeFileBytes(dir.file("readme"), "");

    std::vector<std::string> list;
    // Patterns match without regard to case, so '*.dic' finds x.DIC; with no base folder the full
    // path is stored.
    EXPECT_EQ(findEntries(dir.file("tpd"), "*.dic", std::nullopt, EntryKind::Files, list, false), 1);
    EXPECT_EQ(list.back(), dir.file("tpd/x.DIC"));

    list.clear();
    // In a recursive folder search both spellings of tables match, and the folder 0 below Tables
    // adds no hit.
    EXPECT_EQ(findEntries(dir.file("tpd"), "tables", dir.file("tpd"), EntryKind::Folders, list, true), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"ABC/Tables", "XYZ/TABLES"}));

    list.clear();
    // "*.*" is every file, with or without a dot; the folder's own hits come first.
    EXPECT_EQ(findEntries(dir.path(), "*.*", dir.path(), EntryKind::Files, list, true), 4);
    EXPECT_EQ(list.front(), "readme");

    list.clear();
    // A folder that does not exist yields zero rather than an error.
    EXPECT_EQ(findEntries(dir.file("nowhere"), "*", std::nullopt, EntryKind::Files, list, true), 0);
    EXPECT_TRUE(wildcardMatch("SF_?.HTM", "sf_7.htm"));
    EXPECT_FALSE(wildcardMatch("*.IDX", "0001.URL"));
}

TEST(RunAndWait, ExitCodesArgumentsAndFolder) {
    TestDir dir;
    // Arguments reach the program as they are: no shell ever sees the quote or the blank.
    std::string tricky = "a \"b\"; touch " + dir.file("pwned");
    // The script succeeds only when both copies of the tricky text arrive intact as one argument
    // each; it then writes its working folder into out.txt.
    EXPECT_EQ(runAndWait("/bin/sh", {"-c", "test \"$1\" = \"$2\" && pwd > out.txt", "sh", tricky, tricky}, dir.path()),
              0);
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
    EXPECT_EQ(readFileBytes(dir.file("out.txt")), fs::canonical(dir.path()).string() + "\n");

    int pumps = 0;
    // The pump returns true on every call, so the wait goes on; more than one call shows that it
    // ran while the child slept.
    EXPECT_EQ(runAndWait("/bin/sh", {"-c", "sleep 0.1; exit 3"}, dir.path(), [&] { return ++pumps > 0; }), 3);
    EXPECT_GT(pumps, 1);
    // A missing program and a missing working folder both give -1 instead of an exit code.
    EXPECT_EQ(runAndWait(dir.file("missing.exe"), {}, dir.path()), -1);
    EXPECT_EQ(runAndWait("/bin/true", {}, dir.file("no-such-folder")), -1);
    // A pump that says the application is closing ends the wait.
    EXPECT_EQ(runAndWait("/bin/sleep", {"5"}, dir.path(), [] { return false; }), -1);
    // Arguments holding a blank or a quote are single-quoted, with an embedded quote written as
    // '\''; plain ones stay bare.
    EXPECT_EQ(formatCommandLine("mkisofs", {"-V", "CD 1", "it's"}), "mkisofs -V 'CD 1' 'it'\\''s'");
}
