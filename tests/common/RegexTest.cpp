#include "common/Error.h"
#include "common/Regex.h"

#include <gtest/gtest.h>

using namespace ardelon;

TEST(Regex, LineBreakOptionsOnCrLfText) {
    RegexMatcher m;
    const std::string text = "Volume:\tCD_12\r\nTPD-DEF 3\r\nlast";
    // "$" matches before the CR, "^" after every line break.
    ASSERT_TRUE(regexMatch(m, "^Volume:[\\s]+CD_([\\d]+)$", text));
    EXPECT_EQ(m.group(1), "12");
    ASSERT_TRUE(regexMatch(m, "^TPD-DEF\\s(\\d{1,2})\\s*$", text));
    EXPECT_EQ(m.group(1), "3");
    // "." never crosses a line break; "\s" does.
    EXPECT_FALSE(regexMatch(m, "CD_12.TPD", text));
    EXPECT_TRUE(regexMatch(m, "CD_12\\s+TPD", text));
    // A lone CR ends a line too.
    EXPECT_TRUE(regexMatch(m, "^b$", "a\rb\rc"));
    // A group that took no part yields "".
    ASSERT_TRUE(regexMatch(m, "(x)?last", text));
    EXPECT_EQ(m.group(1), "");
    EXPECT_EQ(m.group(0), "last");
}

TEST(Regex, WalkingMatchesIsIndependentOfNestedMatchers) {
    RegexMatcher outer, inner;
    std::vector<std::string> found;
    ASSERT_TRUE(regexMatch(outer, "^ID\\s+(\\d+)$", "ID 1\r\nID 22\r\nno\r\nID 333"));
    do {
        found.push_back(outer.group(1));
        // Work on another text in between must not disturb the walk.
        EXPECT_TRUE(regexMatch(inner, "\\d", "abc7"));
    } while (outer.matchAgain());
    EXPECT_EQ(found, (std::vector<std::string>{"1", "22", "333"}));
}

TEST(Regex, Replacements) {
    RegexMatcher m;
    EXPECT_EQ(regexReplaceAll(m, "CD_12", "CD_12 and CD_12", "CD_3"), "CD_3 and CD_3");
    EXPECT_EQ(regexReplaceFirst(m, "a", "banana", "o"), "bonana");
    EXPECT_EQ(regexReplaceFirst(m, "z", "banana", "o"), "banana");
    // The replacement is literal: no group references, no escapes.
    EXPECT_EQ(regexReplaceAll(m, "(a)", "ab", "$1\\0"), "$1\\0b");
    // Removing whole lines that match, as the icon-extension edit does.
    EXPECT_EQ(regexReplaceAll(m, "^ICONDSC\\s+7\\s.*$\\r?\\n?", "A\r\nICONDSC 7 x\r\nB", ""), "A\r\nB");
    // Empty matches advance one character at a time, never loop.
    EXPECT_EQ(regexReplaceAll(m, "x*", "ab", "-"), "-a-b-");
    EXPECT_EQ(regexReplaceAll(m, "\\x{e9}", "caf\xC3\xA9", "e"), "cafe");
}

TEST(Regex, BadPatternsAndSubjects) {
    RegexMatcher m;
    EXPECT_THROW(regexMatch(m, "(unclosed", "x"), Error);
    // Invalid UTF-8 in the subject does not make matching fail.
    EXPECT_TRUE(regexMatch(m, "b", "a\xFF" "b"));
}

TEST(Regex, RepeatedGroupOverAVeryLongLine) {
    // A member line of thousands of ids: the repeated group walks every one of them.
    std::string ids;
    for (int i = 1; i <= 5000; ++i)
        ids += std::to_string(10000 + i) + " ";
    const std::string text = "CAR-BR 1 Top\r\nTPD-GRP 120 " + ids + "\r\nTPD-CAT 120 Y Food\r\n";
    const std::string pattern = R"(^(TPD-GRP\s+120\s(\d+\s)*)14999 ((\d+\s)*)$)";
    RegexMatcher m;
    ASSERT_TRUE(regexMatch(m, pattern, text));
    EXPECT_EQ(m.group(3), "15000 ");
    const std::string unlinked = regexReplaceFirst(m, pattern, text, m.group(1) + m.group(3));
    EXPECT_EQ(unlinked.find("14999 "), std::string::npos);
    EXPECT_NE(unlinked.find("14998 15000 \r\n"), std::string::npos);
}
