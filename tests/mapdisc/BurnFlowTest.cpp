/*
 * Tests the steps that turn a map disc and its local overlay into an ISO image and a burn. They
 * cover reading progress lines of the image and burn tools, rewriting the volume in cdrom.toc and
 * the default language in INFO25.PSC, listing the replaced disc files in the disc's own spelling,
 * argument vectors and optical drives. When mkisofs and isoinfo were found at build time, a real
 * image is built from a DiscFixture and read back with isoinfo; otherwise those tests skip.
 * prepareImage must run before runImageAndBurn, because it writes the exclusion list and copies
 * cdrom.toc and INFO25.PSC into the overlay.
 */
#include "mapdisc/BurnFlow.h"
#include "mapdisc/DiscPaths.h"

#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "common/TextFile.h"
#include "TestDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {

// A small disc (cdrom.toc, INFO25.PSC, a language file, an icon) and its overlay, whose
// language file is spelled in capitals where the disc's is not.
struct DiscFixture {
    TestDir dir;
    BurnDisc disc;
    // The disc folder name is a parameter so that one test can put pattern characters in it; the
    // overlay mirrors the disc below localsave/V1.
    explicit DiscFixture(const std::string& name = "disc") {
        disc.dvdpath = dir.file(name) + "/";
        disc.tpdpath = dir.file(name + "/tpd/X");
        disc.overlay = dir.file("localsave/V1");
        disc.fullLocalDir = dir.file("localsave/V1/tpd/X");
        put(dir.file(name + "/cdrom.toc"), "db: RNS510 (EU_2015)\nVolume: CD_5\nVersion: V1\n");
        put(disc.tpdpath + "/INFO25.PSC", "TPD-DEF\t1\nTPD-LSC 1 /ENG/ENG.lsc\nTPD-LSC 2 /GER/GER.lsc\n");
        put(disc.tpdpath + "/ENG/ENG.lsc", "old language file\n");
        put(disc.tpdpath + "/ICONS/FUEL.png", "old icon\n");
        // The overlay file is spelled ENG.LSC and the disc's ENG.lsc, so the exclusion list has to
        // match the disc file without regard to case.
        put(disc.fullLocalDir + "/ENG/ENG.LSC", "new language file\n");
        put(disc.fullLocalDir + "/ICONS/CAFE.png", "new icon\n");
    }
    static void put(const std::string& file, const std::string& text) {
        fs::create_directories(fs::path(file).parent_path());
        writeFileBytes(file, text);
    }
};

// Runs a program and returns its output as one string per line, collected through OnNewLine.
std::vector<std::string> runTool(const std::string& program, const std::vector<std::string>& args) {
    TCJDosExecute runner;
    runner.UnxiCRLF = true;
    runner.setCommand(program, args);
    std::vector<std::string> lines;
    runner.OnNewLine = [&](TCJDosExecute&, const std::string& l) { lines.push_back(l); };
    runner.Execute();
    return lines;
}

// Both tool paths are empty when the build did not find the tools.
bool haveImageTools() { return !std::string(ARDELON_MKISOFS).empty() && !std::string(ARDELON_ISOINFO).empty(); }

// Prepares and builds the fixture's image with the real mkisofs.
BurnResult buildImage(DiscFixture& f, const std::string& iso) {
    // Volume 8 becomes the image's volume name. The exclusion list and working folder sit in the
    // temporary folder, and runImageAndBurn gets no callbacks.
    ScriptedPrompter prompter;
    BurnOptions options;
    options.volume = 8;
    options.isoPath = iso;
    options.excludeListPath = f.dir.file("replace.tmp");
    options.workingFolder = f.dir.path();
    options.mkisofs = ARDELON_MKISOFS;
    EXPECT_TRUE(prepareImage(f.disc, options.excludeListPath, prompter));
    TCJDosExecute runner;
    return runImageAndBurn(f.disc, options, runner, {});
}

std::vector<std::string> imageFiles(const std::string& iso) {
    // isoinfo -f lists every path in the image; the list is sorted so the comparison does not
    // depend on listing order.
    auto files = runTool(ARDELON_ISOINFO, {"-i", iso, "-f"});
    std::sort(files.begin(), files.end());
    return files;
}

std::string extract(const std::string& iso, const std::string& path) {
    std::string text;
    // Joins the lines with "\n", restoring the newline each line lost when it was split.
    for (const auto& l : runTool(ARDELON_ISOINFO, {"-i", iso, "-x", path}))
        text += l + "\n";
    return text;
}

