/*
 * Tests for the package readers and checkers. parseHashesTxt and parseMetainfo must take any bytes
 * and report bad lines as valid UTF-8. verifyPackage is checked on an empty folder, on a card with
 * a one-byte segment size, and on each layout's rule for the folder size. removableVolumes is fed
 * a fake sysfs tree and mount table, so the result does not depend on the machine.
 */
#include "ExportSupport.h"
#include "TestDir.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "mibexport/Digest.h"
#include "mibexport/Metainfo.h"
#include "mibexport/PackageLayout.h"
#include "mibexport/PackageVerify.h"
#include "mibexport/RemovableDrives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/resource.h>

using namespace ardelon;
namespace fs = std::filesystem;

TEST(PackageParsers, HashesTxtEntriesAndProblems) {
    const ParsedHashes h = parseHashesTxt("FileName = \"icon/000_image.png\"\r\n"
                                          "FileSize = \"3\"\r\n"
                                          "CheckSumSize = \"524288\"\r\n"
                                          "CheckSum = \"aa\"\r\n"
                                          "CheckSum1 = \"bb\"\r\n"
                                          "\r\n"
                                          "FileName = \"x\"\n"
                                          "FileSize = \"many\"\n"
                                          "garbage\n");
    ASSERT_EQ(h.entries.size(), 2u);
    EXPECT_EQ(h.entries[0].fileName, "icon/000_image.png");
    EXPECT_EQ(h.entries[0].fileSize, 3);
    EXPECT_EQ(h.entries[0].checkSumSize, 524288);
    EXPECT_EQ(h.entries[0].checkSums.at(1), "bb");
    EXPECT_EQ(h.entries[1].line, 7);
    EXPECT_FALSE(h.entries[1].fileSize);
    EXPECT_EQ(h.problems.size(), 2u);
}

// A fixed seed makes the 2000 random inputs repeatable. The only requirement is that neither
// parser crashes or throws.
TEST(PackageParsers, AcceptAnyBytes) {
    std::mt19937 rng(7);
    const std::string alphabet = "=\"[]\\\r\n \tCheckSum12FileNameSizeMetafilecommon;#\x00\xFF";
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        const int n = static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        parseHashesTxt(s);
        parseMetainfo(s);
    }
    // This input has an overflowing checksum index, a negative one and an empty FileName. The
    // explicit length of 55 ends the text before the final pair of quotes.
    parseHashesTxt(std::string("CheckSum99999999999999999999 = \"\"\nFileName=\nCheckSum-1=\"\"", 55));
    // A value with no closing quote still yields a present, non-empty checksum.
    EXPECT_FALSE(parseMetainfo("[common]\nMetafileChecksum = \"x\"").metafileChecksum->empty());
}

TEST(PackageParsers, ProblemsQuoteTheLineShortAsValidText) {
    const std::string x59(59, 'x');
    struct Case {
        std::string line;
        std::string quoted;
    };
    // In the first case the quote keeps 59 x, the two-byte ä and 20 y, 80 characters in all, and
    // then ends with an ellipsis, so no character is cut in half. In the second case an invalid
    // byte becomes the replacement character and a tab becomes a space.
    const Case cases[] = {
        // The old 60-byte cut ended inside the "ä".
        {x59 + "\xC3\xA4" + std::string(40, 'y'), x59 + "\xC3\xA4" + std::string(20, 'y') + "\xE2\x80\xA6"},
        // A byte that is no text and a tab in a line of a card of any origin.
        {"a\xFF\tb", "a\xEF\xBF\xBD b"},
    };
    for (const Case& c : cases) {
        const ParsedHashes h = parseHashesTxt(c.line + "\r\n");
        ASSERT_EQ(h.problems.size(), 1u);
        EXPECT_EQ(h.problems[0], "line 1 is no entry: " + c.quoted);
        EXPECT_TRUE(isValidUtf8(h.problems[0]));
    }
}

// An empty folder has no package, and this is expected as one mismatch.
TEST(PackageVerify, FolderWithoutPackage) {
    TestDir dir;
    const PackageCheck c = verifyPackage(dir.path());
    EXPECT_FALSE(c.ok());
    ASSERT_EQ(c.mismatches.size(), 1u);
}

namespace {

// ru_maxrss is the peak resident size, which Linux reports in kilobytes. Because a peak never
// falls, the difference measured around a call is that call's growth.
long peakKilobytes() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

// A segment size from the card decides how many digests a file has: one byte gives one
// per byte. Holding them all took a gigabyte for an 11 MB file.
TEST(PackageVerify, TinySegmentSizeKeepsMemoryFlat) {
    ExportEnv env;
    ASSERT_TRUE(env.exportTo(false));
    const std::string folder = env.card + "PersonalPOI/" + package::kHighPackage + "/";
    const std::string big = folder + "big.bin";
    // 3 << 20 is 3,145,728 bytes, which matches FileSize. With a segment size of 1 this means over
    // three million segments but only two listed digests. The check must name big.bin while
    // growing by less than 64 MB (64*1024 KB).
    writeFileBytes(big, std::string(3 << 20, 'x'));
    const std::string hashes = folder + package::kHashes;
    writeFileBytes(hashes, readFileBytes(hashes) + "FileName = \"big.bin\"\r\nFileSize = \"3145728\"\r\n"
                                                   "CheckSumSize = \"1\"\r\nCheckSum = \"" +
                               sha1Hex("x") + "\"\r\nCheckSum1 = \"" + sha1Hex("x") + "\"\r\n\r\n");

    const long before = peakKilobytes();
    const PackageCheck check = verifyPackage(env.card);
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);
    bool named = false;
    for (const auto& m : check.mismatches)
        named = named || m.file == big;
    EXPECT_TRUE(named);
}

