#pragma once

#include <string>
#include <string_view>

namespace ardelon {

// Case folding for comparing names people typed against names from files: ASCII,
// Latin-1, Latin Extended-A, Greek and Cyrillic letters fold to lower case; other
// characters compare as they are. Invalid UTF-8 bytes stand for themselves.
char32_t foldCase(char32_t c);
// Reads one code point of UTF-8 at `i` and moves past it; an invalid byte comes back
// as itself (one byte consumed).
char32_t nextCodePoint(std::string_view s, size_t& i);
// The folded code points of a UTF-8 text.
std::u32string foldedText(std::string_view utf8);

// Case-insensitive equality of two UTF-8 texts.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Whether `folded` (see foldedText) contains `needleFolded`; an empty needle is found.
bool containsFolded(const std::u32string& folded, const std::u32string& needleFolded);

} // namespace ardelon
