/*
 * Drives the command-line "disc" subcommands against a writable copy of the fixture disc. These
 * add categories, rebuild POI tables one at a time or from a rebuild list, build an ISO image and
 * decline to burn it. BuildCli owns the copy and puts the disc path and local save folder after
 * the first two arguments of each command. On destruction it checks that the disc copy still
 * matches its snapshot, so every change must land in the overlay under the local save. Image tests
 * read back what mkisofs wrote through isoinfo and are skipped when either tool is not configured.
 */
#include "CliRunner.h"
#include "DiscFixture.h"
#include "mapdisc/TCJDosExecute.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A copy of the fixture disc whose group 120 lists its members without a double blank,
// so new categories link into it.
struct BuildCli {
    // Members initialise in declaration order: dir must exist before the disc is copied into it
    // and before localsave is named inside it.
    TestDir dir;
    std::string disc = fixture::copyDisc(dir);
    std::map<std::string, std::string> before;
    std::string localsave = dir.file("localsave");
    BuildCli() {
        std::string lsc = disc + "tpd/POIDATA/ENG/ENG.lsc";
        std::string text = ardelon::readFileBytes(lsc);
        // Replaces the 29 characters of group 120's member line, dropping 110 and the double
        // blank, so 124 becomes a member and new categories can be linked after it.
        text.replace(text.find("TPD-GRP 120 121 122 110  124 "), 29, "TPD-GRP 120 121 122 124 ");
        ardelon::writeFileBytes(lsc, text);
        // The snapshot is taken after the edit, so the destructor compares against the edited
        // disc.
        before = fixture::snapshot(disc);
    }
    CliResult run(std::vector<std::string> args) {
        // Inserts after the "disc" word and the subcommand name, so every call passes at least
        // those two arguments.
        args.insert(args.begin() + 2, {disc, "--localsave", localsave});
        return cli(dir, args);
    }
    std::string overlay(const std::string& rel) const { return fixture::overlay(localsave) + "/" + rel; }
    // Fails the test if any command wrote into the disc copy instead of the overlay.
    ~BuildCli() { EXPECT_EQ(fixture::snapshot(disc), before); }
};

// Both tool paths are build settings; an empty one means the tool was not found.
bool haveImageTools() { return !std::string(ARDELON_MKISOFS).empty() && !std::string(ARDELON_ISOINFO).empty(); }

// What isoinfo prints for an image: its file list (-f) or one file (-x PATH).
std::string isoinfo(const std::vector<std::string>& args) {
    ardelon::mapdisc::TCJDosExecute runner;
    runner.UnxiCRLF = true;
    runner.setCommand(ARDELON_ISOINFO, args);
    std::string out;
    // Gathers each reported output line with a newline appended, so callers can search for whole
    // entries such as "/TPD/.../HUTS.PNG\n".
    runner.OnNewLine = [&](ardelon::mapdisc::TCJDosExecute&, const std::string& l) { out += l + "\n"; };
    runner.Execute();
    return out;
}

} // namespace

