#include "online/VersionCheck.h"
#include "common/MessageText.h"

#include "common/Error.h"
#include "common/Translator.h"
#include "online/HttpClient.h"

#include <algorithm>

namespace ardelon {

namespace {

bool isNumber(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int compareNumbers(std::string_view a, std::string_view b) {
    // Any length: leading zeros off, then the longer number is the larger.
    while (a.size() > 1 && a.front() == '0')
        a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0')
        b.remove_prefix(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

std::string_view nextPart(std::string_view& rest, bool& any) {
    any = !rest.empty();
    const size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return part;
}

std::string cleanVersionText(const std::string& body) {
    std::string out;
    for (char c : body)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            out += c;
    const size_t first = out.find_first_not_of(' ');
    const size_t last = out.find_last_not_of(' ');
    out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
    // It is shown in a message: a server must not fill the screen with it.
    return quoteShort(out, 40);
}

} // namespace

int compareVersions(std::string_view a, std::string_view b) {
    while (!a.empty() || !b.empty()) {
        bool hasA = false, hasB = false;
        std::string_view pa = nextPart(a, hasA);
        std::string_view pb = nextPart(b, hasB);
        if (!hasA)
            pa = "0";
        if (!hasB)
            pb = "0";
        int c = isNumber(pa) && isNumber(pb) ? compareNumbers(pa, pb) : pa.compare(pb);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

VersionCheckResult checkForNewVersion(HttpClient& http, const std::string& versionCheckUrl,
                                      const std::string& ownVersion, const std::string& downloadPageUrl) {
    if (versionCheckUrl.empty())
        throw Error(tr("No version check address is set: give VersionCheckUrl in the [Preferences] section of "
                       "the settings file."));
    VersionCheckResult result;
    const HttpResponse response = http.get(versionCheckUrl + "?type=version");
    result.status = response.status;
    if (response.status != 200)
        return result;
    result.latest = cleanVersionText(response.body);
    if (compareVersions(result.latest, ownVersion) > 0) {
        result.state = VersionCheckResult::State::Newer;
        result.message = fmt(tr("New version '%s' is available at %s"), result.latest, downloadPageUrl);
    } else {
        result.state = VersionCheckResult::State::UpToDate;
        result.message = tr("You have already the latest version.");
    }
    return result;
}

} // namespace ardelon
