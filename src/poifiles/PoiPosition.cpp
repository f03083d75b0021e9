#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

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
