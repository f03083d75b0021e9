#pragma once

#include <string>
#include <string_view>

namespace ardelon::mapdisc {

// The icon file name proposed for a new map-disc category (without folder and ".png"):
// separators and punctuation become blanks, the ends are trimmed, accented letters lose
// their marks and typographic signs become plain ASCII ones, a-z become capitals,
// blanks become "_", and at most 32 characters stay. The unit reads icon paths of a
// fixed character set, so the name is made safe before the person edits it.
std::string makeIconName(std::string_view name);

// Number of characters (code points) of a UTF-8 text.
size_t utf8Length(std::string_view text);

} // namespace ardelon::mapdisc
