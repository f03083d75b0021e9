#pragma once

#include <string>
#include <string_view>

namespace ardelon::mapdisc {

// The icon file name proposed for a new map-disc category (without folder and ".png"):
// separators and punctuation become blanks, the ends are trimmed, accented letters lose
// their marks and typographic signs become plain ASCII ones (never a folder separator or
// a dot), a-z become capitals, blanks become "_", and at most 32 characters stay. The
// unit reads icon paths of a fixed character set, so the name is made safe before the
// person edits it.
std::string makeIconName(std::string_view name);

// Whether a name typed for an icon is a plain file name: not empty, no "/" or backslash,
// no control character, no leading dot and no ".." anywhere. The icon is written to
// ICONS/NAME.png in the overlay, so any other name could reach outside that folder.
bool isPlainIconName(std::string_view name);

// Whether a text holds a control character (C0, DEL, C1, or a Unicode line or paragraph
// separator), a line break included.
bool hasControlCharacter(std::string_view text);

} // namespace ardelon::mapdisc
