/*
 * Checks how AppPaths picks where settings, local saves and new databases go: beside the program
 * while its folder is writable, otherwise under the home folder's XDG locations, which it then
 * creates. The environment is read through a lambda over a map, so the test can set HOME and the
 * XDG variables without touching the process environment.
 */
#include "common/AppPaths.h"
#include "TestDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace ardelon;
namespace fs = std::filesystem;

TEST(AppPaths, BesideTheProgramWhileWritableElseXdg) {
    TestDir dir;
    fs::create_directories(dir.file("prog"));
    // Only HOME is set at first; for any other name the lambda returns an empty string, as for an
    // unset variable.
    std::map<std::string, std::string> vars{{"HOME", dir.file("home")}};
    auto env = [&vars](const char* name) {
        auto it = vars.find(name);
        return it == vars.end() ? std::string() : it->second;
    };

    AppPaths beside = AppPaths::forProgram(dir.file("prog"), "ardelon", env);
    EXPECT_EQ(beside.settingsFile, dir.file("prog/ardelon.INI"));
    EXPECT_EQ(beside.localSaveDir(), dir.file("prog/localsave"));
    EXPECT_EQ(beside.newDatabaseDir(), dir.file("prog/"));
    // Choosing the program folder must create nothing under HOME.
    EXPECT_FALSE(fs::exists(dir.file("home")));

    // An installed program's folder: nobody may write to it, root included.
    fs::permissions(dir.file("prog"), fs::perms(0555));
    EXPECT_FALSE(isWritableFolder(dir.file("prog")));
    AppPaths home = AppPaths::forProgram(dir.file("prog"), "ardelon", env);
    EXPECT_EQ(home.programDir, dir.file("prog/"));
    EXPECT_EQ(home.settingsFile, dir.file("home/.config/ardelon/ardelon.INI"));
    EXPECT_EQ(home.localSaveDir(), dir.file("home/.local/share/ardelon/localsave"));
    EXPECT_TRUE(fs::is_directory(dir.file("home/.config/ardelon")));
    EXPECT_TRUE(fs::is_directory(dir.file("home/.local/share/ardelon")));

    // Absolute XDG variables take precedence over HOME, and the trailing slash on XDG_DATA_HOME
    // still yields a single separator.
    vars["XDG_CONFIG_HOME"] = dir.file("cfg");
    vars["XDG_DATA_HOME"] = dir.file("data/");
    AppPaths xdg = AppPaths::forProgram(dir.file("prog"), "ardelon", env);
    EXPECT_EQ(xdg.settingsFile, dir.file("cfg/ardelon/ardelon.INI"));
    EXPECT_EQ(xdg.newDatabaseDir(), dir.file("data/ardelon/"));
    // A relative XDG path is to be ignored.
    vars["XDG_CONFIG_HOME"] = "relative/cfg";
    EXPECT_EQ(AppPaths::forProgram(dir.file("prog"), "ardelon", env).settingsFile,
              dir.file("home/.config/ardelon/ardelon.INI"));
    // Write permission comes back before the test ends, since entries inside a 0555 folder cannot
    // be deleted.
    fs::permissions(dir.file("prog"), fs::perms(0755));
}
