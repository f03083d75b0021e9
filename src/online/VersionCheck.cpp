/*
 * Asks the version server for the latest version and compares it with the program's own.
 * compareVersions splits both texts at '.' with nextPart and compares each pair of parts, as
 * numbers when both are digit strings and as text otherwise. checkForNewVersion fetches the answer
 * and trims it. It rejects anything that does not look like a version, then turns the comparison
 * into a state and a message for the person.
 */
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

// Digit strings of any length are compared without converting them, so nothing overflows. "007" vs
// "10" becomes "7" vs "10"; the shorter one gives -1. A lone "0" is kept.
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

// Splits off the text up to the next '.'. `any` says whether there was text before the split, so
// compareVersions can use "0" for the side that has run out. "6.10" gives "6" with "10" left.
std::string_view nextPart(std::string_view& rest, bool& any) {
    any = !rest.empty();
    const size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return part;
}

// The answer without the white space around it.
std::string trimmedAnswer(const std::string& body) {
    const char* const space = " \t\r\n";
    const size_t first = body.find_first_not_of(space);
    // An all-blank body gives "".
    if (first == std::string::npos)
        return {};
    return body.substr(first, body.find_last_not_of(space) - first + 1);
}

// A version number as the version server sends it: "1.2.3", perhaps "1.2.3-beta1" or
// "1.2+build". A login page, an error page or any other text is not one, and must
// never be taken for a newer version.
bool isVersionText(std::string_view text) {
    // Up to 40 characters, starting with a digit, made only of letters, digits and '.', '-', '+'.
    // No two separators may follow each other and none may end the text: "1.2.3-beta1" passes,
    // "1..2", "1.2." and "<html>" fail.
    if (text.empty() || text.size() > 40 || text.front() < '0' || text.front() > '9')
        return false;
    char previous = 0;
    for (char c : text) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool separator = c == '.' || c == '-' || c == '+';
        if (!alnum && !separator)
            return false;
        if (separator && (previous == '.' || previous == '-' || previous == '+'))
            return false;
        previous = c;
    }
    return previous != '.' && previous != '-' && previous != '+';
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
        // "6.10" vs "6.9": the first parts "6" are equal, then "10" > "9" gives 1. "6.1" vs
        // "6.1.0": the missing third part "0" equals "0", so the result is 0.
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
    const std::string address = versionCheckUrl + "?type=version";
    const HttpResponse response = http.get(address);
    result.status = response.status;
    // Not an Error: the result keeps the status, state NoAnswer and an empty message.
    if (response.status != 200)
        return result;
    result.latest = trimmedAnswer(response.body);
    if (!isVersionText(result.latest))
        throw Error(fmt(tr("The answer of %s is not a version number: %s"),
                        quoteShort(addressForDisplay(address), 120), quoteShort(result.latest, 40)));
    // Newer only when strictly greater; an equal or older server version counts as UpToDate.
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