TEST(DiscBuildCli, AddRebuildAndImage) {
    BuildCli c;
    std::string poi = c.dir.file("huts.asc");
    ardelon::writeFileBytes(poi, "10.1, 47.2, \"Hut A\"\r\n10.2, 47.3, \"Hut B\"\r\n");
    std::string icon = c.disc + "tpd/POIDATA/ICONS/FUEL.png";

    // A POI category directly in a top-level category is refused, before anything is written.
    CliResult r = c.run({"disc", "add-category", "--node", "300/310", "--after", "--name", "Huts", "--icon", icon,
                         "--poi-file", poi, "--converter", ARDELON_FAKE_CONVERTER, "--no-rebuild-list"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Only group category is allowed here"), std::string::npos) << r.err;
    // The refusal comes before any write: no folder for the disc key exists under the local save.
    EXPECT_FALSE(fs::exists(c.localsave + "/EU_2012"));

    // The "--no-" flags skip the rebuild list and the alphabetic and brand links, so only the
    // category, its icon and its table are written.
    r = c.run({"disc", "add-category", "--node", "200/120/121", "--before", "--name", "Mountain huts", "--icon", icon,
               "--poi-file", poi, "--converter", ARDELON_FAKE_CONVERTER, "--no-rebuild-list", "--no-alpha-link",
               "--no-brand-link"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The output is the new id, a tab and a node path; 9000 is the first id handed out.
    EXPECT_EQ(r.out, "9000\t100/120/9000\n"); // the first node of the new category in group 120
    // The icon file name comes from the category name, upper-cased with the blank as an
    // underscore: "Mountain huts" gives MOUNTAIN_HUTS.
    EXPECT_TRUE(fs::exists(c.overlay("ICONS/MOUNTAIN_HUTS.png")));
    // The fake converter leaves the table holding the POI file's bytes unchanged, so its content
    // identifies which input was converted.
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("TABLES/0/0103.URL")), "10.1, 47.2, \"Hut A\"\r\n10.2, 47.3, \"Hut B\"\r\n");

    // Missing POI data: the dialog's rule, as one error line.
    r = c.run({"disc", "add-category", "--node", "200/120/121", "--after", "--name", "Empty", "--icon", icon,
               "--icon-name", "EMPTY"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Fill all required values!"), std::string::npos) << r.err;

    ardelon::writeFileBytes(poi, "11.0, 48.0, \"Hut C\"\r\n");
    // Rebuilding 9000 replaces its table with the new file's content.
    r = c.run({"disc", "rebuild", "--node", "200/120/9000", poi, "--converter", ARDELON_FAKE_CONVERTER});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Rebuild done."), std::string::npos);
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("TABLES/0/0103.URL")), "11.0, 48.0, \"Hut C\"\r\n");
    r = c.run({"disc", "rebuild", "--node", "200/120/121", poi, "--converter", ARDELON_FAKE_CONVERTER});
    EXPECT_EQ(r.code, 1); // no tables of its own
    // A file whose extension names no format is read as --format says.
    const std::string dat = c.dir.file("huts.dat");
    ardelon::writeFileBytes(dat, "11.5, 48.5, \"Hut D\"\r\n");
    // Without --format, the unknown ".dat" extension makes the rebuild fail.
    r = c.run({"disc", "rebuild", "--node", "200/120/9000", dat, "--converter", ARDELON_FAKE_CONVERTER});
    EXPECT_EQ(r.code, 1) << r.err;
    r = c.run({"disc", "rebuild", "--node", "200/120/9000", dat, "--format", "asc", "--converter",
               ARDELON_FAKE_CONVERTER});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("TABLES/0/0103.URL")), "11.5, 48.5, \"Hut D\"\r\n");

    if (std::string(ARDELON_MKISOFS).empty() || std::string(ARDELON_ISOINFO).empty())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    std::string iso = c.dir.file("out/CD_6673.iso");
    // The default language given here reaches the overlay's INFO25.PSC as the TPD-DEF line.
    r = c.run({"disc", "iso", "--volume", "6673", "--default-lang", "3", "-o", iso});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("DONE."), std::string::npos);
    // A device path that does not exist fails with code 1.
    CliResult list = cli(c.dir, {"disc", "burn", iso, "--device", c.dir.file("no-drive")});
    EXPECT_EQ(list.code, 1);
    // Never written without the confirmation.
    ardelon::writeFileBytes(c.dir.file("sr9"), "");
    list = cli(c.dir, {"disc", "burn", iso, "--device", c.dir.file("sr9")});
    EXPECT_EQ(list.code, 3); // refused without --yes
    EXPECT_NE(list.err.find("pass --yes"), std::string::npos) << list.err;
    EXPECT_EQ(ardelon::readFileBytes(c.dir.file("sr9")), "");
    // The overlay INFO25.PSC starts with its TPD-VER line.
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("INFO25.PSC")).substr(0, 11), "TPD-VER 2\nT");
    EXPECT_NE(ardelon::readFileBytes(c.overlay("INFO25.PSC")).find("TPD-DEF\t3\n"), std::string::npos);
}

