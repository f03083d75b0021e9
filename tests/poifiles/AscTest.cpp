#include "PoiTestSupport.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiReaders.h"

#include <gtest/gtest.h>
#include <random>

using namespace ardelon;

namespace {
PoiList readAsc(std::string_view bytes, TextCodec codec = TextCodec(TextEncoding::Utf8)) {
    PoiList list;
    NullProgress progress;
    parseASC(bytes, codec, list, progress);
    return list;
}
} // namespace

TEST(AscField, FieldsOfALine) {
    struct Case {
        const char* line;
        int n;
        const char* field;
    };
    const char* help =
        "14.443444, 50.050892, \"Speed cam, 50kmh\", UK, ,London, a Street, 2118, 005221454787";
    for (Case c : {
             Case{help, 1, "14.443444"},
             Case{help, 2, "50.050892"},
             Case{help, 3, "Speed cam, 50kmh"},
             Case{help, 4, "UK"},
             Case{help, 5, ""},
             Case{help, 6, "London"},
             Case{help, 7, "a Street"},
             Case{help, 8, "2118"},
             Case{help, 9, "005221454787"},
             Case{help, 10, ""},
             Case{"a,b", 3, ""},  // not reached
             Case{"a,b,", 3, ""}, // reached, empty
             Case{"no commas here", 1, "no commas here"},
             Case{"no commas here", 2, ""},
             Case{"\t14.1 ,x", 1, "\t14.1"}, // a tab is not trimmed
             Case{"x, \"a\"\"b\" ", 2, "a\"b"},
             Case{"x,\"a\"\"\"\"b\"", 2, "a\"b"},
             Case{"x, \" ", 2, ""}, // a lone quote, and the rest of the line is quoted
             Case{"x,\"\",y", 2, ""},
             Case{"x,a\"\"b,y", 2, "a\"\"b"}, // quotes are only collapsed inside enclosing ones
             Case{"x,\"  padded  \",y", 2, "padded"},
             Case{"x,\"open, never closed", 2, "\"open, never closed"},
         }) {
        EXPECT_EQ(getAscField(c.n, c.line), c.field) << c.line << " #" << c.n;
    }
}

TEST(AscField, OnePassSplitAgreesWithGetAscField) {
    // The reader cuts all fields in one pass; it must give what getAscField gives, on
    // every mixture of the characters that matter.
    std::mt19937 rng(99);
    const char alphabet[] = {',', '"', ' ', 'a', '\t', ';'};
    std::array<std::string_view, kAscFieldCount> fields;
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        for (int k = static_cast<int>(rng() % 24); k > 0; --k)
            line += alphabet[rng() % sizeof alphabet];
        ascFields(line, fields);
        for (int n = 1; n <= static_cast<int>(kAscFieldCount); ++n)
            ASSERT_EQ(cleanAscField(fields[static_cast<std::size_t>(n - 1)]), getAscField(n, line))
                << "[" << line << "] #" << n;
    }
}

TEST(AscField, Dequote) {
    EXPECT_EQ(dequoteAscField("\""), "");
    EXPECT_EQ(dequoteAscField("\"\""), "");
    EXPECT_EQ(dequoteAscField("\"a\"\"\"b\"\"\""), "a\"b\"");
    EXPECT_EQ(dequoteAscField("a\"\"b"), "a\"\"b");
    EXPECT_EQ(dequoteAscField(""), "");
}

