/*
 * Covers loading a map disc: reading cdrom.toc, NAVDATA.DIC, INFO25.PSC and the language file,
 * naming the overlay folder under the local save folder, picking the language, finding the tables
 * folder, saving the language file into the overlay, finding icons and dropping stale temporary
 * files. The fixture disc comes from DiscFixture.h. Tests that change a disc work on a copyDisc
 * copy, and snapshot comparisons check that loading and saving leave the shared disc untouched.
 */
#include "DiscFixture.h"

#include "common/Error.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ardelon;
using namespace ardelon::mapdisc;

TEST(MapDiscLoad, ReadsTheDiscFactsAndNamesTheOverlayAfterTheVersion) {
    TestDir dir;
    const auto before = fixture::snapshot(fixture::disc());
    // MapDisc is given only the local save folder; the overlay below it is named once a disc is
    // loaded.
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    EXPECT_EQ(d.dvdpath(), fixture::disc());
    EXPECT_EQ(d.dbver(), "EU");
    EXPECT_EQ(d.vol(), "EU_2012");
    EXPECT_EQ(d.ivol(), 6672);
    EXPECT_EQ(d.area(), "Europe West");
    EXPECT_EQ(d.tpddir(), "POIDATA");
    EXPECT_EQ(d.tpdpath(), fixture::disc() + "tpd/POIDATA");
    EXPECT_FALSE(d.extensionPerLanguage());
    // The overlay is <local save>/<vol>/tpd/<tpddir>, here EU_2012/tpd/POIDATA.
    EXPECT_EQ(d.fullLocalDir(), dir.file("localsave") + "/EU_2012/tpd/POIDATA");
    EXPECT_EQ(d.defaultLang(), "01");
    ASSERT_EQ(d.languages().size(), 3u);
    EXPECT_EQ(d.languages()[1].name, "GER");
    // Language numbers are kept both as text and as a value, so "01" and "1" can be told apart.
    EXPECT_EQ(d.languages()[1].number.value, 1);
    // "01" is the default; "1" is another language.
    EXPECT_EQ(d.defaultLangIndex(), 0);
    EXPECT_EQ(d.lang(), "ENG");
    EXPECT_EQ(d.tablesDir(), "TABLES");
    EXPECT_EQ(d.firstNewId(), 9000);
    EXPECT_EQ(d.languageCaption(), "ENG\\ENG.lsc");
    EXPECT_TRUE(d.isLoaded());
    EXPECT_EQ(fixture::snapshot(fixture::disc()), before);
}

TEST(MapDiscLoad, WithoutVersionLineTheVolumeNamesTheOverlay) {
    TestDir dir;
    const std::string disc = fixture::copyDisc(dir);
    // The file has no Version line, so the volume names the overlay.
    fixture::write(disc + "cdrom.toc", "db: X (V1)\nVolume: CD_6672\nArea: Somewhere\n");
    MapDisc d(dir.file("localsave"));
    d.load(disc);
    // With no Version line, vol is what follows "CD_" in the Volume line: CD_6672 gives 6672.
    EXPECT_EQ(d.vol(), "6672");
    EXPECT_EQ(d.fullLocalDir(), dir.file("localsave") + "/6672/tpd/POIDATA");
}

TEST(MapDiscLoad, DiscWithoutExtensionFileIsNew) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc("disc_new"));
    // Without an extension file on the disc, extensions go per language, into ENG/ENG_EXT.LSC in
    // the overlay.
    EXPECT_TRUE(d.extensionPerLanguage());
    EXPECT_EQ(d.overlayExtensionFile(), d.fullLocalDir() + "/ENG/ENG_EXT.LSC");
}

TEST(MapDiscLoad, StoredLanguageWinsAndDefaultMatchesByText) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    // The first value is the stored language index, which wins over the disc's default; the second
    // becomes firstNewId.
    d.load(fixture::disc(), {1, 9000});
    EXPECT_EQ(d.lang(), "GER");
    // The German file has a byte-order mark and CR LF line ends: the same tree shape.
    EXPECT_EQ(d.tree().first()->text, "Reisen (100) ");
    EXPECT_EQ(d.tree().topLevel().size(), 5u);

    // An overlay INFO25.PSC takes precedence; "1" now names GER.
    fixture::write(fixture::overlay(dir.file("localsave")) + "/INFO25.PSC",
                   "TPD-DEF\t1\nTPD-LSC 01 /ENG/ENG.LSC\nTPD-LSC 1 /GER/GER.LSC\n");
    MapDisc d2(dir.file("localsave"));
    // -1 means no language is stored, so the overlay's default language is used.
    d2.load(fixture::disc(), {-1, 9100});
    EXPECT_EQ(d2.defaultLangIndex(), 1);
    EXPECT_EQ(d2.lang(), "GER");
    EXPECT_EQ(d2.firstNewId(), 9100);
}

TEST(MapDiscLoad, NoLanguageToSelectBuildsNoTree) {
    TestDir dir;
    // Default 7 matches no listed language, so loading fails.
    fixture::write(fixture::overlay(dir.file("localsave")) + "/INFO25.PSC", "TPD-DEF\t7\nTPD-LSC 01 /ENG/ENG.LSC\n");
    MapDisc d(dir.file("localsave"));
    EXPECT_THROW(d.load(fixture::disc()), Error);
    // After the failure no language is chosen and no tree is built.
    EXPECT_FALSE(d.hasLanguage());
    EXPECT_TRUE(d.tree().empty());
}

