#include "TestDir.h"
#include "common/TextFile.h"
#include "mibexport/Digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ardelon;

namespace {

// Bytes that differ from segment to segment, so a digest of the wrong range shows.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

} // namespace

TEST(Digests, SegmentsAndEdges) {
    struct Case {
        size_t size;
        int blocks;
        int32_t segment;
        size_t digests;
    };
    const Case cases[] = {
        {0, 32, 524288, 0},                  // empty: no digest at all
        {3000, 32, 524288, 1},               // an icon
        {16384, 0, 524288, 1},
        {524288, 32, 524288, 1},             // exactly one segment: one digest, not two
        {3 * 16384, 0, 524288, 1},           // a multiple of the chunk, not of the segment
        {524288 + 2 * 16384, 0, 524288, 2},  // the partial segment is digested after the empty read
        {3 * 1048576, 32, 524288, 6},        // 3 MiB: CheckSum and CheckSum1..5
        {4718591, 32, 524288, 9},            // the largest file that keeps the standard segment
        {4718592, 32, 1048576, 5},
        {10 * 1048576, 32, 2097152, 5},      // 10 MiB: CheckSum and CheckSum1..4
        {10 * 1048576, 0, 524288, 20},       // the fixed segment never grows
    };
    TestDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, blocks " << c.blocks);
        const std::string bytes = pattern(c.size);
        const std::string path = dir.file("f.bin");
        writeFileBytes(path, bytes);
        TDigestInfo info;
        calcDigests(path, c.blocks, info);
        EXPECT_EQ(info.fileSize, static_cast<int32_t>(c.size));
        EXPECT_EQ(info.digestSize, c.segment);
        ASSERT_EQ(info.digests.size(), c.digests);
        for (size_t i = 0; i < c.digests; ++i)
            EXPECT_EQ(info.digests[i], sha1Hex(std::string_view(bytes).substr(i * c.segment, c.segment))) << i;
        EXPECT_EQ(segmentDigests(path, c.segment), info.digests);
    }
}

TEST(Digests, MissingFileGivesMinusOneAndOneEmptyDigest) {
    TestDir dir;
    TDigestInfo info;
    calcDigests(dir.file("nothing"), 32, info);
    EXPECT_EQ(info.fileSize, -1);
    EXPECT_EQ(info.digestSize, 524288);
    EXPECT_EQ(info.digests, std::vector<std::string>{""});
    EXPECT_EQ(firstDigest(dir.file("nothing")), "");
}

TEST(Digests, HashesTxtByteForByte) {
    TestDir dir;
    writeFileBytes(dir.file("000_image.png"), "abc");
    writeFileBytes(dir.file("empty.txt"), "");
    std::vector<std::string> list;
    addHashEntry(dir.file("000_image.png"), "bitmaps/", list);
    addHashEntry(dir.file("empty.txt"), "", list);
    addHashEntry(dir.file("gone.db"), "", list);
    saveLinesCrLf(dir.file("hashes.txt"), list);
    EXPECT_EQ(readFileBytes(dir.file("hashes.txt")),
              "FileName = \"bitmaps/000_image.png\"\r\n"
              "FileSize = \"3\"\r\n"
              "CheckSumSize = \"524288\"\r\n"
              "CheckSum = \"a9993e364706816aba3e25717850c26c9cd0d89d\"\r\n"
              "\r\n"
              "FileName = \"empty.txt\"\r\n"
              "FileSize = \"0\"\r\n"
              "CheckSumSize = \"524288\"\r\n"
              "\r\n"
              "FileName = \"gone.db\"\r\n"
              "FileSize = \"-1\"\r\n"
              "CheckSumSize = \"524288\"\r\n"
              "CheckSum = \"\"\r\n"
              "\r\n");
}

TEST(Digests, SumFileSizesCountsMissingFilesAsZero) {
    TestDir dir;
    writeFileBytes(dir.file("a"), std::string(100, 'a'));
    writeFileBytes(dir.file("b"), std::string(23, 'b'));
    EXPECT_EQ(sumFileSizes({dir.file("a"), dir.file("b"), dir.file("missing")}), 123);
}