TEST(AscReader, FixtureInTheAnsiCodePage) {
    PoiList list;
    CheckingProgress progress;
    parseASC(fixture("cameras.asc"), TextCodec(TextEncoding::Ansi, "WINDOWS-1252"), list, progress);
    ASSERT_EQ(list.size(), 4u); // four comment or blank lines skipped
    // Progress runs over the file's bytes, to its end.
    EXPECT_EQ(progress.maximum, static_cast<long long>(fixture("cameras.asc").size()));
    EXPECT_EQ(progress.position, progress.maximum);
    EXPECT_FALSE(progress.wentBackwards);

    TPOIStruct help;
    help.Lon = "14.443444";
    help.Lat = "50.050892";
    help.POIName = "Speed cam, 50kmh";
    help.FCountry = "UK";
    help.FCity = "London";
    help.FStreet = "a Street";
    help.FHouseNo = "2118";
    help.FPhone = "005221454787";
    EXPECT_EQ(list[0], help);

    // Eleven fields: the tenth and eleventh are ignored.
    EXPECT_EQ(list[1].POIName, "Caf\xC3\xA9 \"Zur Post\"");
    EXPECT_EQ(list[1].FStreet, "Hauptstra\xC3\x9F"
                               "e");
    EXPECT_EQ(list[1].FPhone, "030 123");
    EXPECT_EQ(list[1].FRegion, "Berlin");

    // Two fields only: a name is made up, everything else empty.
    EXPECT_EQ(list[2].POIName, "N/A");
    EXPECT_EQ(list[2].Lat, "50.2");
    EXPECT_TRUE(list[2].FCountry.empty() && list[2].FPhone.empty());

    EXPECT_EQ(list[3].Lon, "\t15.5");
    EXPECT_EQ(list[3].Lat, "48.25");
    EXPECT_EQ(list[3].POIName, "\""); // """": enclosing quotes go, the inner pair becomes one
    EXPECT_EQ(list[3].FCountry, "a\"b");
}

TEST(AscReader, LineEndsEncodingsAndOddBytes) {
    // CR, LF and CR LF all end lines; no final line break needed.
    EXPECT_EQ(readAsc("1,2,a\r3,4,b\n5,6,c\r\n7,8,d").size(), 4u);
    // A byte-order mark of the chosen encoding is skipped.
    EXPECT_EQ(readAsc("\xEF\xBB\xBF"
                      "1,2,x")[0]
                  .Lon,
              "1");
    std::string utf16 = bytesOf("\xFF\xFE"
                                "1\0,\0"
                                "2\0,\0x\0\xE9\0");
    auto wide = readAsc(utf16, TextCodec(TextEncoding::Utf16LE));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(wide[0].POIName, "x\xC3\xA9");
    // A zero byte is an ordinary character inside a field and trimmed at a field's ends.
    auto zero = readAsc(bytesOf("1,2,a\0b\n\0,\0"));
    ASSERT_EQ(zero.size(), 2u);
    EXPECT_EQ(zero[0].POIName, bytesOf("a\0b"));
    EXPECT_EQ(readAsc("").size(), 0u);
}

TEST(AscWriter, BothShapes) {
    TPOIStruct p;
    p.Lon = "14.1";
    p.Lat = "50.2";
    p.POIName = "Say \"hi\"";
    p.FCountry = "CZ";
    p.FRegion = "R";
    p.FCity = "Praha";
    p.FStreet = "Main";
    p.FHouseNo = "1";
    p.FPhone = "123";
    p.FVillage = "not written";
    PoiList list{p, TPOIStruct{}};
    std::vector<std::string> lines{"kept"};
    appendAscFormat(list, lines);
    appendAscNewFormat(list, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "kept",
                         "14.1, 50.2, \"Say \"hi\"\"",
                         ", , \"\"",
                         "14.1, 50.2, \"Say \"hi\"\", \"CZ\", \"R\", \"Praha\", \"Main\", \"1\", \"123\"",
                         ", , \"\", \"\", \"\", \"\", \"\", \"\", \"\"",
                     }));
    std::vector<std::string> none;
    appendAscFormat({}, none);
    EXPECT_TRUE(none.empty());
}

TEST(AscWriter, ExtendedLinesReadBackThroughTheReader) {
    TPOIStruct p;
    p.Lon = "-3.5";
    p.Lat = ".25";
    p.POIName = cleanAscText("Bar, \"Zum\"\r\nEck");
    p.FCountry = "ES";
    p.FCity = "Madrid, Centro";
    p.FPhone = "+34 1";
    EXPECT_EQ(p.POIName, "Bar, Zum\\r\\nEck");
    auto back = readAsc(ascExtendedLine(p));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], p);
}