TEST(MapDiscLoad, BrokenDiscsStopWithTheirMessage) {
    struct Case {
        const char* file;
        const char* content; // nullptr: remove the file or folder
        const char* message;
    };
    // Each case breaks one file or removes it, and names a piece of the message its load must
    // give.
    const Case cases[] = {
        {"tpd/NAVDATA.DIC", "TPD-NAME nothing\n", "Missing TPD-UPI tag!"},
        {"tpd/NAVDATA.DIC", "TPD-UPI 1 /tpd/ELSEWHERE\n", "Can't find TPD-UPI folder!"},
        {"tpd/POIDATA/INFO25.PSC", "TPD-LSC 01 /ENG/ENG.LSC\n", "Missing TPD-DEF(Default language) tag!"},
        {"tpd/POIDATA/INFO25.PSC", "TPD-DEF\t01\n", "Missing TPD-LSC(Languages list) tag!"},
        {"tpd/POIDATA/TABLES", nullptr, "Can't find TABLES folder!"},
        {"cdrom.toc", "Volume: CD_ABC\n", "'ABC' is not a valid integer value"},
        {"cdrom.toc", nullptr, "cdrom.toc"},
        {"tpd/POIDATA/INFO25.PSC", nullptr, "INFO25.PSC"},
        {"tpd/POIDATA/ENG/ENG.lsc", nullptr, "ENG.lsc"},
        {"cdrom.toc", "Volume: CD_1\nVersion: ../../escape\n", "Invalid disc key"},
        {"tpd/POIDATA/INFO25.PSC", "TPD-DEF 1\nTPD-LSC 1 /../../x/y\n", "Invalid language folder name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.message);
        TestDir dir;
        const std::string disc = fixture::copyDisc(dir);
        // ENG's own tables folder is removed so that removing the common TABLES leaves no tables
        // folder at all.
        std::filesystem::remove_all(disc + "tpd/POIDATA/ENG/TABLES");
        if (c.content)
            fixture::write(disc + c.file, c.content);
        else
            std::filesystem::remove_all(disc + c.file);
        MapDisc d(dir.file("localsave"));
        try {
            d.load(disc);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A failed load creates no overlay folder, not even the local save folder.
        EXPECT_FALSE(std::filesystem::exists(dir.file("localsave")));
    }
}

TEST(MapDiscLoad, TablesFolderOfTheLanguageWhenTheDiscHasNoCommonOne) {
    TestDir dir;
    const std::string disc = fixture::copyDisc(dir);
    // Without the common TABLES folder, load takes the tables folder of the selected language.
    std::filesystem::remove_all(disc + "tpd/POIDATA/TABLES");
    std::filesystem::create_directories(disc + "tpd/POIDATA/GER/tables");
    MapDisc d(dir.file("localsave"));
    d.load(disc);
    EXPECT_EQ(d.tablesDir(), "ENG/TABLES");
    // Choosing another language later keeps the folder found at load.
    d.selectLanguage(1); // the folder is found at load only
    EXPECT_EQ(d.tablesDir(), "ENG/TABLES");
    MapDisc g(dir.file("localsave"));
    g.load(disc, {1, 9000});
    // Loaded with GER, the lower-case "tables" folder is not matched and tablesDir stays empty.
    EXPECT_EQ(g.tablesDir(), ""); // "GER/tables" is not spelled in capitals
}

TEST(MapDiscLoad, SaveLanguageFileCreatesTheOverlayAndRebuilds) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    const auto before = fixture::snapshot(fixture::disc());
    d.saveLanguageFile("CAR-BR 5 Only\r\nTPD-GRP 0 5 \r\n", true);
    const std::string saved = fixture::overlay(dir.file("localsave")) + "/ENG/ENG.LSC";
    // The overlay copy has LF line ends in place of CR LF.
    EXPECT_EQ(readFileBytes(saved), "CAR-BR 5 Only\nTPD-GRP 0 5 \n");
    EXPECT_EQ(d.languageCaption(), "ENG\\ENG.lsc (local)");
    EXPECT_EQ(fixture::childTexts(d.tree(), nullptr),
              (std::vector<std::string>{"Only (5) ", "[Unlinked items]"}));
    EXPECT_EQ(fixture::snapshot(fixture::disc()), before);
}

TEST(MapDiscLoad, IconPathsPreferTheOverlay) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    // Icons are <name>.png in ICONS; with no overlay copy the disc's file is returned.
    EXPECT_EQ(d.getIconPath("FUEL"), d.tpdpath() + "/ICONS/FUEL.png");
    EXPECT_EQ(d.getIconPath("NOPE"), "");
    // Unknown names and names that climb out of ICONS give an empty path.
    EXPECT_EQ(d.getIconPath("../../cdrom"), "");
    fixture::write(d.fullLocalDir() + "/ICONS/FUEL.png", "x");
    EXPECT_EQ(d.getIconPath("FUEL"), d.fullLocalDir() + "/ICONS/FUEL.png");
    // A lower-case name still finds FUEL.png, and the overlay copy now wins over the disc's.
    EXPECT_EQ(d.getIconPath("fuel"), d.fullLocalDir() + "/ICONS/FUEL.png");
}

// A write killed part-way left its temporary file in the overlay; loading drops it (its
// process is gone), so it never stays among the overlay's files.
TEST(MapDiscLoad, DropsStaleTemporaryFilesOfTheOverlay) {
    TestDir dir;
    // The child exits at once and waitpid reaps it, so its pid names a process that no longer
    // runs; the stale file's name carries that pid.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string overlay = fixture::overlay(dir.file("localsave"));
    const std::string stale = overlay + "/ENG/ENG.LSC." + std::to_string(gone) + "-0-0badf00d.tmp~";
    fixture::write(overlay + "/ENG/ENG.LSC", "TPD-VER 2\n");
    fixture::write(stale, "TPD-VER");
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(overlay + "/ENG/ENG.LSC"));
}