// Each metadata file counts the package folder its own way: MIB2DE with hashes.txt,
// MIB2HIGH and MIB2TSD without. The other layout's size is wrong, not a second choice.
TEST(PackageVerify, FolderSizeFollowsEachLayoutsOwnRule) {
    struct Case {
        const char* meta; // below the card
        const char* folder;
        bool mib2h;
        bool withHashes; // the size put in: what the *other* rule gives
    };
    // MIB2DE counts hashes.txt in the folder size and the other layouts do not. Each case writes
    // the size from the other rule.
    const Case cases[] = {
        {"PersonalPOI/MIB2DE/metainfo2.txt", "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default", false, false},
        {"PersonalPOI/MIB2HIGH/metainfo2.txt", "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default", false, true},
        {"PersonalPOI/MIB2TSD/metainfo2.txt", "PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default", false, true},
        {"metainfo2.txt", "PersonalPOI/Package/0/default", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta);
        ExportEnv env;
        ASSERT_TRUE(env.exportTo(c.mib2h));
        const std::string meta = env.card + c.meta;
        const std::string folder = env.card + c.folder;
        // with sums every file below the folder, and without subtracts hashes.txt from it.
        const long long with = sumFileSizes(listFilesRecursive(folder));
        const long long without = with - static_cast<long long>(fs::file_size(folder + "/hashes.txt"));

        // The file sealed again with its own checksum, as a writer that got only the size
        // wrong would leave it.
        const ParsedMetainfo parsed = parseMetainfo(readFileBytes(meta));
        MetainfoValues v;
        // The Dir and File sections, found by their name endings, are rebuilt from what the export
        // wrote, so only the size will differ.
        for (const auto& s : parsed.sections) {
            if (s.name.size() > 4 && s.name.substr(s.name.size() - 4) == "\\Dir") {
                v.dirSection = s.name;
                v.dirCheckSum = s.value("CheckSum").value_or("");
            } else if (s.name.size() > 5 && s.name.substr(s.name.size() - 5) == "\\File") {
                v.fileSection = s.name;
                v.fileSize = std::stoi(s.value("FileSize").value_or("0"));
                v.fileCheckSum = s.value("CheckSum").value_or("");
            }
        }
        // The TSD metadata uses the key without the trailing space.
        v.checksumKey = std::string(c.meta).find("TSD") != std::string::npos ? "MetafileChecksum" : "MetafileChecksum ";
        // The untouched export must verify clean, so the single mismatch below comes from the
        // size.
        ASSERT_TRUE(verifyPackage(env.card).ok());
        v.dirSize = static_cast<int32_t>(c.withHashes ? with : without);
        // updateMetainfo also reseals the metafile checksum, so the checksum still matches.
        updateMetainfo(meta, v);

        const PackageCheck check = verifyPackage(env.card);
        ASSERT_EQ(check.mismatches.size(), 1u);
        // lexically_normal lets the paths match even if they differ in separators or dot segments.
        EXPECT_EQ(fs::path(check.mismatches[0].file).lexically_normal(), fs::path(folder).lexically_normal());
        EXPECT_NE(check.mismatches[0].problem.find("the metadata says"), std::string::npos)
            << check.mismatches[0].problem;
    }
}

// Each fake device has a partition directory under devices/<bus>/block/<disk>, a removable file at
// the disk level, and a class/block symlink to the partition. In the mount table, \040 stands for
// a space. The ATA disk with flag 0 is expected to be left out; USB, MMC and the flagged disk are
// kept in table order. The proc line and the broken line produce no entry.
TEST(RemovableDrives, FlagOrBusDecides) {
    TestDir dir;
    const fs::path sys = dir.file("sys");
    auto device = [&](const std::string& disk, const std::string& part, const std::string& bus, const char* flag) {
        const fs::path real = sys / "devices" / bus / "block" / disk / part;
        fs::create_directories(real);
        writeFileBytes((real.parent_path() / "removable").string(), flag);
        fs::create_directories(sys / "class" / "block");
        fs::create_symlink(real, sys / "class" / "block" / part);
    };
    device("sda", "sda1", "pci0000:00/ata1", "0\n");        // the system disk
    device("sdb", "sdb1", "pci0000:00/usb1/1-1", "0\n");    // a card reader on USB
    device("mmcblk0", "mmcblk0p1", "platform/mmc0", "0\n"); // a built-in slot
    device("sdc", "sdc1", "pci0000:00/ata2", "1\n");        // removable flag
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/u/CARD\\040ONE rw,nosuid shared:2 - vfat /dev/sdb1 rw\n"
        "41 22 179:1 / /media/u/MMC rw - exfat /dev/mmcblk0p1 rw\n"
        "42 22 8:33 / /mnt/flag rw - vfat /dev/sdc1 rw\n"
        "43 22 0:5 / /proc rw - proc proc rw\n"
        "broken line\n";
    const auto vols = removableVolumes(table, sys.string());
    ASSERT_EQ(vols.size(), 3u);
    EXPECT_EQ(vols[0].mountPoint, "/media/u/CARD ONE");
    EXPECT_EQ(vols[0].device, "/dev/sdb1");
    EXPECT_EQ(vols[0].fsType, "vfat");
    EXPECT_EQ(vols[1].mountPoint, "/media/u/MMC");
    EXPECT_EQ(vols[2].mountPoint, "/mnt/flag");
}