TEST(DiscBuildCli, AddRefusesNamesThatLeaveTheirLineOrFolder) {
    BuildCli c;
    std::string poi = c.dir.file("huts.asc");
    ardelon::writeFileBytes(poi, "10.1, 47.2, \"Hut A\"\r\n");
    std::string icon = c.disc + "tpd/POIDATA/ICONS/FUEL.png";
    // Icon names that climb out of the icon folder with either separator, and names whose newline
    // or carriage return would start a new TPD-CAT or TPD-GRP line.
    const std::vector<std::vector<std::string>> cases = {
        {"--name", "Huts", "--icon-name", "../../../../PWNED"},
        {"--name", "Huts", "--icon-name", "ICONS\\..\\PWNED"},
        {"--name", "Huts\nTPD-CAT 5555 N evil"},
        {"--name", "Huts\rTPD-GRP 120 5555 "},
    };
    for (const auto& extra : cases) {
        // Labels each failure with the value under test.
        SCOPED_TRACE(extra[1]);
        std::vector<std::string> args = {"disc", "add-category", "--node", "100/120/121", "--after", "--icon", icon,
                                         "--poi-file", poi, "--converter", ARDELON_FAKE_CONVERTER, "--no-rebuild-list"};
        args.insert(args.end(), extra.begin(), extra.end());
        CliResult r = c.run(args);
        EXPECT_EQ(r.code, 1);
        // The refusal is a single error line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The local save folder is never created, so the check runs before any write.
        EXPECT_FALSE(fs::exists(c.localsave));
        // No file named PWNED appears anywhere in the test folder.
        for (const auto& e : fs::recursive_directory_iterator(c.dir.path()))
            EXPECT_EQ(e.path().filename().string().find("PWNED"), std::string::npos) << e.path();
    }
}

