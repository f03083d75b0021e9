#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

struct AppPaths;

// The category icons that ship with the program: drawn as SVG in the sources and staged
// beside the program as icons/<name>.png, 34 x 39 pixels like the units' own POI icons.
// Their names ("fuel", "speedcam_fixed") are also what an icon is called once imported.
const std::vector<std::string>& builtinIconNames();

// Where the picture of a built-in icon lies; "" for a name that is none of them (so a
// name from a recipe can never point anywhere else).
std::string builtinIconPath(const AppPaths& paths, std::string_view name);

} // namespace ardelon
