#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ardelon {

// Entries and sizes beyond these are no POI download; they bound the work and the disk
// a hostile archive can take.
struct ArchiveLimits {
    long long maxEntries = 100000;
    long long maxEntryBytes = 1024LL * 1024 * 1024;
};

// Finds the first entry of a zip archive (in memory) whose name ends in exactly ".gpx"
// and streams it into `folder`, under the entry's plain file name: any folder part, "..",
// drive or absolute prefix is dropped, so nothing is ever written outside `folder`. An
// existing file of that name is replaced. Returns the written path; nullopt when the
// archive holds no such entry. An archive that cannot be opened raises "Invalid zip
// file: ...", a failed extraction "Unzip error: ...". Never crashes, whatever the bytes.
std::optional<std::string> extractGpxFromZip(std::string_view archive, const std::string& folder,
                                             const ArchiveLimits& limits = {});

// The part of an archive entry name or address after its last '/' or '\'; "" when that
// is empty, "." or "..".
std::string plainFileName(std::string_view name);

} // namespace ardelon