// Image paths in capitals as isoinfo lists them. FUEL.PNG comes from the disc; CAFE.PNG and
// ENG.LSC come from the overlay, and ENG.LSC appears only once because the disc's copy is
// excluded.
const std::vector<std::string> kFixtureImage = {"/CDROM.TOC", "/TPD", "/TPD/X", "/TPD/X/ENG", "/TPD/X/ENG/ENG.LSC",
                                                "/TPD/X/ICONS", "/TPD/X/ICONS/CAFE.PNG", "/TPD/X/ICONS/FUEL.PNG",
                                                "/TPD/X/INFO25.PSC"};

} // namespace

TEST(BurnFlow, ProgressLines) {
    // Gauges run to 1000. 9.86% gives 99, so 98.6 tenths of a percent are rounded, not cut off; a
    // line without a percentage gives no value.
    EXPECT_EQ(isoProgress("  9.86% done, estimate finish Tue Dec 15 07:00:00 2026"), 99);
    EXPECT_EQ(isoProgress("100.00% done"), 1000);
    EXPECT_EQ(isoProgress("Total extents written"), std::nullopt);
    // The conformance warning stays out of the log, while summary lines go in.
    EXPECT_FALSE(isoLogLine("Warning: creating filesystem that does not conform to ISO-9660."));
    EXPECT_TRUE(isoLogLine("Total translation table size: 0"));
    // 0.2% of the burn gives 2, and 99.95% gives 1000.
    EXPECT_EQ(burnProgress(" 2162688/1048576000 ( 0.2%) @0.0x, remaining 53:03 RBU 100.0% UBU   1.2%"), 2);
    EXPECT_EQ(burnProgress("1048576000/1048576000 (99.95%) @3.9x, remaining 0:00"), 1000);
    EXPECT_EQ(burnProgress("builtin_dd: 512000*2KB out @ average 3.9x1352KBps"), std::nullopt);
}

TEST(BurnFlow, VolumeAndDefaultLanguage) {
    // nullopt means nothing changed, here because the volume is already 5. For 8, every CD_5 is
    // replaced, including the one on the Area line.
    EXPECT_EQ(rewriteVolume("Volume: CD_5\nVersion: CD_5x\n", 5), std::nullopt);
    EXPECT_EQ(*rewriteVolume("Volume: CD_5\nArea: CD_5 map\n", 8), "Volume: CD_8\nArea: CD_8 map\n");
    EXPECT_EQ(*rewriteDefaultLanguage("TPD-DEF\t1\nTPD-LSC 1 /ENG/ENG.lsc\n", "2"), "TPD-DEF\t2\nTPD-LSC 1 /ENG/ENG.lsc\n");
    EXPECT_EQ(rewriteDefaultLanguage("TPD-DEF\t2\n", "2"), std::nullopt);
    // A blank between tag and number matches but is not rewritten: the text stays as it was.
    EXPECT_EQ(*rewriteDefaultLanguage("TPD-DEF 1\n", "2"), "TPD-DEF 1\n");
}

TEST(BurnFlow, ExclusionListMatchesDiscFilesWithoutRegardToCase) {
    DiscFixture f;
    // Each path part takes the disc's spelling where one matches; parts not on the disc keep the
    // spelling given.
    EXPECT_EQ(discSpelling(f.dir.file("disc"), "tpd/x/eng/eng.LSC"), "tpd/X/ENG/ENG.lsc");
    EXPECT_EQ(discSpelling(f.dir.file("disc"), "tpd/x/NEW/a.b"), "tpd/x/NEW/a.b"); // not on the disc

    ScriptedPrompter prompter;
    std::string list = f.dir.file("replace.tmp");
    ASSERT_TRUE(prepareImage(f.disc, list, prompter));
    // cdrom.toc and INFO25.PSC were copied into the overlay; every overlay file is listed
    // with the disc's spelling after the disc root as the tools get it.
    std::string root = f.dir.file("disc");
    // One absolute path per line, in the disc's spelling: for example, the overlay's ENG/ENG.LSC
    // is listed as tpd/X/ENG/ENG.lsc.
    EXPECT_EQ(readFileBytes(list), root + "/cdrom.toc\n" + root + "/tpd/X/INFO25.PSC\n" + root +
                                       "/tpd/X/ENG/ENG.lsc\n" + root + "/tpd/X/ICONS/CAFE.png\n");
    EXPECT_EQ(readFileBytes(f.disc.overlay + "/cdrom.toc"), readFileBytes(root + "/cdrom.toc"));

    fs::remove_all(f.disc.overlay);
    // With no overlay left, prepareImage returns false and reports that there is nothing to burn.
    EXPECT_FALSE(prepareImage(f.disc, list, prompter));
    EXPECT_EQ(prompter.texts("information"), std::vector<std::string>{"Nothing to burn!"});
}

