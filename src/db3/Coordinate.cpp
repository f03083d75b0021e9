#include "db3/Coordinate.h"

#include <cmath>

namespace ardelon {

namespace {

// Spreads the 32 bits of v onto the even bit positions of a 64-bit word.
uint64_t spread(uint32_t v) {
    uint64_t x = v;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x << 2)) & 0x3333333333333333ull;
    x = (x | (x << 1)) & 0x5555555555555555ull;
    return x;
}

uint32_t gather(uint64_t x) {
    x &= 0x5555555555555555ull;
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
    return static_cast<uint32_t>(x);
}

// K x (degrees + offset) in extended precision, rounded to nearest with ties to even,
// reduced to its low 32 bits as two's complement. fmodl is exact, so the reduction
// keeps every bit even for results far outside 32 bits.
uint32_t steps(double degrees, int offset) {
    const long double v = static_cast<long double>(kCoordinateScale) *
                          (static_cast<long double>(degrees) + static_cast<long double>(offset));
    if (!std::isfinite(v))
        return 0;
    long double r = std::nearbyint(v); // the default rounding mode: to nearest, ties to even
    r = std::fmod(r, 4294967296.0L);
    if (r < 0)
        r += 4294967296.0L;
    return static_cast<uint32_t>(static_cast<uint64_t>(r));
}

} // namespace

int64_t encodeCoordinate(double latitude, double longitude, int latOffset, int lonOffset) {
    uint64_t code = (spread(steps(latitude, latOffset)) << 1) | spread(steps(longitude, lonOffset));
    if (latOffset == 0)
        code &= ~(uint64_t(1) << 63);
    return static_cast<int64_t>(code);
}

void splitCoordinate(int64_t code, uint32_t& a, uint32_t& b) {
    const uint64_t u = static_cast<uint64_t>(code);
    a = gather(u >> 1);
    b = gather(u);
}

LatLon decodeCoordinate(int64_t code, int latOffset, int lonOffset) {
    uint32_t a = 0, b = 0;
    splitCoordinate(code, a, b);
    // Quotient and difference in double precision: the decoded degrees are then exactly
    // the reference values positions are checked against (48.1 reads back as
    // 48.09999996647238; an extended-precision difference would round to ...239).
    const double k = static_cast<double>(kCoordinateScale);
    LatLon out;
    out.lat = static_cast<double>(a) / k - latOffset;
    out.lon = static_cast<double>(b) / k - lonOffset;
    return out;
}

} // namespace ardelon
