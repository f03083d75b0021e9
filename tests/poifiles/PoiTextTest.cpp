#include "PoiTestSupport.h"
#include "common/Regex.h"
#include "poifiles/PoiText.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::poitext;

// The hand-written scanners stand for regular expressions; they must agree with PCRE
// (with the program's options) on every case, including the awkward ones.
TEST(PoiText, ScannersAgreeWithTheirRegularExpressions) {
    const char* subjects[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<gpx/>",
        "<?xml version=\"1.0\" encoding=\"uTf-8\"?>",
        "<?xml version=\"1.0\" encoding='UTF-8'?>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"\n?>",
        "<?xml version=\"1.0\"\r encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\"\xC2\x85 encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\"\xE2\x80\xA8 encoding=\"UTF-8\"?>",
        "<?xml?>encoding=\"UTF-8\"",
        "encoding=\"UTF-8\" <?xml ?>",
        "<?xmlencoding=\"UTF-8\"?>",
        "<?xml encoding=\"UTF-8\"?",
        "<?xml a?> encoding=\"UTF-8\" b?>",
        "<gpx>\n<?xml encoding=\"utf-8\"?>\n</gpx>",
        "<?xml encoding=\"latin1\"?> <?xml encoding=\"UTF-8\"?>",
        "<?xml encoding=\"UTF-8\" encoding=\"UTF-8\"?>",
        "<?xml encoding=\"UTF-8\"",
        "<b>Shop</b> Open",
        "<b>Shop</b>  \t\r\n Open <br/>",
        "a <i>b</i>, <br>\n<br>, , \r\nc, , ",
        "no tags at all, , ",
        "<<a>> x <unclosed",
        "x > y < z",
        "<>",
        ", , \n, \r\n, , x, \xC2\x85, , ",
        "tail, ,",
        "caf\xC3\xA9 <p>\xE2\x80\xA8</p>, ",
    };
    RegexMatcher re;
    for (const char* s : subjects) {
        SCOPED_TRACE(s);
        EXPECT_EQ(declaresUtf8(s), re.match("<\\?xml.*encoding=\"[Uu][Tt][Ff]-8\".*\\?>", s));
        EXPECT_EQ(replaceMarkupTags(s), re.replaceAll("<[^>]*>\\s*", s, ", "));
        EXPECT_EQ(removeTrailingCommaRuns(s), re.replaceAll("(, )*$", s, ""));
    }
}

TEST(PoiText, ScannersStayLinearOnHostileText) {
    // Patterns that make a backtracking matcher quadratic: many "<" without ">", many
    // declarations without an end, long runs of ", " that do not end a line.
    std::string lt(2'000'000, '<');
    std::string decl;
    for (int i = 0; i < 100'000; ++i)
        decl += "<?xml encoding=\"UTF-8\" ";
    std::string commas;
    for (int i = 0; i < 1'000'000; ++i)
        commas += ", ";
    commas += "x";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(replaceMarkupTags(lt), lt);
    EXPECT_FALSE(declaresUtf8(decl));
    EXPECT_EQ(removeTrailingCommaRuns(commas), commas);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PoiText, Ov2CoordinateFormat) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    for (Case c : {Case{150, ".001500"}, Case{-50, "-.000500"}, Case{0, ".000000"}, Case{50000, ".500000"},
                   Case{-25000, "-.250000"}, Case{1444344, "14.443440"}, Case{-18000000, "-180.000000"},
                   Case{100000, "1.000000"}, Case{INT32_MIN, "-21474.836480"},
                   Case{INT32_MAX, "21474.836470"}}) {
        EXPECT_EQ(formatOv2Coordinate(c.value), c.text) << c.value;
    }
}

TEST(PoiText, TrimsAndBomHandling) {
    EXPECT_EQ(trimBlanks(bytesOf("\t\r\n \x01 a b \0 \x1F")), "a b");
    EXPECT_EQ(trimSpaces("\t a \t"), "\t a \t");
    EXPECT_EQ(trimSpaces("  a  "), "a");
    // Only the mark of the chosen encoding is skipped; another encoding's mark is text.
    EXPECT_EQ(decodeWithEncoding("\xEF\xBB\xBFx", TextCodec(TextEncoding::Utf8)), "x");
    EXPECT_EQ(decodeWithEncoding("\xEF\xBB\xBFx", TextCodec(TextEncoding::Ansi, "WINDOWS-1252")),
              "\xC3\xAF\xC2\xBB\xC2\xBFx");
    EXPECT_EQ(decodeWithEncoding(bytesOf("\xFF\xFEx\0"), TextCodec(TextEncoding::Utf16LE)), "x");
    EXPECT_EQ(lineOfOffset("a\nb\r\nc\rd", 7), 4);
}
