#pragma once

#include "common/WriteOptions.h"

#include <cstdint>
#include <string>

namespace ardelon {

// What one metainfo2.txt records about its package: the package folder (total size and
// the first digest of its hashes.txt) and the update-information file.
struct MetainfoValues {
    std::string dirSection;  // "PersonalPOI\Package\0\default\Dir"
    int32_t dirSize = 0;
    std::string dirCheckSum;
    std::string fileSection; // "PersonalPOI\InfoFile\0\default\File"
    int32_t fileSize = 0;
    std::string fileCheckSum;
    // "MetafileChecksum " (MIB2DE, MIB2HIGH) or "MetafileChecksum" (MIB2TSD).
    std::string checksumKey = "MetafileChecksum";
};

// Rewrites the entries of one metainfo2.txt (an INI file of the package template) and
// then its own checksum: the SHA-1 of the file as it stands without that entry. Lines we
// do not touch keep their bytes; the file ends up with CR LF after every line. Running it
// twice gives the same file. The file is written once, with `options`. Throws Error when
// the file cannot be read or written.
void updateMetainfo(const std::string& path, const MetainfoValues& values, const WriteOptions& options = {});

} // namespace ardelon
