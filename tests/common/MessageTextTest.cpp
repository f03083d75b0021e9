/*
 * Tests quoteShort, which makes a short one-line excerpt of a text for messages, and messageLine,
 * which joins a multi-line message into one bounded line.
 */
#include "common/MessageText.h"

#include <gtest/gtest.h>
#include <string>

using namespace ardelon;

TEST(MessageText, QuoteShortKeepsShortTextAndCutsLongText) {
    // Line breaks collapse to one blank, tabs and control characters become blanks, and invalid
    // bytes become the replacement character. A cut counts characters, and the marker is appended
    // only when something was dropped.
    const struct {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"Cafe", 80, "Cafe"},
        {"", 80, ""},
        {"abcdef", 3, "abc\xE2\x80\xA6"},
        {"abc", 3, "abc"},
        {"line one\r\nline two\n", 80, "line one line two"},
        {"tab\there\x01", 80, "tab here "},
        {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 2, "\xC3\xA4\xC3\xB6\xE2\x80\xA6"}, // cut by characters, not bytes
        {"bad \xFF byte", 80, "bad \xEF\xBF\xBD byte"},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80\xE2\x80\xA6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoteShort(c.in, c.max), c.out) << c.in;
}

TEST(MessageText, HugeTextIsReadOnlyAsFarAsItIsShown) {
    // Even with 50 million bytes the result holds only the first 80 characters plus the marker, so
    // 80 is the default limit.
    const std::string huge(50'000'000, 'x');
    const std::string q = quoteShort(huge);
    EXPECT_EQ(q, std::string(80, 'x') + "\xE2\x80\xA6");
}

TEST(MessageText, MessageLineJoinsLinesAndBoundsTheWhole) {
    // Lines are joined with '. ', or with just a blank after '!', and a trailing line break is
    // dropped.
    EXPECT_EQ(messageLine("Storing POI 1 failed: disk full\nNothing was imported.\n"),
              "Storing POI 1 failed: disk full. Nothing was imported.");
    EXPECT_EQ(messageLine("File 'a.txt' not found!\r\nAdd some POIs 1st."), "File 'a.txt' not found! Add some POIs 1st.");
    // A 5000-character line is cut to 1000 characters plus the three-byte marker.
    EXPECT_EQ(messageLine(std::string(5000, 'y')).size(), 1000u + 3);
}
