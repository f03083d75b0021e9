#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardelon {

// Options kept on one line after a file's path: `name="value"` pairs separated by blanks,
// a double quote inside a value doubled, as the path itself is quoted.
//   tags="amenity=fuel" fields="name=2,lat=Y,lon=X" sheet="POIs"

// Appends ` name="value"` (no blank before the first pair); an empty value is left out,
// so a file without options keeps its plain line.
void appendNamedValue(std::string& out, std::string_view name, std::string_view value);
// The pairs of such a line in their order; a word that is not name="value" is skipped, so
// a line from a newer program stays readable.
std::vector<std::pair<std::string, std::string>> parseNamedValues(std::string_view text);

} // namespace ardelon
