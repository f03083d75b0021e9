#pragma once

#include "common/TextCodec.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// Whole-file reading and writing. Every writer goes through writeFileBytes: a uniquely
// named temporary file in the target's folder, synced and renamed into place, so a crash
// leaves the old file or the new one, never half of one, and two writers never collide.
// A symbolic link is followed and the file it points to replaced (the link stays); the
// replaced file keeps its permission bits. What is not a regular file (a device, a FIFO,
// /dev/stdout) is written through directly, never replaced. On any failure the temporary
// file is removed and an Error thrown.
std::string readFileBytes(const std::string& path);
// The same for a file that has no business being large: one over `maxBytes` is refused
// (the message names it and the limit) before a byte of it is read.
std::string readFileBytes(const std::string& path, std::size_t maxBytes);
void writeFileBytes(const std::string& path, std::string_view bytes);

// A regular file mapped into memory for one pass from its start to its end, refused like
// readFileBytes refuses it. release(offset) hands the pages before an offset back, so a
// reader that calls it as it goes keeps only the part in use resident, whatever the
// file's size. The file must not shrink while it is mapped.
class MappedFile {
public:
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const;
    void release(std::size_t upTo);
    // For a reader that reads the bytes once more from the start: release() then hands
    // back again the pages this pass touches.
    void restart() { m_released = 0; }

private:
    void* m_map = nullptr;
    std::size_t m_size = 0;
    std::size_t m_released = 0;
    std::string m_fallback;
};
// The same for content produced piece by piece (an archive entry streamed out): calls
// `nextChunk` until it returns an empty view. An exception from `nextChunk` leaves the
// old file untouched.
void writeFileChunks(const std::string& path, const std::function<std::string_view()>& nextChunk);
// The same for content pushed out piece by piece: `produce` is called once with a
// function that writes a piece. An exception from `produce` leaves the old file untouched.
using PieceWriter = std::function<void(std::string_view)>;
void writeFileStreamed(const std::string& path, const std::function<void(const PieceWriter&)>& produce);

// Reads a text file into UTF-8. A UTF-8 or UTF-16 byte-order mark decides the encoding
// (and is dropped); without one the file is read with `fallback`.
std::string loadText(const std::string& path, const TextCodec& fallback);
// The same for bytes already in memory. `usedBom` tells whether a mark decided.
std::string decodeText(std::string_view bytes, const TextCodec& fallback, bool* usedBom = nullptr);

// Removes every CR and writes the rest as UTF-8 without byte-order mark, or in the
// ANSI code page when `encodingUtf8` is false. The file is created or replaced.
void SaveUnix(const std::string& path, std::string_view data, bool encodingUtf8);
// Writes the text unchanged in the given encoding, without byte-order mark.
void Save(const std::string& path, std::string_view data, const TextCodec& codec);
// Writes a list with CR LF after every line (the ANSI code page unless told otherwise).
void saveLinesCrLf(const std::string& path, const std::vector<std::string>& lines,
                   const TextCodec& codec = TextCodec(TextEncoding::Ansi));

// Splits at CR LF, LF or a lone CR. A final line break does not start an empty line.
std::vector<std::string> splitLines(std::string_view text);
// The same lines as views into `text`, without copying them.
std::vector<std::string_view> splitLineViews(std::string_view text);
// Joins with CR LF between lines, the in-memory form of multi-line texts.
std::string joinCrLf(const std::vector<std::string>& lines);

} // namespace ardelon
