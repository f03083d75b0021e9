/*
 * Checks the coordinate codec with worked numbers. A latitude and longitude are encoded into one
 * 64-bit code, the code is split into two 32-bit values, and the code is decoded back, for offsets
 * 180 and 0, for rounding ties and for inputs out of range. A last test checks how the POI version
 * text alone chooses the version flags, the query kind and the SQL text.
 */
#include "db3/Coordinate.h"
#include "db3/Db3Sql.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace ardelon;

// For each row, encode must give stored, whose bit pattern is hex. The split must give a and b,
// and decoding must return decLat and decLon exactly, since EXPECT_EQ is used and no tolerance.
TEST(Coordinate, WorkedValuesWithOffsets180) {
    struct Case {
        double lat, lon;
        uint32_t a, b;
        uint64_t hex;
        int64_t stored;
        double decLat, decLon;
    };
    const Case cases[] = {
        {0, 0, 2147483520u, 2147483520u, 0x3FFFFFFFFFFFC000ull, 4611686018427371520ll, 0, 0},
        {48.1, 11.5, 2721338838u, 2284683856u, 0xC8480E716226B328ull, -4014943187660000472ll, 48.09999996647238,
         11.5},
        {-33.8688, 151.2093, 1743413021u, 3951480630u, 0x7C6FE89C72FF07B6ull, 8966641141759805366ll,
         -33.868799989673505, 151.20929999034405},
        {40.7128, -74.006, 2633206115u, 1264557601u, 0x92E5BB5FC1D62C0Bull, -7861671554557006837ll,
         40.712800021860005, -74.00600001810491},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + "," + std::to_string(c.lon));
        const int64_t code = encodeCoordinate(c.lat, c.lon, 180, 180);
        EXPECT_EQ(code, c.stored);
        EXPECT_EQ(static_cast<uint64_t>(code), c.hex);
        uint32_t a = 0, b = 0;
        splitCoordinate(code, a, b);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        const LatLon p = decodeCoordinate(c.stored, 180, 180);
        // Decoding returns the grid value rather than the input: 48.1 returns as
        // 48.09999996647238.
        EXPECT_EQ(p.lat, c.decLat);
        EXPECT_EQ(p.lon, c.decLon);
    }
}

TEST(Coordinate, OffsetsZeroClearSignBitOfLatitudeOnly) {
    const int64_t code = encodeCoordinate(-33.8688, 151.2093, 0, 0);
    // The same value the CLI prints for "--offsets 0" at this position.
    EXPECT_EQ(code, 4354955123332466614ll);
    EXPECT_EQ(static_cast<uint64_t>(code), 0x3C6FE89C72FFC7B6ull);
    uint32_t a = 0, b = 0;
    splitCoordinate(code, a, b);
    EXPECT_EQ(a, 3890896797u & 0x7FFFFFFFu); // bit 31 of A is bit 63 of the code, cleared
    EXPECT_EQ(b, 1803997110u);

    // A negative longitude keeps its top bit (bit 62); the code is never negative.
    const int64_t west = encodeCoordinate(10.0, -20.0, 0, 0);
    EXPECT_GE(west, 0);
    EXPECT_NE(static_cast<uint64_t>(west) & (1ull << 62), 0u);
    EXPECT_GE(encodeCoordinate(-10.0, -20.0, 0, 0), 0);
}

