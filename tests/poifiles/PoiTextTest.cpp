/*
 * Tests PoiText's text helpers in four groups. Three hand-written scanners are compared with
 * RegexMatcher running the regular expression each one replaces, then timed on input built to slow
 * a backtracking matcher. OV2 coordinate formatting, trimming and byte-order marks are checked on
 * fixed cases, and declaresUtf8Undecoded is compared with declaresUtf8 run on the decoded text for
 * each codec that gives an answer. Last, decodeInPieces runs at several piece sizes, with and
 * without line mode, and its joined pieces are checked against whole decoding.
 */
#include "poifiles/PoiText.h"
#include "PoiTestSupport.h"
#include "common/Regex.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::poitext;

// The hand-written scanners stand for regular expressions; they must agree with PCRE
// (with the program's options) on every case, including the awkward ones.
TEST(PoiText, ScannersAgreeWithTheirRegularExpressions) {
    // The subjects cover the encoding in other letter cases, in single quotes or naming another
    // encoding; line-break characters inside a declaration; markers missing or out of order;
    // unclosed or nested tags; and comma runs with and without a final line break. On each, the
    // scanner must give what the matcher gives under its options, whatever those make of dot and
    // of end of subject.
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
        // The pattern needs "<?xml", then a double-quoted UTF-8 in any letter case, then "?>". The
        // greedy .* between the pieces lets other attributes, and anything dot may cross, sit in
        // between.
        EXPECT_EQ(declaresUtf8(s), re.match("<\\?xml.*encoding=\"[Uu][Tt][Ff]-8\".*\\?>", s));
        // Each tag and the whitespace after it become ", ", so "<b>Shop</b> Open" gives ", Shop,
        // Open". A "<" with no later ">" starts no tag. Because [^>]* may hold more "<", "<<a>>"
        // replaces "<<a>" and leaves the second ">".
        EXPECT_EQ(replaceMarkupTags(s), re.replaceAll("<[^>]*>\\s*", s, ", "));
        // Only a run of whole ", " pairs at the end is removed. "tail, ," ends in a bare comma, so
        // no pair reaches the end.
        EXPECT_EQ(removeTrailingCommaRuns(s), re.replaceAll("(, )*$", s, ""));
    }
}

