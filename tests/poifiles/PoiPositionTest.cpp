/*
 * Tests how coordinate text becomes a position. parsePoiDegrees accepts plain decimal numbers with
 * an optional sign, surrounding spaces and an exponent, and rejects everything else. poiPosition
 * gives a position only when both coordinates parse and lie within ±90 latitude and ±180
 * longitude, bounds included. Each reader keeps an off-earth point as a record with its text
 * unchanged, and countWithoutPosition counts such records. A randomized test checks that short
 * decimals give exactly the same bits as std::from_chars.
 */
#include "PoiTestSupport.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

using namespace ardelon;

// Spaces around the number are trimmed but a tab is not. A value that overflows a double, such as
// "1e999", is rejected like malformed text, while a trailing point as in "5." is accepted.
TEST(PoiPosition, CoordinateTexts) {
    struct Case {
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {{"14.443444", 14.443444},
                          {" -50.25 ", -50.25},
                          {"+5", 5.0},
                          {".5", 0.5},
                          {"1e1", 10.0},
                          {"-1.5E-1", -0.15},
                          {"5.", 5.0},
                          {"", std::nullopt},
                          {"abc", std::nullopt},
                          {"1,5", std::nullopt},
                          {"inf", std::nullopt},
                          {"nan", std::nullopt},
                          {"0x10", std::nullopt},
                          {"1e999", std::nullopt},
                          {"--1", std::nullopt},
                          {"1e", std::nullopt},
                          {"\t14.1", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(parsePoiDegrees(c.text), c.value);
    }
}

TEST(PoiPosition, OnlyPointsOnTheEarthHaveAPosition) {
    struct Case {
        const char* lat;
        const char* lon;
        bool placed;
    };
    // The bounds are inclusive: ±90 and ±180 are placed, and anything past them, even by 1e-7, is
    // not.
    const Case cases[] = {
        {"91", "10", false},         {"-91", "10", false},       {"50", "181", false},
        {"50", "-181", false},       {"1e308", "1e308", false},  {"nan", "10", false},
        {"50", "NaN", false},        {"inf", "10", false},       {"50", "-infinity", false},
        {"90.0000001", "0", false},  {"0", "-180.000001", false}, {"2900.000000", "-16140.000000", false},
        {"abc", "10", false},        {"", "", false},
        {"-90", "-180", true},       {"90", "180", true},        {"-90", "180", true},
        {"90.0", "-180.0", true},    {"0", "0", true},           {"48.1", "11.5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lat) + " / " + c.lon);
        TPOIStruct p;
        p.Lat = c.lat;
        p.Lon = c.lon;
        const auto at = poiPosition(p);
        EXPECT_EQ(at.has_value(), c.placed);
        if (at) {
            // The stored values must equal exactly what parsePoiDegrees gives for each text, with
            // no rounding in between.
            EXPECT_EQ(at->lat, *parsePoiDegrees(c.lat));
            EXPECT_EQ(at->lon, *parsePoiDegrees(c.lon));
        }
    }
}

// Each reader passes a point off the earth through as it stands; it is the one record of
// the file that has no position, whatever the format.
TEST(PoiPosition, EveryReaderDeliversOffTheEarthPointsAsRecordsWithoutPosition) {
    auto le32 = [](std::int32_t v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k)
            s[k] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xFF);
        return s;
    };
    // Builds a type-2 OV2 record, with 5 added to the length for the header, as in the OV2 tests.
    auto ov2Poi = [&](std::int32_t lon, std::int32_t lat, const std::string& name) {
        const std::string body = le32(lon) + le32(lat) + name + std::string(1, '\0');
        return std::string(1, '\x02') + le32(static_cast<std::int32_t>(5 + body.size())) + body;
    };
    struct Case {
        PoiFileKind kind;
        std::string bytes;
    };
    // Every case holds one placeable record followed by one off-earth record. In the OV2 case, the
    // raw integers divided by 100000 give -16140 and 2900 degrees.
    const Case cases[] = {
        {PoiFileKind::Asc, "14.4, 50.1, \"Good\"\r\n1e308, 1e308, \"Far away\"\r\n"},
        {PoiFileKind::Gpx, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">"
                           "<wpt lat=\"50.1\" lon=\"14.4\"><name>Good</name></wpt>"
                           "<wpt lat=\"91\" lon=\"14.4\"><name>North of the pole</name></wpt></gpx>"},
        {PoiFileKind::Kml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>"
                           "<Placemark><name>Good</name><Point><coordinates>14.4,50.1,0</coordinates></Point>"
                           "</Placemark><Placemark><name>East of the date line</name><Point>"
                           "<coordinates>181,50.1,0</coordinates></Point></Placemark></Document></kml>"},
        // What random bytes named .ov2 gave: a record at -16140 / 2900 degrees.
        {PoiFileKind::Ov2, ov2Poi(1440000, 5010000, "Good") + ov2Poi(-1614000000, 290000000, "Noise")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(poiFileKindName(c.kind));
        PoiList list;
        CheckingProgress progress;
        // A default PoiFileEncodings is used; all the texts here are plain ASCII.
        readPoiData(c.kind, c.bytes, PoiFileEncodings{}, list, progress);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_TRUE(poiPosition(list[0]).has_value());
        EXPECT_FALSE(poiPosition(list[1]).has_value()) << list[1].Lat << " / " << list[1].Lon;
        // Only the second record counts, so a record that is kept without a position still shows
        // up in this count.
        EXPECT_EQ(countWithoutPosition(list), 1u);
    }
}

// The quick path for short decimals must give exactly the double the full parser gives.
TEST(PoiPosition, QuickDecimalsMatchTheFullParser) {
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200'000; ++i) {
        std::string text;
        // Each text has 0 to 4 digits before an optional point and 0 to 16 digits after it, so
        // some texts are empty or a lone point.
        const int before = static_cast<int>(rng() % 5), after = static_cast<int>(rng() % 17);
        for (int k = 0; k < before; ++k)
            text += static_cast<char>('0' + rng() % 10);
        if (after > 0 || rng() % 2)
            text += '.';
        for (int k = 0; k < after; ++k)
            text += static_cast<char>('0' + rng() % 10);
        double expected = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        const std::optional<double> got = parsePoiDegrees(text);
        // When from_chars fails or stops before the end, the text is not a plain decimal, and
        // parsePoiDegrees must reject it too.
        if (ec != std::errc() || end != text.data() + text.size()) {
            EXPECT_FALSE(got) << text;
            continue;
        }
        ASSERT_TRUE(got) << text;
        // memcmp compares the bit patterns, so a result that differs only in its last bit, or in
        // the sign of zero, fails here.
        EXPECT_EQ(std::memcmp(&*got, &expected, sizeof expected), 0) << text;
        // A leading minus must give exactly the negated value.
        EXPECT_EQ(*parsePoiDegrees("-" + text), -expected) << text;
    }
}
