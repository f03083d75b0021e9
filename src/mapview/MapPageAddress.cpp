/*
 * Builds the address the map views load, with the version query placed before any fragment, and
 * turns local paths into percent-encoded file URLs.
 */
#include "mapview/MapPageAddress.h"

#include "settings/Preferences.h"
#include "common/AppPaths.h"

#include <cstdio>

namespace ardelon {

std::string fileUrl(const std::string& path) {
    std::string out = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            // Every other byte becomes %XX in upper-case hex, one per byte: a space gives %20, and
            // the two UTF-8 bytes of é give %C3%A9.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string mapPageAddress(const std::string& configuredUrl, const std::string& programDir,
                           const std::string& version) {
    // programDir is joined directly to the page path, so it has to end in a separator.
    std::string url = configuredUrl.empty() ? fileUrl(programDir + "map/index.html") : configuredUrl;
    std::string fragment;
    // The fragment is cut off first, so the query test and the version both go before it:
    // page?a=1#top becomes page?a=1&v=<version>#top.
    if (auto hash = url.find('#'); hash != std::string::npos) {
        fragment = url.substr(hash);
        url.erase(hash);
    }
    url += url.find('?') == std::string::npos ? "?v=" : "&v=";
    url += version;
    return url + fragment;
}

std::string mapPageAddress(const Preferences& preferences, const AppPaths& paths) {
    return mapPageAddress(preferences.text(keys::MapPageUrl), paths.programDir, ARDELON_VERSION);
}

} // namespace ardelon
