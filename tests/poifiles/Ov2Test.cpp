/*
 * Tests the OV2 reader against binary records built by hand, where each record is a one-byte type
 * and a little-endian 32-bit length that counts those five header bytes. A POI record's body holds
 * two little-endian 32-bit coordinates followed by a zero-terminated name. readOv2 runs parseOV2
 * in windows-1252 and checks on every call that progress never moves backwards or past its
 * maximum. The three tests cover a fixture with mixed record types, headers with broken lengths or
 * types, and files cut off at every possible byte.
 */
#include "PoiTestSupport.h"
#include "poifiles/PoiReaders.h"

#include <gtest/gtest.h>

using namespace ardelon;

namespace {
const TextCodec kAnsi(TextEncoding::Ansi, "WINDOWS-1252");

// Writes the bytes low first through an unsigned cast, so negative values come out in two's
// complement; for example -1 gives four 0xFF bytes.
std::string le32(std::int32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k)
        s[k] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
    return s;
}
std::string header(unsigned char type, std::int32_t length) {
    return std::string(1, static_cast<char>(type)) + le32(length);
}
// The length adds 5 for the header itself. For example, "Good" gives a 13-byte body (4 + 4 + 4 +
// 1), so the header says 18.
std::string poiRecord(std::int32_t lon, std::int32_t lat, const std::string& name, unsigned char type = 2) {
    std::string body = le32(lon) + le32(lat) + name + std::string(1, '\0');
    return header(type, static_cast<std::int32_t>(5 + body.size())) + body;
}

// The optional out-parameter receives a copy of the checker, so a caller can also test that the
// position reached the maximum.
PoiList readOv2(std::string_view bytes, CheckingProgress* progressOut = nullptr) {
    PoiList list;
    CheckingProgress progress;
    parseOV2(bytes, kAnsi, list, progress);
    EXPECT_FALSE(progress.wentBackwards);
    EXPECT_LE(progress.position, progress.maximum);
    if (progressOut)
        *progressOut = progress;
    return list;
}
} // namespace

TEST(Ov2Reader, RecordTypesOfTheFixture) {
    CheckingProgress progress;
    auto list = readOv2(fixture("sample.ov2"), &progress);
    // skipper, POI, deleted record of length 20, type 3 POI with extra texts, POI without name
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].POIName, "Br\xC3\xBC"
                               "cke");
    EXPECT_EQ(list[0].Lon, "14.443440");
    EXPECT_EQ(list[0].Lat, "50.050890");
    EXPECT_EQ(list[1].POIName, "Small");
    // The reader prints coordinates with six decimals and no zero before the point, so -50
    // hundred-thousandths becomes "-.000500".
    EXPECT_EQ(list[1].Lon, "-.000500");
    EXPECT_EQ(list[1].Lat, ".001500");
    EXPECT_EQ(list[2].POIName, "N/A");
    EXPECT_EQ(list[2].Lon, ".000000");
    EXPECT_EQ(list[2].Lat, "-25.000000");
    EXPECT_EQ(progress.position, progress.maximum);
}

TEST(Ov2Reader, DamagedFilesGiveWhatCanBeMadeOut) {
    const std::string good = poiRecord(100000, 200000, "Good");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    // Each case puts a damaged header before a valid record. The expected names show whether the
    // reader steps past the damage and still finds "Good", or stops with nothing.
    std::vector<Case> cases = {
        {"type 0 with length 0 steps over its header only", header(0, 0) + good, {"Good"}},
        {"type 0 with a negative length", header(0, -100) + good, {"Good"}},
        {"type 0 longer than the file", header(0, 1000) + good, {}},
        {"type 2 too short for coordinates", header(2, 12) + std::string(7, 'x') + good, {"Good"}},
        {"type 3 with length 5", header(3, 5) + good, {"Good"}},
        {"type 2 with a negative length", header(2, -1) + good, {"Good"}},
        {"unknown type: its header only", header(9, 1000) + good, {"Good"}},
        {"trailing bytes shorter than a header", good + "\x02\x01", {"Good"}},
        {"huge length: name runs to the end", header(2, 0x7FFFFFFF) + le32(0) + le32(0) + "Cut", {"Cut"}},
        {"name without terminating zero", header(2, 16) + le32(0) + le32(0) + "Abc", {"Abc"}},
        {"skipper cut short", header(1, 21) + "1234", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = readOv2(c.bytes);
        std::vector<std::string> names;
        for (const auto& p : list)
            names.push_back(p.POIName);
        EXPECT_EQ(names, c.names);
    }
}

TEST(Ov2Reader, EveryTruncationOfAFileReadsSafely) {
    // A record cut by the end of the file still counts, its missing bytes read as zero.
    const std::string file = fixture("sample.ov2");
    // Every prefix length is read, from empty to the whole file, and only the progress checks
    // inside readOv2 apply to each of them.
    for (std::size_t n = 0; n <= file.size(); ++n)
        readOv2(std::string_view(file).substr(0, n));
    // Ten bytes are the 5-byte header, the full 4-byte longitude, and one byte of the latitude.
    auto cut = readOv2(poiRecord(123456, -654321, "Name").substr(0, 10)); // latitude half there
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].Lon, "1.234560");
    EXPECT_EQ(cut[0].Lat, ".000150"); // only the low byte (0x0F) of -654321 is present
    EXPECT_EQ(cut[0].POIName, "N/A");
}