TEST(DiscBuildCli, AddSaysWhereTheCategoryWent) {
    BuildCli c;
    // Group 300's line ends without the blank after 310, so "after 310" is not found.
    std::string lsc = c.disc + "tpd/POIDATA/ENG/ENG.lsc";
    std::string text = ardelon::readFileBytes(lsc);
    // Drops the blank after 310 (16 characters down to 15), so "after 310" has no matching member
    // in group 300.
    text.replace(text.find("TPD-GRP 300 310 "), 16, "TPD-GRP 300 310");
    ardelon::writeFileBytes(lsc, text);
    // Retakes the snapshot so the destructor accepts this edit.
    c.before = fixture::snapshot(c.disc);
    CliResult r = c.run({"disc", "add-category", "--node", "300/310", "--after", "--group", "--name", "Late",
                         "--existing-icon", "FUEL"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The new group lands under the unlinked node, and the command still succeeds.
    EXPECT_EQ(r.out, "9000\t-1/9000\n");
    // The warning goes to the error stream and names the group and the unlinked caption.
    EXPECT_NE(r.err.find("warning: Category 9000 could not be placed in group 300; it is under \"[Unlinked items]\""),
              std::string::npos)
        << r.err;
}

TEST(DiscBuildCli, RebuildAll) {
    BuildCli c;
    // The rebuild list lives beside the program; this test's own disc key keeps it apart.
    std::string toc = c.disc + "cdrom.toc";
    std::string text = ardelon::readFileBytes(toc);
    // A disc key of its own keeps this test's rebuild list apart from other tests.
    text.replace(text.find("EU_2012"), 7, "TEST_REBUILD_ALL");
    ardelon::writeFileBytes(toc, text);
    c.before = fixture::snapshot(c.disc);
    // The list file is named by disc key and language and sits in the program's folder.
    std::string listFile = std::string(ARDELON_BIN_DIR) + "/poidata.TEST_REBUILD_ALL.ENG.lst";
    std::string poi = c.dir.file("cams.asc");
    ardelon::writeFileBytes(poi, "1.0, 2.0, \"Cam\"\r\n");
    // Each row is id="path"; row 110 points at a file that does not exist.
    ardelon::writeFileBytes(listFile, "210=\"" + poi + "\"\r\n110=\"" + c.dir.file("gone.asc") + "\"\r\n");
    CliResult r = cli(c.dir, {"disc", "rebuild-all", c.disc, "--localsave", c.localsave, "--converter",
                              ARDELON_FAKE_CONVERTER});
    // Removed before any check, so a failure cannot leave the list behind for later runs.
    fs::remove(listFile);
    EXPECT_EQ(r.code, 1); // one row was not rebuilt
    EXPECT_EQ(r.out, "210\t" + poi + "\tdone.\n110\t" + c.dir.file("gone.asc") + "\tfile not found.\n");
    // Accepts the table in either the language folder or the shared TABLES folder.
    EXPECT_TRUE(fs::exists(c.localsave + "/TEST_REBUILD_ALL/tpd/POIDATA/ENG/TABLES/0/9001.URL") ||
                fs::exists(c.localsave + "/TEST_REBUILD_ALL/tpd/POIDATA/TABLES/0/9001.URL"));
}

TEST(DiscBuildCli, RebuildAllStoppedByABadRowShowsTheRowsDone) {
    BuildCli c;
    std::string toc = c.disc + "cdrom.toc";
    std::string text = ardelon::readFileBytes(toc);
    text.replace(text.find("EU_2012"), 7, "TEST_REBUILD_STOP");
    ardelon::writeFileBytes(toc, text);
    c.before = fixture::snapshot(c.disc);
    std::string listFile = std::string(ARDELON_BIN_DIR) + "/poidata.TEST_REBUILD_STOP.ENG.lst";
    std::string poi = c.dir.file("cams.asc");
    ardelon::writeFileBytes(poi, "1.0, 2.0, \"Cam\"\r\n");
    // A row with a non-numeric id, x7, comes third, followed by a valid row 400.
    ardelon::writeFileBytes(listFile, "210=\"" + poi + "\"\r\n110=\"" + c.dir.file("gone.asc") + "\"\r\nx7=\"" + poi +
                                          "\"\r\n400=\"" + poi + "\"\r\n");
    CliResult r = cli(c.dir, {"disc", "rebuild-all", c.disc, "--localsave", c.localsave, "--converter",
                              ARDELON_FAKE_CONVERTER});
    fs::remove(listFile);
    EXPECT_EQ(r.code, 1);
    // Only the first two rows are reported: processing stops at x7, and row 400 never runs.
    EXPECT_EQ(r.out, "210\t" + poi + "\tdone.\n110\t" + c.dir.file("gone.asc") + "\tfile not found.\n");
    EXPECT_EQ(r.err, "error: 'x7' is not a valid category id.\n");
}

// A disc that spells its folders in capitals (or in small letters) gets overlay folders
// spelled the same, so the image holds one TPD folder with the overlay's files in it.
TEST(DiscBuildCli, OverlayFollowsTheDiscsSpelling) {
    if (!haveImageTools())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    BuildCli c;
    // Spells the disc's folders as TPD and icons, unlike the fixture's tpd and ICONS.
    fs::rename(c.disc + "tpd/POIDATA/ICONS", c.disc + "tpd/POIDATA/icons");
    fs::rename(c.disc + "tpd", c.disc + "TPD");
    // Retakes the snapshot so the renames count as the disc's own state.
    c.before = fixture::snapshot(c.disc);
    std::string poi = c.dir.file("huts.asc");
    ardelon::writeFileBytes(poi, "10.1, 47.2, \"Hut A\"\r\n");
    CliResult r = c.run({"disc", "add-category", "--node", "200/120/121", "--before", "--name", "Huts", "--icon",
                         c.disc + "TPD/POIDATA/icons/FUEL.png", "--icon-name", "HUTS", "--poi-file", poi,
                         "--converter", ARDELON_FAKE_CONVERTER, "--no-rebuild-list", "--no-alpha-link",
                         "--no-brand-link"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The overlay uses the disc's spelling for each folder, TPD and icons.
    const std::string overlay = c.localsave + "/EU_2012/TPD/POIDATA/";
    EXPECT_TRUE(fs::exists(overlay + "icons/HUTS.png"));
    EXPECT_FALSE(fs::exists(c.localsave + "/EU_2012/tpd"));

    std::string iso = c.dir.file("CD_6673.iso");
    r = c.run({"disc", "iso", "--volume", "6673", "-o", iso});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("DONE."), std::string::npos);
    const std::string files = isoinfo({"-i", iso, "-f"});
    EXPECT_EQ(files.find("/TPD0"), std::string::npos) << files; // a renamed second TPD folder
    // The image lists names in upper case, and the new icon sits in the one TPD folder.
    EXPECT_NE(files.find("/TPD/POIDATA/ICONS/HUTS.PNG\n"), std::string::npos) << files;
    EXPECT_NE(files.find("/TPD/POIDATA/INFO25.PSC\n"), std::string::npos) << files;
    // The language file read from the image holds the new category, so the overlay's copy replaced
    // the disc's.
    EXPECT_NE(isoinfo({"-i", iso, "-x", "/TPD/POIDATA/ENG/ENG.LSC"}).find("TPD-CAT 9000 "), std::string::npos);

    // An overlay left spelled otherwise (by an older version) is refused: one error line,
    // no image.
    fs::rename(c.localsave + "/EU_2012/TPD", c.localsave + "/EU_2012/tpd");
    // Removes the earlier image so the check after the refused build looks only at this run.
    fs::remove(iso);
    r = c.run({"disc", "iso", "--volume", "6674", "-o", iso});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out.find("DONE."), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("\"tpd\" is spelled \"TPD\""), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(iso));
}

// Paths relative to where the command runs: the disc, the overlay, the icon, the POI
// file, the converter and the image. The tools run in folders of their own.
TEST(DiscBuildCli, RelativePaths) {
    BuildCli c;
    // The disc as seen from the work folder: "../" plus the name of the disc copy's folder.
    const std::string disc = "../" + fs::path(c.disc).parent_path().filename().string();
    ardelon::writeFileBytes(c.dir.file("huts.asc"), "10.1, 47.2, \"Hut A\"\r\n");
    fs::create_directories(c.dir.file("tools"));
    fs::create_directories(c.dir.file("work"));
    // A copy of the fake converter is placed in tools, reached by a relative path.
    fs::copy_file(ARDELON_FAKE_CONVERTER, c.dir.file("tools/asc2idxurl"));
    const std::string work = c.dir.file("work");
    // The last argument makes work the folder the command runs in.
    CliResult r = cli(c.dir,
                      {"disc", "add-category", disc, "--localsave", "../localsave", "--node", "200/120/121", "--before",
                       "--name", "Huts", "--icon", disc + "/tpd/POIDATA/ICONS/FUEL.png", "--icon-name", "HUTS",
                       "--poi-file", "../huts.asc", "--converter", "../tools/asc2idxurl", "--no-rebuild-list",
                       "--no-alpha-link", "--no-brand-link"},
                      work);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("TABLES/0/0103.URL")), "10.1, 47.2, \"Hut A\"\r\n");

    if (!haveImageTools())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    // "-o CD.iso" resolves against the work folder, giving work/CD.iso.
    r = cli(c.dir, {"disc", "iso", disc, "--localsave", "../localsave", "--volume", "6673", "-o", "CD.iso"}, work);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(isoinfo({"-i", c.dir.file("work/CD.iso"), "-f"}).find("/TPD/POIDATA/ICONS/HUTS.PNG\n"),
              std::string::npos);
}

// The exclusion list lives in a private folder of the temporary folder while the image is
// built, never beside the program, and nothing of it stays.
TEST(DiscBuildCli, ImageLeavesNoListBehind) {
    if (!haveImageTools())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    BuildCli c;
    // An overlay language file gives the image build a disc file to replace.
    fixture::write(c.overlay("ENG/ENG.LSC"), ardelon::readFileBytes(c.disc + "tpd/POIDATA/ENG/ENG.lsc"));
    const std::string besideProgram = std::string(ARDELON_BIN_DIR) + "/replace.tmp";
    // Removes any leftover file so the check after the build proves this run wrote none.
    fs::remove(besideProgram);
    const std::string tmp = c.dir.file("tmp");
    fs::create_directories(tmp);
    // Saves TMPDIR so it can be restored exactly, including when it was unset.
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was ? was : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    CliResult r = c.run({"disc", "iso", "--volume", "6673", "-o", c.dir.file("CD.iso")});
    // Restores TMPDIR before any ASSERT, so a failure cannot leave it changed for later tests.
    if (was)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(besideProgram));
    // Nothing stays in the temporary folder once the image is built.
    EXPECT_TRUE(fs::is_empty(tmp));
}
