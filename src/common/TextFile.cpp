#include "common/TextFile.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "common/WriteOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace ardelon {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return fmt(tr("%s \"%s\": %s"), what.c_str(), path.c_str(), std::strerror(errno));
}

} // namespace

namespace {

// Opens a file for reading and refuses what is not a regular file: a device (a link to
// /dev/zero), a FIFO or a folder would be read until memory runs out, or block forever.
int openRegularFile(const std::string& path, struct stat& st) {
    // Non-blocking only for the open itself: opening a FIFO would wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Error(systemError(tr("Cannot open file"), path));
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(fmt(tr("'%s' is not a regular file."), quoteShort(path)));
    }
    return fd;
}

} // namespace

std::string readFileBytes(const std::string& path) {
    return readFileBytes(path, std::string::npos);
}

std::string readFileBytes(const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    const int fd = openRegularFile(path, st);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        throw Error(fmt(tr("'%s' is larger than %s; it is not read."), quoteShort(path, 160), std::to_string(maxBytes >> 20) + " MiB"));
    }
    std::string data;
    if (st.st_size > 0)
        data.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int saved = errno;
            ::close(fd);
            errno = saved;
            throw Error(systemError(tr("Cannot read file"), path));
        }
        if (n == 0)
            break;
        if (data.size() + static_cast<size_t>(n) > maxBytes) { // grew while being read
            ::close(fd);
            throw Error(fmt(tr("'%s' is larger than %s; it is not read."), quoteShort(path, 160), std::to_string(maxBytes >> 20) + " MiB"));
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the whole content into an open file; false on a write error (errno set). An
// exception of the code that makes the content passes through.
using Producer = std::function<bool(int fd)>;

Producer chunksOf(const std::function<std::string_view()>& next) {
    return [&next](int fd) {
        for (std::string_view chunk = next(); !chunk.empty(); chunk = next())
            if (!writeAll(fd, chunk))
                return false;
        return true;
    };
}

// A write error inside a pushing producer: unwinds it, then reported like any other.
struct WriteFailed {
    int error;
};

Producer pushedBy(const std::function<void(const PieceWriter&)>& produce) {
    return [&produce](int fd) {
        try {
            produce([fd](std::string_view piece) {
                if (!writeAll(fd, piece))
                    throw WriteFailed{errno};
            });
        } catch (const WriteFailed& e) {
            errno = e.error;
            return false;
        }
        return true;
    };
}

// Follows a chain of symbolic links to the file that really gets replaced, which may not
// exist yet (a link to a file still to be made). Replacing the link itself would turn it
// into a plain file and leave its target stale.
std::string finalTarget(const std::string& path, bool& throughSystemFolder) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)))
            return current.string();
        fs::path next = fs::read_symlink(current, ec);
        if (ec)
            return current.string();
        if (next.is_relative())
            next = current.parent_path() / next;
        current = next.lexically_normal();
        std::string text = current.string();
        // /dev/stdout and /proc/self/fd/N name an open file of this process, not a place in
        // a folder; such a name is written through, never replaced.
        if (text.rfind("/proc/", 0) == 0 || text.rfind("/dev/", 0) == 0)
            throughSystemFolder = true;
    }
    errno = ELOOP;
    throw Error(systemError(tr("Cannot create file"), path));
}

// Writes through the name itself: for devices, FIFOs (a shell's process substitution) and
// the names of this process's own open files, where a rename would destroy what is there.
void writeDirectly(const std::string& path, const Producer& produce, bool regular) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (regular ? O_TRUNC : 0));
    if (fd < 0)
        throw Error(systemError(tr("Cannot open file"), path));
    bool written = false;
    try {
        written = produce(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (!written) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        throw Error(systemError(tr("Cannot write file"), path));
    }
    if (::close(fd) != 0)
        throw Error(systemError(tr("Cannot write file"), path));
}

// Creates a temporary file beside `target` under a name no other writer uses, with the
// mode a new file gets (the umask applies), so two processes never share one.
int createTemporary(const std::string& target, std::string& tmp) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d-%u-%08x.tmp~", static_cast<int>(::getpid()), counter++, rd());
        tmp = target + suffix;
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncFolder(const std::string& target) {
    std::string folder = std::filesystem::path(target).parent_path().string();
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeFileWith(const std::string& path, const Producer& produce, const WriteOptions& options = {});

} // namespace

void writeFileBytes(const std::string& path, std::string_view bytes, const WriteOptions& options) {
    bool given = false;
    const std::function<std::string_view()> next = [&]() -> std::string_view {
        if (given)
            return {};
        given = true;
        return bytes;
    };
    writeFileWith(path, chunksOf(next), options);
}

void writeFileBytes(const std::string& path, std::string_view bytes) { writeFileBytes(path, bytes, WriteOptions{}); }

void writeFileChunks(const std::string& path, const std::function<std::string_view()>& nextChunk) {
    writeFileWith(path, chunksOf(nextChunk));
}

void writeFileStreamed(const std::string& path, const std::function<void(const PieceWriter&)>& produce) {
    writeFileWith(path, pushedBy(produce));
}

