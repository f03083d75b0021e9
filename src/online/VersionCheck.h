#pragma once

#include <string>
#include <string_view>

namespace ardelon {

class HttpClient;

// Compares two version texts part by part (parts split at '.'): numerically where both
// parts are numbers, as text otherwise; a missing part counts as 0. So 6.10 is newer
// than 6.9, and 6.1 equals 6.1.0. Negative, zero or positive like strcmp.
int compareVersions(std::string_view a, std::string_view b);

struct VersionCheckResult {
    enum class State { NoAnswer, UpToDate, Newer } state = State::NoAnswer;
    long status = 0;        // the server's status code
    std::string latest;     // the server's version text (trimmed, cut short)
    std::string message;    // what the person is told; empty for NoAnswer
};

// Asks `versionCheckUrl` + "?type=version" for the latest version and compares it with
// `ownVersion`. A status other than 200 is NoAnswer (nothing to tell); an empty address,
// a transport error or an answer that is no version number (a login or error page)
// raises an Error that names the address.
VersionCheckResult checkForNewVersion(HttpClient& http, const std::string& versionCheckUrl,
                                      const std::string& ownVersion, const std::string& downloadPageUrl);

} // namespace ardelon