TEST(BurnFlow, ArgumentVectors) {
    BurnDisc disc{"/media/disc/", "/opt/ardelon/localsave/V1", "", ""};
    // Volume 8 gives -V CD_8 and 6672 gives -volset CD_6672. "-m *.tmp~" keeps temporaries out,
    // and the disc path loses its trailing slash and comes before the overlay.
    auto args = mkisofsArguments("/opt/ardelon/iso/CD_8.iso", 8, 6672, "/opt/ardelon/replace.tmp", disc);
    std::vector<std::string> want = {"-iso-level", "2", "-allow-multidot", "-l", "-N", "-udf", "-o",
                                     "/opt/ardelon/iso/CD_8.iso", "-p", "GEAR SOFTWARE", "-sysid",
                                     "GEAR CD DVD RECORDING", "-A", "", "-volset", "CD_6672", "-V", "CD_8",
                                     "-m", "*.tmp~", "-exclude-list", "/opt/ardelon/replace.tmp", "/media/disc",
                                     "/opt/ardelon/localsave/V1"};
    EXPECT_EQ(args, want);
    EXPECT_EQ(growisofsArguments("/dev/sr0", "/opt/ardelon/iso/CD_8.iso"),
              (std::vector<std::string>{"-dvd-compat", "-speed=4", "-Z", "/dev/sr0=/opt/ardelon/iso/CD_8.iso"}));
}

TEST(BurnFlow, OpticalDrives) {
    TestDir dev;
    for (const char* n : {"sr1", "sr10", "sr0", "sda", "srx", "sr"})
        writeFileBytes(dev.file(n), "");
    // Only "sr" followed by digits counts as a drive; sda, srx and a bare sr are left out.
    EXPECT_EQ(opticalDrives(dev.path()),
              (std::vector<std::string>{dev.file("sr0"), dev.file("sr1"), dev.file("sr10")}));
}

TEST(BurnFlow, RealImageShowsTheOverlaysFiles) {
    if (std::string(ARDELON_MKISOFS).empty() || std::string(ARDELON_ISOINFO).empty())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    DiscFixture f;
    ScriptedPrompter prompter;
    BurnOptions options;
    options.volume = 8;
    options.defaultLangId = "2";
    options.isoPath = f.dir.file("iso/CD_8.iso");
    options.excludeListPath = f.dir.file("replace.tmp");
    options.workingFolder = f.dir.path();
    options.mkisofs = ARDELON_MKISOFS;
    ASSERT_TRUE(prepareImage(f.disc, options.excludeListPath, prompter));
    TCJDosExecute runner;
    std::vector<std::string> log;
    std::vector<int> gauge;
    BurnResult r = runImageAndBurn(f.disc, options, runner,
                                   {[&](const std::string& l) { log.push_back(l); },
                                    [&](int g) { gauge.push_back(g); }, {}});
    ASSERT_TRUE(r.imageBuilt) << r.imageExit;
    // The last gauge value reports completion, and no log line below may start with "Warning".
    EXPECT_EQ(gauge.back(), 1000);
    for (const auto& l : log)
        EXPECT_NE(l.rfind("Warning", 0), 0u) << l;

    auto files = runTool(ARDELON_ISOINFO, {"-i", options.isoPath, "-f"});
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"/CDROM.TOC", "/TPD", "/TPD/X", "/TPD/X/ENG", "/TPD/X/ENG/ENG.LSC",
                                               "/TPD/X/ICONS", "/TPD/X/ICONS/CAFE.PNG", "/TPD/X/ICONS/FUEL.PNG",
                                               "/TPD/X/INFO25.PSC"}));
    auto extract = [&](const std::string& path) {
        auto lines = runTool(ARDELON_ISOINFO, {"-i", options.isoPath, "-x", path});
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        return text;
    };
    EXPECT_EQ(extract("/TPD/X/ENG/ENG.LSC"), "new language file\n");
    EXPECT_EQ(extract("/TPD/X/ICONS/FUEL.PNG"), "old icon\n");
    // The volume becomes CD_8 and the default language 2 inside the image only.
    EXPECT_EQ(extract("/CDROM.TOC"), "db: RNS510 (EU_2015)\nVolume: CD_8\nVersion: V1\n");
    EXPECT_EQ(extract("/TPD/X/INFO25.PSC").substr(0, 10), "TPD-DEF\t2\n");
    // The disc itself was never written.
    EXPECT_EQ(readFileBytes(f.dir.file("disc/cdrom.toc")), "db: RNS510 (EU_2015)\nVolume: CD_5\nVersion: V1\n");
}

