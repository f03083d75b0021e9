#pragma once

#include <cstdint>

namespace ardelon {

// The navigation unit's 64-bit position code: latitude and longitude scaled by
// kCoordinateScale steps per degree, shifted by the offsets, and bit-interleaved
// (latitude on the odd bits, longitude on the even bits). DB3 files use offsets 180/180;
// the MIB2 TSD package uses 0/0, where bit 63 is cleared.
inline constexpr int64_t kCoordinateScale = 11930464; // integer part of 2^32 / 360

// Non-finite inputs encode as 0 steps; callers reject unparsable positions before.
int64_t encodeCoordinate(double latitude, double longitude, int latOffset = 180, int lonOffset = 180);

struct LatLon {
    double lat;
    double lon;
};
LatLon decodeCoordinate(int64_t code, int latOffset = 180, int lonOffset = 180);

// The two 32-bit step counts of a code (A on the odd bits, B on the even bits).
void splitCoordinate(int64_t code, uint32_t& a, uint32_t& b);

} // namespace ardelon
