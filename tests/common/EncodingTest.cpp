/*
 * Tests TextCodec against each of the six encodings reachable by index, fixed byte forms for
 * several of them, and its handling of malformed input. It also tests the TextFile helpers that
 * save text with chosen line ends and that split or join lines. Files go through writeFileBytes
 * and readFileBytes in a TestDir, so loadText and the savers are checked against exact bytes.
 */
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "TestDir.h"

#include <gtest/gtest.h>

using namespace ardelon;

namespace {
const std::string kSample = "Caf\xC3\xA9 M\xC3\xBCller, Stra\xC3\x9F" "e 5";  // Café Müller, Straße 5
}

TEST(TextCodec, EveryEncodingRoundTripsWithAndWithoutByteOrderMark) {
    TestDir dir;
    // Indexes 0 to 5 each go through fromIndex, and SCOPED_TRACE names the one that fails.
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        TextCodec codec = TextCodec::fromIndex(index);
        // ASCII cannot hold the accents: those become '?', everything else survives.
        std::string expected = kSample;
        if (codec.encoding() == TextEncoding::Ascii)
            expected = "Caf? M?ller, Stra?e 5";
        std::string bytes = codec.encode(kSample);
        EXPECT_EQ(codec.decode(bytes), expected);

        std::string path = dir.file("t" + std::to_string(index));
        writeFileBytes(path, bytes);
        EXPECT_EQ(loadText(path, codec), expected);

        if (!codec.byteOrderMark().empty()) {
            // With a mark the file reads right whatever the fallback says.
            writeFileBytes(path, codec.byteOrderMark() + bytes);
            EXPECT_EQ(loadText(path, TextCodec(TextEncoding::Ansi)), expected);
        }
    }
}

TEST(TextCodec, KnownByteForms) {
    // UTF-16 puts each code unit in two bytes, low byte first for LE and high byte first for BE;
    // the explicit length 4 keeps the zero bytes inside the std::string.
    EXPECT_EQ(TextCodec(TextEncoding::Utf16LE).encode("A\xC3\xA9"), std::string("A\0\xE9\0", 4));
    EXPECT_EQ(TextCodec(TextEncoding::Utf16BE).encode("A\xC3\xA9"), std::string("\0A\0\xE9", 4));
    EXPECT_EQ(TextCodec(TextEncoding::Ansi).encode("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80");  // é € in 1252
    // In UTF-7 a literal '+' is written as '+-', while the non-ASCII character goes into a section
    // opened by '+' and closed by '-'.
    EXPECT_EQ(TextCodec(TextEncoding::Utf7).encode("A+\xC3\xA9"), "A+-+AOk-");
    // A second constructor argument names the code page Ansi uses instead of the default one.
    EXPECT_EQ(TextCodec(TextEncoding::Ansi, "ISO-8859-2").decode("\xB9"), "\xC5\xA1");  // š
}

TEST(TextCodec, BrokenInputNeverFails) {
    // Malformed UTF-8 is replaced by the replacement character rather than rejected.
    EXPECT_EQ(TextCodec(TextEncoding::Utf8).decode("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // An odd byte at the end of UTF-16 is replaced, not dropped silently.
    EXPECT_EQ(TextCodec(TextEncoding::Utf16LE).decode(std::string("a\0b", 3)), "a\xEF\xBF\xBD");
    // A character the code page lacks becomes '?'.
    EXPECT_EQ(TextCodec(TextEncoding::Ansi).encode("x\xE4\xB8\xADy"), "x?y");
    // An embedded NUL is valid UTF-8 and passes through unchanged; the explicit length 3 keeps it
    // in both strings.
    EXPECT_EQ(TextCodec(TextEncoding::Utf8).decode(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextFile, SaveUnixDropsCarriageReturnsAndWritesNoMark) {
    TestDir dir;
    std::string path = dir.file("u.txt");
    // The last argument picks the output: true keeps UTF-8, while false re-encodes, as the next
    // call shows when é becomes one byte. A lone trailing CR is dropped too.
    SaveUnix(path, "a\r\nb\r\n\xC3\xA9\r", true);
    EXPECT_EQ(readFileBytes(path), "a\nb\n\xC3\xA9");
    SaveUnix(path, "\xC3\xA9\r\n", false);
    EXPECT_EQ(readFileBytes(path), "\xE9\n");
    // Save keeps CR LF and encodes every character, line ends included, in UTF-16LE with no mark
    // in front.
    Save(path, "x\r\ny", TextCodec(TextEncoding::Utf16LE));
    EXPECT_EQ(readFileBytes(path), std::string("x\0\r\0\n\0y\0", 8));
    // saveLinesCrLf ends every line with CR LF, the last one too, and writes the non-ASCII line as
    // a single byte.
    saveLinesCrLf(path, {"one", "\xC3\xA9"});
    EXPECT_EQ(readFileBytes(path), "one\r\n\xE9\r\n");
}

TEST(TextFile, SplitAndJoinLines) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    // A line break at the very end yields no trailing empty line, while an empty line in the
    // middle is kept.
    EXPECT_EQ(splitLines("a\n\nb\n"), (V{"a", "", "b"}));
    EXPECT_EQ(joinCrLf({"a", "b"}), "a\r\nb");
}
