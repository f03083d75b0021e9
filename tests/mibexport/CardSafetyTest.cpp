// An SD card is outside input: what a card already holds must not steer the export's
// writes elsewhere, nor stall the export or the check.
#include "ExportSupport.h"
#include "mibexport/PackageVerify.h"

#include <gtest/gtest.h>

#include <algorithm>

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
