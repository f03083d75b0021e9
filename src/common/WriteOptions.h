#pragma once

#include "common/TextCodec.h"

#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// How the safe writer of TextFile.h treats the name it is given. The defaults are the
// plain writers' behaviour, which suits a file the person named.
struct WriteOptions {
    // The name itself is replaced by the new regular file, whatever it is now: a symbolic
    // link is not followed, a FIFO or device not written through (a FIFO without a reader
    // would block forever). For files inside a folder the program fills, such as the
    // package on an SD card, where a link must not carry a write to another place.
    bool replaceName = false;
    // Sync the file and its folder before returning, so a crash leaves the old file or
    // the new one. A caller writing many files (each sync is a round trip to the device)
    // turns it off and syncs the file system once before it counts them as written; a
    // crash before that may leave any of them empty.
    bool sync = true;
};

// writeFileBytes, SaveUnix and saveLinesCrLf of TextFile.h with options.
void writeFileBytes(const std::string& path, std::string_view bytes, const WriteOptions& options);
void SaveUnix(const std::string& path, std::string_view data, bool encodingUtf8, const WriteOptions& options);
void saveLinesCrLf(const std::string& path, const std::vector<std::string>& lines, const TextCodec& codec,
                   const WriteOptions& options);

} // namespace ardelon
