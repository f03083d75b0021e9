// An SD card is outside input: what a card already holds must not steer the export's
// writes elsewhere, nor stall the export or the check.
#include "CliRunner.h"
#include "ExportSupport.h"
#include "mibexport/PackageVerify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(CardSafety, LinksInsideThePackageAreReplacedNeverFollowed) {
    struct Case {
        const char* link; // below the card
        bool toFolder;
        bool mib2h;
    };
    const Case cases[] = {
        {"PersonalPOI/MIB2DE/metainfo2.txt", false, false},
        {"PersonalPOI/MIB2HIGH/PersonalPOI/InfoFile/0/default/Update.txt", false, true},
        {"PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default/poidata.db3", false, false},
        {"PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/bitmaps/000_image.png", false, false},
        {"PersonalPOI/MIB2HIGH", true, true},
        {"PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/bitmaps", true, false},
        {"PersonalPOI", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        ExportEnv env;
        const std::string outside = env.dir.file("outside");
        if (c.toFolder) {
            fs::create_directories(outside);
            writeFileBytes(outside + "/mine.txt", "mine");
        } else {
            writeFileBytes(outside, "mine");
        }
        const std::string link = env.card + c.link;
        fs::create_directories(fs::path(link).parent_path());
        fs::create_symlink(outside, link);

        ASSERT_TRUE(env.exportTo(c.mib2h));
        if (c.toFolder) {
            EXPECT_EQ(namesIn(outside), std::vector<std::string>{"mine.txt"});
            EXPECT_TRUE(readFileBytes(outside + "/mine.txt") == "mine");
        } else {
            EXPECT_TRUE(readFileBytes(outside) == "mine") << "the file the link points to was written";
        }
        for (const auto& e : fs::recursive_directory_iterator(env.card))
            EXPECT_FALSE(e.is_symlink()) << e.path();
        const PackageCheck check = verifyPackage(env.card);
        EXPECT_TRUE(check.ok());
        for (const auto& m : check.mismatches)
            ADD_FAILURE() << m.file << ": " << m.problem;
    }
}

namespace {

struct BoundedRun {
    bool hung = false;
    int code = 0;
    std::string output;
};

// Runs ardelon-cli for at most 30 s; a run still going then is killed and counts as hung.
BoundedRun runBounded(const ExportEnv& env, std::vector<std::string> args) {
    const std::string log = env.dir.file("run.log");
    Cli cli(env.dir.file("cli.INI"), log, std::move(args));
    for (int i = 0; i < 600 && cli.running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    BoundedRun r;
    r.hung = cli.running();
    cli.kill();
    r.code = cli.wait();
    r.output = readFileBytes(log);
    return r;
}

void makeFifo(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path, ec);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

const std::string kHighFolder = "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/";

} // namespace

// A FIFO never has a writer on a card: opening it to read or write would wait forever.
TEST(CardSafety, FifoInThePackageNeverBlocks) {
    const char* const names[] = {
        "PersonalPOI/MIB2DE/metainfo2.txt",
        "PersonalPOI/MIB2HIGH/PersonalPOI/InfoFile/0/default/Update.txt",
        "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/hashes.txt",
        "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/versions.xml",
        "PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default/icon/001_image.png",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ExportEnv env;
        const std::string db = env.db.fileName();
        env.db.close();
        const std::string fifo = env.card + name;

        // Checking a card with a FIFO in place of a package file names the file.
        const std::string card = env.card.substr(0, env.card.size() - 1);
        BoundedRun r = runBounded(env, {"sd", "export", db, card});
        ASSERT_EQ(r.code, 0) << r.output;
        ASSERT_NO_FATAL_FAILURE(makeFifo(fifo));
        r = runBounded(env, {"sd", "verify", card});
        ASSERT_FALSE(r.hung) << "sd verify";
        EXPECT_EQ(r.code, 1) << r.output;
        EXPECT_NE(r.output.find(fifo), std::string::npos) << r.output;

        // An export replaces it with the regular file.
        r = runBounded(env, {"sd", "export", db, card});
        ASSERT_FALSE(r.hung) << "sd export";
        EXPECT_EQ(r.code, 0) << r.output;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
        EXPECT_TRUE(verifyPackage(env.card).ok());
    }
}

// A package folder swapped for a link to its own good copy elsewhere: the check reads
// nothing through the link, so the package does not pass, and it says why.
TEST(CardSafety, CheckNeverFollowsALinkInThePackage) {
    const char* const folders[] = {
        "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default",
        "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0",
        "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/bitmaps",
        "PersonalPOI/MIB2HIGH/PersonalPOI/InfoFile/0/default",
    };
    for (const char* folder : folders) {
        SCOPED_TRACE(folder);
        ExportEnv env;
        ASSERT_TRUE(env.exportTo(false));
        ASSERT_TRUE(verifyPackage(env.card).ok());
        const std::string inside = env.card + folder, outside = env.dir.file("moved");
        fs::rename(inside, outside);
        fs::create_symlink(outside, inside);

        const PackageCheck check = verifyPackage(env.card);
        EXPECT_FALSE(check.ok());
        const bool named = std::any_of(check.mismatches.begin(), check.mismatches.end(), [](const auto& m) {
            return m.problem.find("link") != std::string::npos || m.problem.find("missing") != std::string::npos;
        });
        EXPECT_TRUE(named);
    }
}
