#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace ardelon {

std::optional<double> parsePoiDegrees(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also take "inf", "nan" and hex digits after a sign it does not
    // see; a coordinate is digits and a point, nothing else.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    // Most coordinates are a few digits around a point. When all the digits fit below 2^53
    // and the power of ten is exact, one division gives the correctly rounded value - the
    // same double from_chars gives - at a fraction of its cost.
    {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::uint64_t mantissa = 0;
        int digits = 0, fraction = -1;
        bool simple = true;
        for (char c : text) {
            if (c >= '0' && c <= '9') {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
                if (++digits > 15) {
                    simple = false;
                    break;
                }
                if (fraction >= 0)
                    ++fraction;
            } else if (c == '.' && fraction < 0) {
                fraction = 0;
            } else {
                simple = false;
                break;
            }
        }
        if (simple && digits > 0) {
            const double value = static_cast<double>(mantissa) / kPowers[fraction > 0 ? fraction : 0];
            return negative ? -value : value;
        }
    }
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<PoiPosition> poiPosition(const TPOIStruct& poi) {
    const std::optional<double> lat = parsePoiDegrees(poi.Lat);
    if (!lat || !(*lat >= -90.0 && *lat <= 90.0))
        return std::nullopt;
    const std::optional<double> lon = parsePoiDegrees(poi.Lon);
    if (!lon || !(*lon >= -180.0 && *lon <= 180.0))
        return std::nullopt;
    return PoiPosition{*lat, *lon};
}

std::size_t countWithoutPosition(const PoiList& list) {
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const TPOIStruct& p) { return !poiPosition(p); }));
}

} // namespace ardelon
