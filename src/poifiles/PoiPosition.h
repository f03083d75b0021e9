#pragma once

#include "poifiles/TPOIStruct.h"

#include <cstddef>
#include <optional>
#include <string_view>

// Where a POI record lies. The readers pass coordinate texts through as the file has
// them; whatever takes a record further (the import, the preview's count, the map)
// decides with these functions whether it has a place on the earth at all.
namespace ardelon {

// A coordinate text of a POI record: a decimal number with "." as separator, spaces
// allowed around it, an optional sign and exponent. Empty for anything else (an empty
// text, "abc", "1,5", "inf", "nan", or a value too large for a double).
std::optional<double> parsePoiDegrees(std::string_view text);

struct PoiPosition {
    double lat = 0;
    double lon = 0;
};

// The record's position when both texts are numbers and the point is on the earth:
// latitude -90..90 and longitude -180..180, bounds included. Anything else has no
// position. The position code wraps silently beyond those bounds (latitude 91 stays 91,
// longitude 181 becomes -179), so such a record is never stored: it counts as unreadable.
std::optional<PoiPosition> poiPosition(const TPOIStruct& poi);

// The records of a list that have no position (the ones an import skips).
std::size_t countWithoutPosition(const PoiList& list);

} // namespace ardelon