TEST(PoiText, ScannersStayLinearOnHostileText) {
    // Patterns that make a backtracking matcher quadratic: many "<" without ">", many
    // declarations without an end, long runs of ", " that do not end a line.
    std::string lt(2'000'000, '<');
    // Each repeat opens a declaration and names UTF-8, but none closes with "?>", so the answer
    // must be false.
    std::string decl;
    for (int i = 0; i < 100'000; ++i)
        decl += "<?xml encoding=\"UTF-8\" ";
    std::string commas;
    for (int i = 0; i < 1'000'000; ++i)
        commas += ", ";
    // The final "x" means no comma run reaches the end, so nothing may be removed.
    commas += "x";
    auto start = std::chrono::steady_clock::now();
    // With no ">" anywhere, nothing is a tag and the text comes back unchanged.
    EXPECT_EQ(replaceMarkupTags(lt), lt);
    EXPECT_FALSE(declaresUtf8(decl));
    EXPECT_EQ(removeTrailingCommaRuns(commas), commas);
    // One two-second wall-clock budget covers all three calls together.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(PoiText, Ov2CoordinateFormat) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    // Values are divided by 100000 and printed with six decimals and no zero before the point.
    // 1444344 gives 14.44344, written "14.443440". -50 keeps its sign as "-.000500". INT32_MIN
    // gives "-21474.836480".
    for (Case c :
         {Case{150, ".001500"}, Case{-50, "-.000500"}, Case{0, ".000000"}, Case{50000, ".500000"},
          Case{-25000, "-.250000"}, Case{1444344, "14.443440"}, Case{-18000000, "-180.000000"},
          Case{100000, "1.000000"}, Case{INT32_MIN, "-21474.836480"}, Case{INT32_MAX, "21474.836470"}}) {
        EXPECT_EQ(formatOv2Coordinate(c.value), c.text) << c.value;
    }
}

TEST(PoiText, TrimsAndBomHandling) {
    // trimBlanks drops control bytes, NUL included, and blanks from both ends, while the inner
    // space stays. bytesOf is needed because the literal holds a NUL that a plain char pointer
    // would end at.
    EXPECT_EQ(trimBlanks(bytesOf("\t\r\n \x01 a b \0 \x1F")), "a b");
    // Only spaces are removed, so tabs at the ends keep the string whole.
    EXPECT_EQ(trimSpaces("\t a \t"), "\t a \t");
    EXPECT_EQ(trimSpaces("  a  "), "a");
    // Only the mark of the chosen encoding is skipped; another encoding's mark is text.
    EXPECT_EQ(decodeWithEncoding("\xEF\xBB\xBFx", TextCodec(TextEncoding::Utf8)), "x");
    // Under WINDOWS-1252 the same three bytes are ordinary characters, so their UTF-8 encodings
    // come back ahead of the x.
    EXPECT_EQ(decodeWithEncoding("\xEF\xBB\xBFx", TextCodec(TextEncoding::Ansi, "WINDOWS-1252")),
              "\xC3\xAF\xC2\xBB\xC2\xBFx");
    EXPECT_EQ(decodeWithEncoding(bytesOf("\xFF\xFEx\0"), TextCodec(TextEncoding::Utf16LE)), "x");
}

TEST(PoiText, DecisionsOnUndecodedBytesMatchTheDecodedText) {
    const std::vector<TextCodec> codecs = {
        TextCodec(TextEncoding::Utf8),
        TextCodec(TextEncoding::Ansi, "WINDOWS-1252"),
        TextCodec(TextEncoding::Ansi, "ISO-8859-1"), // byte 0x85 is the line break NEL here
        TextCodec(TextEncoding::Ansi, "CP932"),      // double-byte: decided on the text
        TextCodec(TextEncoding::Ascii),
        TextCodec(TextEncoding::Utf16LE)};
    const std::string subjects[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>",
        "<?xml version=\"1.0\"\x85 encoding=\"UTF-8\"?>",
        "<?xml version=\"1.0\"\xC2\x85 encoding=\"UTF-8\"?>",
        "<?xml \xE2\x80\xA8 encoding=\"UTF-8\"?>",
        "<?xml \xFF\xC2 encoding=\"UTF-8\" \xE2\x80?>",
        "<?xml encoding=\"UTF-8\"\x80>",
        "<?xml encoding=\"UTF-8\" ?\x81\x3E",
        bytesOf("<\0?\0x\0m\0l\0 \0e\0n\0c\0o\0d\0i\0n\0g\0=\0\"\0U\0T\0F\0-\08\0\"\0?\0>\0"),
        "<gpx/>",
    };
    for (const auto& codec : codecs) {
        for (const auto& s : subjects) {
            SCOPED_TRACE(codec.charsetName() + ": " + s);
            // The reference answer comes from decoding first. quick is an optional that stays
            // empty when the bytes cannot be judged without decoding.
            bool expected = declaresUtf8(decodeWithEncoding(s, codec));
            auto quick = declaresUtf8Undecoded(s, codec);
            // Only UTF-8 and the two single-byte pages named here must give an answer. CP932,
            // ASCII and UTF-16LE must leave quick empty. Any answer that is given must agree with
            // the reference.
            bool decidable = codec.encoding() == TextEncoding::Utf8 ||
                             codec.charsetName() == "WINDOWS-1252" || codec.charsetName() == "ISO-8859-1";
            EXPECT_EQ(quick.has_value(), decidable);
            if (quick) {
                EXPECT_EQ(*quick, expected);
            }
        }
    }
    // Whether an answer exists depends on the codec alone: even empty input is decided for
    // WINDOWS-1252 and left open for the other two.
    EXPECT_TRUE(declaresUtf8Undecoded("", TextCodec(TextEncoding::Ansi, "WINDOWS-1252")).has_value());
    EXPECT_FALSE(declaresUtf8Undecoded("", TextCodec(TextEncoding::Ansi, "CP932")).has_value());
    EXPECT_FALSE(declaresUtf8Undecoded("", TextCodec(TextEncoding::Utf16BE)).has_value());

    // The byte table decodes as the codec does, undefined bytes included.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    for (const char* page : {"WINDOWS-1252", "ISO-8859-2", "CP1251"}) {
        TextCodec codec(TextEncoding::Ansi, page);
        auto table = singleByteCharacters(codec);
        ASSERT_TRUE(table) << page;
        // For each page, decoding bytes 1 to 255 through the table must equal the codec's own
        // decode, including bytes the page leaves undefined.
        EXPECT_EQ(decodeSingleByte(all, *table), codec.decode(all)) << page;
    }
    auto ascii = singleByteCharacters(TextCodec(TextEncoding::Ascii));
    ASSERT_TRUE(ascii);
    EXPECT_EQ(decodeSingleByte(all, *ascii), TextCodec(TextEncoding::Ascii).decode(all));
    EXPECT_FALSE(singleByteCharacters(TextCodec(TextEncoding::Ansi, "CP932")));
}