namespace {

void writeFileWith(const std::string& path, const Producer& produce, const WriteOptions& options) {
    struct stat st {};
    bool exists = (options.replaceName ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st)) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        throw Error(systemError(tr("Cannot create file"), path));
    }
    // A link, FIFO or device that is replaced rather than followed or written through
    // leaves nothing to keep: the new file gets the mode a new file gets.
    if (exists && options.replaceName && !S_ISREG(st.st_mode))
        exists = false;
    if (exists && !S_ISREG(st.st_mode)) {
        writeDirectly(path, produce, false);
        return;
    }
    std::string target = path;
    if (!options.replaceName) {
        bool throughSystemFolder = false;
        target = finalTarget(path, throughSystemFolder);
        if (throughSystemFolder) {
            writeDirectly(path, produce, exists);
            return;
        }
    }

    std::string tmp;
    int fd = createTemporary(target, tmp);
    if (fd < 0)
        throw Error(systemError(tr("Cannot create file"), path));
    auto fail = [&](bool open) {
        int saved = errno;
        if (open)
            ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        throw Error(systemError(tr("Cannot write file"), path));
    };
    bool written = false;
    try {
        written = produce(fd);
    } catch (...) {
        // The producer gave up (a broken archive entry): no temporary stays behind.
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (!written)
        fail(true);
    if (exists) {
        // The replacement keeps the old file's permission bits and, where we may, its owner.
        if (::fchmod(fd, st.st_mode & 07777) != 0)
            fail(true);
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
            (void)!::fchown(fd, st.st_uid, st.st_gid);
    }
    // The data must be on disk before the rename, or a crash could leave an empty file
    // under the old name.
    if (options.sync && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(true);
    if (::close(fd) != 0)
        fail(false);
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        fail(false);
    if (options.sync)
        syncFolder(target);
}

} // namespace

std::string decodeText(std::string_view bytes, const TextCodec& fallback, bool* usedBom) {
    if (usedBom)
        *usedBom = true;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return TextCodec(TextEncoding::Utf8).decode(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == std::string_view("\xFF\xFE", 2))
        return TextCodec(TextEncoding::Utf16LE).decode(bytes.substr(2));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == std::string_view("\xFE\xFF", 2))
        return TextCodec(TextEncoding::Utf16BE).decode(bytes.substr(2));
    if (usedBom)
        *usedBom = false;
    return fallback.decode(bytes);
}

std::string loadText(const std::string& path, const TextCodec& fallback) {
    return decodeText(readFileBytes(path), fallback);
}

void SaveUnix(const std::string& path, std::string_view data, bool encodingUtf8) {
    SaveUnix(path, data, encodingUtf8, WriteOptions{});
}

void SaveUnix(const std::string& path, std::string_view data, bool encodingUtf8, const WriteOptions& options) {
    std::string text;
    text.reserve(data.size());
    for (char c : data)
        if (c != '\r')
            text += c;
    if (encodingUtf8)
        writeFileBytes(path, sanitizeUtf8(text), options);
    else
        writeFileBytes(path, TextCodec(TextEncoding::Ansi).encode(text), options);
}

void Save(const std::string& path, std::string_view data, const TextCodec& codec) {
    writeFileBytes(path, codec.encode(data));
}

void saveLinesCrLf(const std::string& path, const std::vector<std::string>& lines, const TextCodec& codec) {
    saveLinesCrLf(path, lines, codec, WriteOptions{});
}

void saveLinesCrLf(const std::string& path, const std::vector<std::string>& lines, const TextCodec& codec,
                   const WriteOptions& options) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    writeFileBytes(path, codec.encode(text), options);
}

std::vector<std::string_view> splitLineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string_view> views = splitLineViews(text);
    return {views.begin(), views.end()};
}

std::string joinCrLf(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

MappedFile::MappedFile(const std::string& path) {
    struct stat st {};
    const int fd = openRegularFile(path, st);
    m_size = static_cast<std::size_t>(st.st_size);
    if (m_size > 0) {
        void* map = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            m_map = map;
            ::madvise(map, m_size, MADV_SEQUENTIAL);
        }
    }
    ::close(fd);
    if (m_size > 0 && !m_map) {
        m_fallback = readFileBytes(path); // a file system that cannot map files
        m_size = m_fallback.size();
    }
}

MappedFile::~MappedFile() {
    if (m_map)
        ::munmap(m_map, m_size);
}

std::string_view MappedFile::bytes() const {
    if (m_map)
        return {static_cast<const char*>(m_map), m_size};
    return m_fallback;
}

void MappedFile::release(std::size_t upTo) {
    if (!m_map)
        return;
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = std::min(upTo, m_size) / page * page;
    if (end <= m_released)
        return;
    // The pages stay in the page cache; only this process stops holding them. Touching
    // them again reads them back in, so this is never wrong, only slower.
    ::madvise(static_cast<char*>(m_map) + m_released, end - m_released, MADV_DONTNEED);
    m_released = end;
}

} // namespace ardelon
