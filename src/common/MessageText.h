#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ardelon {

// Text from outside (a POI name, a path, a line of a file) quoted inside a message: valid
// UTF-8, on one line (line breaks and tabs become spaces), and at most `maxChars`
// characters; longer text keeps its beginning and ends in "…". A 1 GB name in a file must
// give a message a person can read, not a 1 GB message box.
std::string quoteShort(std::string_view text, std::size_t maxChars = 80);

// A whole message on one line, for a terminal or a log: each run of line breaks becomes
// one space (after a full stop when the line ended without punctuation), other control
// characters become spaces, and a message longer than
// `maxChars` characters is cut with "…" (the last guard when a long text reached it
// unquoted).
std::string messageLine(std::string_view message, std::size_t maxChars = 1000);

} // namespace ardelon
