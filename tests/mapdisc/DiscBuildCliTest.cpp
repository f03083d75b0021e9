#include "CliRunner.h"
#include "DiscFixture.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A copy of the fixture disc whose group 120 lists its members without a double blank,
// so new categories link into it.
struct BuildCli {
    TestDir dir;
    std::string disc = fixture::copyDisc(dir);
    std::map<std::string, std::string> before;
    std::string localsave = dir.file("localsave");
    BuildCli() {
        std::string lsc = disc + "tpd/POIDATA/ENG/ENG.lsc";
        std::string text = ardelon::readFileBytes(lsc);
        text.replace(text.find("TPD-GRP 120 121 122 110  124 "), 29, "TPD-GRP 120 121 122 124 ");
        ardelon::writeFileBytes(lsc, text);
        before = fixture::snapshot(disc);
    }
    CliResult run(std::vector<std::string> args) {
        args.insert(args.begin() + 2, {disc, "--localsave", localsave});
        return cli(dir, args);
    }
    std::string overlay(const std::string& rel) const { return fixture::overlay(localsave) + "/" + rel; }
    ~BuildCli() { EXPECT_EQ(fixture::snapshot(disc), before); }
};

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
    EXPECT_FALSE(fs::exists(c.localsave + "/EU_2012"));

    r = c.run({"disc", "add-category", "--node", "200/120/121", "--before", "--name", "Mountain huts", "--icon", icon,
               "--poi-file", poi, "--converter", ARDELON_FAKE_CONVERTER, "--no-rebuild-list", "--no-alpha-link",
               "--no-brand-link"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "9000\t100/120/9000\n"); // the first node of the new category in group 120
    EXPECT_TRUE(fs::exists(c.overlay("ICONS/MOUNTAIN_HUTS.png")));
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("TABLES/0/0103.URL")), "10.1, 47.2, \"Hut A\"\r\n10.2, 47.3, \"Hut B\"\r\n");

    // Missing POI data: the dialog's rule, as one error line.
    r = c.run({"disc", "add-category", "--node", "200/120/121", "--after", "--name", "Empty", "--icon", icon,
               "--icon-name", "EMPTY"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("Fill all required values!"), std::string::npos) << r.err;

    ardelon::writeFileBytes(poi, "11.0, 48.0, \"Hut C\"\r\n");
    r = c.run({"disc", "rebuild", "--node", "200/120/9000", poi, "--converter", ARDELON_FAKE_CONVERTER});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Rebuild done."), std::string::npos);
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("TABLES/0/0103.URL")), "11.0, 48.0, \"Hut C\"\r\n");
    r = c.run({"disc", "rebuild", "--node", "200/120/121", poi, "--converter", ARDELON_FAKE_CONVERTER});
    EXPECT_EQ(r.code, 1); // no tables of its own

    if (std::string(ARDELON_MKISOFS).empty() || std::string(ARDELON_ISOINFO).empty())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    std::string iso = c.dir.file("out/CD_6673.iso");
    r = c.run({"disc", "iso", "--volume", "6673", "--default-lang", "3", "-o", iso});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("DONE."), std::string::npos);
    CliResult list = cli(c.dir, {"disc", "burn", iso, "--device", c.dir.file("no-drive")});
    EXPECT_EQ(list.code, 1);
    // Never written without the confirmation.
    ardelon::writeFileBytes(c.dir.file("sr9"), "");
    list = cli(c.dir, {"disc", "burn", iso, "--device", c.dir.file("sr9")});
    EXPECT_EQ(list.code, 1);
    EXPECT_NE(list.err.find("pass --yes"), std::string::npos) << list.err;
    EXPECT_EQ(ardelon::readFileBytes(c.dir.file("sr9")), "");
    EXPECT_EQ(ardelon::readFileBytes(c.overlay("INFO25.PSC")).substr(0, 11), "TPD-VER 2\nT");
    EXPECT_NE(ardelon::readFileBytes(c.overlay("INFO25.PSC")).find("TPD-DEF\t3\n"), std::string::npos);
}

