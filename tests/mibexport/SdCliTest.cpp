/*
 * Runs the command-line tool through cli() and checks exit codes and messages. The exit codes are
 * 0 for success, 1 for failure and 3 for a question refused without --yes. One card folder is
 * carried through a sequence of steps, in this order: a mib2-media export and its verification,
 * plain and JSON, then a corrupted icon. Next come RNS 510 exports, which need --yes and never
 * overwrite, then a MIB2 High export refused over that copy. The second test checks the messages
 * for a missing folder and for having no drives.
 */
#include "CliRunner.h"
#include "ExportSupport.h"
#include "mibexport/RemovableDrives.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(SdCli, ExportVerifyAndRefusals) {
    ExportEnv env;
    const std::string db = env.db.fileName();
    // The database is closed before the CLI processes work on its file.
    env.db.close();
    const std::string card = env.dir.file("card");

    CliResult r = cli(env.dir, {"sd", "export", db, card, "--unit", "mib2-media"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Successfully exported to disk"), std::string::npos);

    r = cli(env.dir, {"sd", "verify", card});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    r = cli(env.dir, {"sd", "verify", card, "--json"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("\"ok\": true"), std::string::npos) << r.out;

    const std::string icon = card + "/PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/bitmaps/000_image.png";
    std::string bytes = ardelon::readFileBytes(icon);
    // Flipping one bit keeps the file size, so only the checksum can catch the change.
    bytes.back() ^= 0x20;
    ardelon::writeFileBytes(icon, bytes);
    r = cli(env.dir, {"sd", "verify", card});
    EXPECT_EQ(r.code, 1);
    // rfind at position 0 is a starts-with test: the report line must begin with the icon path.
    EXPECT_EQ(r.out.rfind(icon + ": ", 0), 0u) << r.out;
    // Exactly one output line is expected, so only the altered file is reported.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;

    // RNS 510: the question needs --yes; an existing copy is never replaced.
    r = cli(env.dir, {"sd", "export", db, card, "--unit", "rns510"});
    EXPECT_EQ(r.code, 3); // refused without --yes
    EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
    r = cli(env.dir, {"--yes", "sd", "export", db, card, "--unit", "rns510"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(card + "/PersonalPOI/PersonalPOI_test.db3"));
    r = cli(env.dir, {"--yes", "sd", "export", db, card, "--unit", "rns510"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;

    // MIB2 High over the RNS 510 copy: refused without --yes, nothing deleted.
    r = cli(env.dir, {"sd", "export", db, card, "--unit", "mib2-pro"});
    EXPECT_EQ(r.code, 3); // refused without --yes
    EXPECT_NE(r.err.find("PersonalPOI_test.db3"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(card + "/PersonalPOI/PersonalPOI_test.db3"));

    r = cli(env.dir, {"sd", "export", db, env.dir.file("no-such-card"), "--unit", "mib2-pro"});
    EXPECT_EQ(r.code, 1);
    // Only the exit code is checked, since the listed drives depend on the machine.
    r = cli(env.dir, {"sd", "drives"});
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST(SdCli, MissingFolderAndNoDrivesSayWhatIsThere) {
    TestDir dir;
    const std::string missing = dir.file("no-such-card");
    CliResult r = cli(dir, {"sd", "verify", missing});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    // The error is a single line that names the missing path.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    // The rest of the test relies on no real removable drive being present, because one would show
    // up in the output.
    if (!ardelon::removableVolumes().empty())
        GTEST_SKIP() << "this machine has a removable drive mounted";
    r = cli(dir, {"sd", "drives"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "No removable drive is mounted.\n");
    r = cli(dir, {"sd", "drives", "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
}
