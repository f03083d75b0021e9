/*
 * Maps the names of the shipped category icons to their picture files beside the program,
 * answering only for names in the fixed list.
 */
#include "common/BuiltinIcons.h"

#include "common/AppPaths.h"

#include <algorithm>

namespace ardelon {

const std::vector<std::string>& builtinIconNames() {
    // Sorted; one entry per data/icons/<name>.svg.
    static const std::vector<std::string> names = {
        "atm",
        "cafe",
        "camping",
        "carwash",
        "charging",
        "fuel",
        "hospital",
        "hotel",
        "parking",
        "pharmacy",
        "police",
        "restaurant",
        "speedcam_fixed",
        "speedcam_mobile",
        "speedcam_redlight",
        "speedcam_section",
        "supermarket",
        "toilets",
        "tourist_info",
        "viewpoint",
        "workshop",
    };
    return names;
}

std::string builtinIconPath(const AppPaths& paths, std::string_view name) {
    const auto& names = builtinIconNames();
    // binary_search needs the list above to stay sorted; std::less<> compares the string_view with
    // each entry without building a string first.
    if (!std::binary_search(names.begin(), names.end(), name, std::less<>()))
        return {};
    return paths.dataFile("icons/" + std::string(name) + ".png");
}

} // namespace ardelon