TEST(DiscBuildCli, AddRefusesNamesThatLeaveTheirLineOrFolder) {
    BuildCli c;
    std::string poi = c.dir.file("huts.asc");
    ardelon::writeFileBytes(poi, "10.1, 47.2, \"Hut A\"\r\n");
    std::string icon = c.disc + "tpd/POIDATA/ICONS/FUEL.png";
    const std::vector<std::vector<std::string>> cases = {
        {"--name", "Huts", "--icon-name", "../../../../PWNED"},
        {"--name", "Huts", "--icon-name", "ICONS\\..\\PWNED"},
        {"--name", "Huts\nTPD-CAT 5555 N evil"},
        {"--name", "Huts\rTPD-GRP 120 5555 "},
    };
    for (const auto& extra : cases) {
        SCOPED_TRACE(extra[1]);
        std::vector<std::string> args = {"disc", "add-category", "--node", "100/120/121", "--after", "--icon", icon,
                                         "--poi-file", poi, "--converter", ARDELON_FAKE_CONVERTER, "--no-rebuild-list"};
        args.insert(args.end(), extra.begin(), extra.end());
        CliResult r = c.run(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(c.localsave));
        for (const auto& e : fs::recursive_directory_iterator(c.dir.path()))
            EXPECT_EQ(e.path().filename().string().find("PWNED"), std::string::npos) << e.path();
    }
}

TEST(DiscBuildCli, AddSaysWhereTheCategoryWent) {
    BuildCli c;
    // Group 300's line ends without the blank after 310, so "after 310" is not found.
    std::string lsc = c.disc + "tpd/POIDATA/ENG/ENG.lsc";
    std::string text = ardelon::readFileBytes(lsc);
    text.replace(text.find("TPD-GRP 300 310 "), 16, "TPD-GRP 300 310");
    ardelon::writeFileBytes(lsc, text);
    c.before = fixture::snapshot(c.disc);
    CliResult r = c.run({"disc", "add-category", "--node", "300/310", "--after", "--group", "--name", "Late",
                         "--existing-icon", "FUEL"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "9000\t-1/9000\n");
    EXPECT_NE(r.err.find("warning: Category 9000 could not be placed in group 300; it is under \"[Unlinked items]\""),
              std::string::npos)
        << r.err;
}

TEST(DiscBuildCli, RebuildAll) {
    BuildCli c;
    // The rebuild list lives beside the program; this test's own disc key keeps it apart.
    std::string toc = c.disc + "cdrom.toc";
    std::string text = ardelon::readFileBytes(toc);
    text.replace(text.find("EU_2012"), 7, "TEST_REBUILD_ALL");
    ardelon::writeFileBytes(toc, text);
    c.before = fixture::snapshot(c.disc);
    std::string listFile = std::string(ARDELON_BIN_DIR) + "/poidata.TEST_REBUILD_ALL.ENG.lst";
    std::string poi = c.dir.file("cams.asc");
    ardelon::writeFileBytes(poi, "1.0, 2.0, \"Cam\"\r\n");
    ardelon::writeFileBytes(listFile, "210=\"" + poi + "\"\r\n110=\"" + c.dir.file("gone.asc") + "\"\r\n");
    CliResult r = cli(c.dir, {"disc", "rebuild-all", c.disc, "--localsave", c.localsave, "--converter",
                              ARDELON_FAKE_CONVERTER});
    fs::remove(listFile);
    EXPECT_EQ(r.code, 1); // one row was not rebuilt
    EXPECT_EQ(r.out, "210\t" + poi + "\tdone.\n110\t" + c.dir.file("gone.asc") + "\tfile not found.\n");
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
    ardelon::writeFileBytes(listFile, "210=\"" + poi + "\"\r\n110=\"" + c.dir.file("gone.asc") + "\"\r\nx7=\"" + poi +
                                          "\"\r\n400=\"" + poi + "\"\r\n");
    CliResult r = cli(c.dir, {"disc", "rebuild-all", c.disc, "--localsave", c.localsave, "--converter",
                              ARDELON_FAKE_CONVERTER});
    fs::remove(listFile);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "210\t" + poi + "\tdone.\n110\t" + c.dir.file("gone.asc") + "\tfile not found.\n");
    EXPECT_EQ(r.err, "error: 'x7' is not a valid category id.\n");
}
