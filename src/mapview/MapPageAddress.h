#pragma once

#include <string>

namespace ardelon {

struct AppPaths;
class Preferences;

// The address the map views load: the configured map page address, or, when that is
// empty, the page beside the program (file://<program folder>/map/index.html), with the
// program version added as the query parameter v ("?v=0.1.0", or "&v=0.1.0" when the
// configured address has a query of its own) so the page can adapt to the program.
std::string mapPageAddress(const std::string& configuredUrl, const std::string& programDir,
                           const std::string& version);

// The same from the preferences (keys::MapPageUrl) and this program's version.
std::string mapPageAddress(const Preferences& preferences, const AppPaths& paths);

// A local path as a file:// URL, percent-encoding everything but unreserved characters
// and "/".
std::string fileUrl(const std::string& path);

} // namespace ardelon
