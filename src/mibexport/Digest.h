#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// Block digests of a file: one SHA-1 per segment of `digestSize` bytes, in file order,
// each as 40 lower-case hexadecimal digits. `fileSize` is -1 when the file does not exist.
struct TDigestInfo {
    std::vector<std::string> digests;
    int32_t digestSize = 0;
    int32_t fileSize = -1;
};

// Files are read in chunks of this size; a segment is a whole number of chunks.
inline constexpr int32_t kDigestChunk = 16384;
// The standard segment: 32 chunks.
inline constexpr int kDigestBlocks = 32;

// Fills `info` for the file at `path`. `blocks` > 0 asks for automatic sizing starting
// from that block count (the segment doubles until the file has at most 9 segments);
// 0 means the fixed standard segment. A missing file gives fileSize -1 and one empty
// digest; a file that exists but cannot be read throws Error naming it, and so does
// anything but a regular file (a symbolic link, a FIFO), without waiting on it. The file
// is streamed, never read whole.
void calcDigests(const std::string& path, int blocks, TDigestInfo& info);

// The first digest with the standard segment ("" for a missing or empty file): what the
// update metadata records for a file.
std::string firstDigest(const std::string& path);

// Appends the file's hashes.txt entry (FileName, FileSize, CheckSumSize, CheckSum,
// CheckSum1..., an empty line) to `list`; `prefix` goes before the file's own name
// ("bitmaps/", "icon/" or nothing).
void addHashEntry(const std::string& path, const std::string& prefix, std::vector<std::string>& list);

// The total size of the listed files (missing ones count 0), as the package's 32-bit
// size fields hold it.
int32_t sumFileSizes(const std::vector<std::string>& files);
// Every regular file below `folder`, subfolders included, sorted by path.
std::vector<std::string> listFilesRecursive(const std::string& folder);

// SHA-1 of bytes in memory, as 40 lower-case hexadecimal digits.
std::string sha1Hex(std::string_view bytes);

} // namespace ardelon

namespace ardelon {

// The SHA-1 of every `segmentSize` bytes of the file, streamed (none for an empty file,
// no extra one when it ends at a segment boundary). For checking lists whose segment
// size came from elsewhere. Throws Error when the file cannot be read or is no regular
// file.
std::vector<std::string> segmentDigests(const std::string& path, long long segmentSize);

// The same digests handed to `segment` one at a time as the file is read (index from 0),
// so memory stays the same whatever the segment size; reading stops when `segment`
// returns false.
void forEachSegmentDigest(const std::string& path, long long segmentSize,
                          const std::function<bool(long long index, const std::string& digest)>& segment);

} // namespace ardelon