// The exclusion list is read as shell patterns: a disc path with pattern characters must
// still exclude exactly the replaced files.
TEST(BurnFlow, DiscPathWithPatternCharacters) {
    if (!haveImageTools())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    // Each name gets its own fixture with that name as the disc root.
    for (const char* name : {"disc[1]", "disc*?", "disc\\[x]"}) {
        SCOPED_TRACE(name);
        DiscFixture f(name);
        std::string iso = f.dir.file("CD_8.iso");
        BurnResult r = buildImage(f, iso);
        ASSERT_TRUE(r.imageBuilt) << r.imageExit << " " << r.renamed;
        EXPECT_EQ(imageFiles(iso), kFixtureImage);
        EXPECT_EQ(extract(iso, "/TPD/X/ENG/ENG.LSC"), "new language file\n");
    }
}

// An overlay folder spelled otherwise than the disc's is refused before anything is
// written; names the tool still has to rename (two overlay folders differing in case)
// make the image a failure, and it is removed.
TEST(BurnFlow, RenamedFoldersFailTheImage) {
    {
        DiscFixture f;
        // The overlay uses TPD where the disc has tpd; removing the lower-case overlay folder
        // leaves only the mismatched one.
        DiscFixture::put(f.disc.overlay + "/TPD/X/ENG/ENG.lsc", "new\n");
        fs::remove_all(f.disc.overlay + "/tpd");
        ScriptedPrompter prompter;
        try {
            prepareImage(f.disc, f.dir.file("replace.tmp"), prompter);
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), "The overlay folder \"TPD\" is spelled \"tpd\" on the disc; rename it to match.");
        }
        // The refusal comes before the exclusion list or any overlay copy is written.
        EXPECT_FALSE(fs::exists(f.dir.file("replace.tmp")));
        EXPECT_FALSE(fs::exists(f.disc.overlay + "/cdrom.toc"));
    }
    if (!haveImageTools())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    DiscFixture f;
    // NEW and new in the same overlay folder cannot both keep their names in the image.
    DiscFixture::put(f.disc.fullLocalDir + "/NEW/A.TXT", "a\n");
    DiscFixture::put(f.disc.fullLocalDir + "/new/B.TXT", "b\n");
    std::string iso = f.dir.file("CD_8.iso");
    BurnResult r = buildImage(f, iso);
    EXPECT_FALSE(r.imageBuilt);
    EXPECT_EQ(r.imageExit, 0u); // the tool itself calls it a success
    EXPECT_NE(r.renamed.find("/tpd/X/"), std::string::npos) << r.renamed;
    // The image is deleted, so a failed build leaves no file that looks complete.
    EXPECT_FALSE(fs::exists(iso));
    EXPECT_NE(imageFailureText(r).find("renamed"), std::string::npos);
}

// A write killed part-way leaves its temporary file: a stale one is removed, one of a
// running writer is left alone, and neither goes into the image.
TEST(BurnFlow, TemporaryFilesNeverReachTheImage) {
    DiscFixture f;
    // A child that exits at once and is reaped, so its pid belongs to no running process and a
    // temporary named with it counts as stale.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const std::string stale = f.disc.fullLocalDir + "/ENG/ENG.LSC." + std::to_string(gone) + "-0-0badf00d.tmp~";
    // Named with this test's own pid, so its writer counts as still running and the file is kept.
    const std::string running = f.disc.fullLocalDir + "/ICONS/CAFE.png." + std::to_string(getpid()) + "-3-12345678.tmp~";
    DiscFixture::put(stale, "half");
    DiscFixture::put(running, "half");
    removeStaleTemporaries(f.disc.overlay);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    // Written again to check that preparing the image removes the stale file too.
    DiscFixture::put(stale, "half");

    if (!haveImageTools())
        GTEST_SKIP() << "mkisofs (genisoimage) not installed";
    std::string iso = f.dir.file("CD_8.iso");
    BurnResult r = buildImage(f, iso);
    ASSERT_TRUE(r.imageBuilt) << r.imageExit << " " << r.renamed;
    EXPECT_FALSE(fs::exists(stale)); // preparing the image drops it as well
    // Neither temporary reaches the image.
    EXPECT_EQ(imageFiles(iso), kFixtureImage);
}