// Decoding piece by piece gives the text whole decoding gives, whatever the piece size:
// no character is cut, a CR LF is never split, and in line mode every piece but the
// last ends after a line break. The offsets run forward to the end of the bytes.
TEST(PoiText, DecodingInPiecesJoinsToTheWholeText) {
    // The text starts with the UTF-8 mark. It holds CR LF, a lone CR, a lone LF, an empty line, a
    // last line without a break, and multi-byte characters that small pieces must split.
    const std::string mixed = "\xEF\xBB\xBF"
                              "caf\xC3\xA9\r\nline two \xE2\x82\xAC\rthird\n\nlong line without a break here\r\n"
                              "\xF0\x9F\x98\x80 end";
    struct Case {
        const char* name;
        std::string bytes;
        TextCodec codec;
    };
    const Case cases[] = {
        {"UTF-8", mixed, TextCodec(TextEncoding::Utf8)},
        {"invalid UTF-8", "ok \xFF\xFE\xC3 ok\r\n\xE2\x82 x\n", TextCodec(TextEncoding::Utf8)},
        {"code page", "Stra\xDF" "e\r\n\xE9t\xE9\rx\n", TextCodec(TextEncoding::Ansi, "WINDOWS-1252")},
        {"ASCII", "a\xE9\r\nb", TextCodec(TextEncoding::Ascii)},
        {"UTF-16", "\xFF\xFE" + TextCodec(TextEncoding::Utf16LE).encode("caf\xC3\xA9\r\nzwei\n"),
         TextCodec(TextEncoding::Utf16LE)},
    };
    for (const Case& c : cases) {
        const std::string whole = decodeWithEncoding(c.bytes, c.codec);
        // Each case runs in both modes at six piece sizes. Size 1 puts a boundary inside every
        // multi-byte character and every CR LF.
        for (bool atLineEnds : {false, true})
            for (std::size_t size : {1u, 2u, 3u, 5u, 8u, 64u}) {
                SCOPED_TRACE(std::string(c.name) + (atLineEnds ? " lines " : " ") + std::to_string(size));
                std::string joined;
                std::size_t lastEnd = 0;
                std::vector<std::string> pieces;
                // The callback gets each decoded piece and the byte offset in c.bytes where that
                // piece ends. The last argument is the piece size.
                decodeInPieces(
                    c.bytes, c.codec, atLineEnds,
                    [&](std::string_view text, std::size_t end) {
                        EXPECT_GE(end, lastEnd);
                        lastEnd = end;
                        joined += text;
                        pieces.emplace_back(text);
                    },
                    size);
                // The final offset must equal the byte count, mark included, so no input is left
                // unread.
                EXPECT_EQ(lastEnd, c.bytes.size());
                if (c.name != std::string("invalid UTF-8")) { // replacements may group differently
                    EXPECT_EQ(joined, whole);
                }
                // Every piece but the last must be valid UTF-8 on its own. In line mode it must
                // also end in CR or LF, and a piece ending in CR must not leave its LF to the next
                // piece.
                for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
                    EXPECT_TRUE(isValidUtf8(pieces[i]));
                    if (atLineEnds) {
                        EXPECT_TRUE(pieces[i].back() == '\n' || pieces[i].back() == '\r');
                        EXPECT_FALSE(pieces[i].back() == '\r' && pieces[i + 1].front() == '\n');
                    }
                }
            }
    }
}
