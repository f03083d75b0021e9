#pragma once

#include <string>
#include <string_view>

// How POI coordinates and names turn into text and back on their way in and out of a
// database. Every function here is independent of the process locale: a German desktop
// must not turn 14.5 into "14,5" in a file or fail to read "14.5" from one.
namespace ardelon {

// "###.#######": at most seven decimals, no trailing zeros, no point without decimals,
// no zero before the point (0.5 gives ".5", -0.25 "-.25", 14.443444 "14.443444"). A value
// that rounds to zero gives "0", so it never comes out as an empty text.
std::string formatExtractDegrees(double degrees);

// "0.000000": the POI list's latitude and longitude columns.
std::string formatListDegrees(double degrees);

// The shortest general form with up to 15 significant digits (as a POI record made
// from the list carries it).
std::string formatGeneralDegrees(double degrees);

// A category name as a file name: every character a file name cannot hold on the
// systems the files travel to (folder separators, < > : " | ? * and control characters)
// becomes "_".
std::string sanitizeFileName(std::string_view name);

} // namespace ardelon