TEST(Coordinate, RoundsTiesToEvenAndWrapsOutOfRangeProducts) {
    // K x 1/64 = 186413.5 and K x 3/64 = 559240.5 exactly (K = 2^5 x 372827): ties.
    uint32_t a = 0, b = 0;
    // With offset 180, -180 + 1/64 is 1/64 degree from the start of the range. Its product of
    // 186413.5 rounds to the even 186414, while 559240.5 rounds to the even 559240.
    splitCoordinate(encodeCoordinate(-180 + 1.0 / 64, -180 + 3.0 / 64, 180, 180), a, b);
    EXPECT_EQ(a, 186414u);
    EXPECT_EQ(b, 559240u);

    // Below -180 the product is negative: its 32-bit two's complement is used.
    splitCoordinate(encodeCoordinate(-200, 0, 180, 180), a, b);
    // -200 + 180 = -20, and -20 × 11930464 = -238609280; adding 2^32 gives 4056358016.
    EXPECT_EQ(a, static_cast<uint32_t>(-238609280ll + 4294967296ll));
    // Far outside any range still keeps the low 32 bits, no undefined conversion.
    splitCoordinate(encodeCoordinate(1e15, 0, 180, 180), a, b);
    // (1e15 + 180) × 11930464 reduced modulo 2^32 in long double gives the low 32 bits that a must
    // hold.
    const long double big = std::fmod(11930464.0L * (1e15L + 180), 4294967296.0L);
    EXPECT_EQ(a, static_cast<uint32_t>(big));
}

TEST(Coordinate, NorthernPositionsAreNegativeAndSurviveTheTextColumn) {
    // Called without offsets, so the defaults apply, as they do in the loop below.
    EXPECT_GT(encodeCoordinate(0, 10), 0); // latitude 0 itself stays positive
    for (double lat : {0.0001, 1.5, 48.137154, 89.9}) {
        for (double lon : {-179.5, -0.0001, 0.0, 11.575382, 179.99}) {
            const int64_t code = encodeCoordinate(lat, lon);
            // With the default offsets, every latitude above zero gives a negative code.
            EXPECT_LT(code, 0) << lat;
            // The POI list reads it back through "cast (Coordinate as int64)" text.
            const std::string text = std::to_string(code);
            int64_t back = 0;
            // from_chars reads the decimal text back into an int64_t, as the text column is read.
            std::from_chars(text.data(), text.data() + text.size(), back);
            const LatLon p = decodeCoordinate(back);
            // The allowed error is one grid step, 1/11930464 degree.
            EXPECT_NEAR(p.lat, lat, 1.0 / 11930464);
            EXPECT_NEAR(p.lon, lon, 1.0 / 11930464);
        }
    }
}

TEST(PoiVersion, SwitchDecidesByTheTextAlone) {
    struct Case {
        const char* text;
        bool is105;
        int major;
        PoiQueryKind kind;
    };
    // Only the exact text "1.05" selects the 1.05 query: a trailing zero or a space does not. The
    // major version is taken from the leading digits, and text that does not start with digits, or
    // "3a.0", gives 1. Major 3 or higher chooses PoiV3, so "12.1" does too, while "2.0" stays Poi.
    const Case cases[] = {
        {"1.05", true, 1, PoiQueryKind::Poi1_5},   {"1.050", false, 1, PoiQueryKind::Poi},
        {"1.05 ", false, 1, PoiQueryKind::Poi},    {" 1.05", false, 1, PoiQueryKind::Poi},
        {"2.0", false, 2, PoiQueryKind::Poi},      {"3.00", false, 3, PoiQueryKind::PoiV3},
        {"3", false, 3, PoiQueryKind::PoiV3},      {"12.1", false, 12, PoiQueryKind::PoiV3},
        {"v3.0", false, 1, PoiQueryKind::Poi},     {"", false, 1, PoiQueryKind::Poi},
        {"abc", false, 1, PoiQueryKind::Poi},      {"3a.0", false, 1, PoiQueryKind::Poi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(isPoiVersion105(c.text), c.is105);
        EXPECT_EQ(poiMajorVersion(c.text), c.major);
        EXPECT_EQ(poiQueryKind(c.text), c.kind);
    }
    // The list queries end with the search marker; v3 details read the POI row's name.
    for (auto kind : {PoiQueryKind::Poi, PoiQueryKind::Poi1_5, PoiQueryKind::PoiV3})
        EXPECT_EQ(poiListQueryLines(kind).back(), "/*bsearchline*/");
    // The v3 detail query reads the name from the POI row (PBA.Name); version 2.0 reads it from a
    // string row (S_N.Value).
    EXPECT_NE(poiDetailQuery("3.0").find("PBA.Name Name"), std::string::npos);
    EXPECT_NE(poiDetailQuery("2.0").find("S_N.Value Name"), std::string::npos);
}
