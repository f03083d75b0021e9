#include "common/TextFile.h"

#include "common/Error.h"
#include "common/Translator.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <unistd.h>

namespace ardelon {

namespace {

std::string systemError(const std::string& what, const std::string& path) {
    return fmt(tr("%s \"%s\": %s"), what.c_str(), path.c_str(), std::strerror(errno));
}

} // namespace

std::string readFileBytes(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error(systemError(tr("Cannot open file"), path));
    std::string data;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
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
        data.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return data;
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
    bool given = false;
    writeFileChunks(path, [&]() -> std::string_view {
        if (given)
            return {};
        given = true;
        return bytes;
    });
}

void writeFileChunks(const std::string& path, const std::function<std::string_view()>& nextChunk) {
    std::string tmp = path + ".tmp~";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Error(systemError(tr("Cannot create file"), path));
    try {
        for (std::string_view chunk = nextChunk(); !chunk.empty(); chunk = nextChunk()) {
            const char* p = chunk.data();
            size_t left = chunk.size();
            while (left > 0) {
                ssize_t n = ::write(fd, p, left);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    throw Error(systemError(tr("Cannot write file"), path));
                }
                p += n;
                left -= static_cast<size_t>(n);
            }
        }
    } catch (...) {
        // A failed write or a producer that gave up: no half file stays behind.
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        throw Error(systemError(tr("Cannot write file"), path));
    }
    // Keep the permissions of a file we replace.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        ::chmod(tmp.c_str(), st.st_mode & 07777);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        throw Error(systemError(tr("Cannot write file"), path));
    }
}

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
    std::string text;
    text.reserve(data.size());
    for (char c : data)
        if (c != '\r')
            text += c;
    if (encodingUtf8)
        writeFileBytes(path, sanitizeUtf8(text));
    else
        writeFileBytes(path, TextCodec(TextEncoding::Ansi).encode(text));
}

void Save(const std::string& path, std::string_view data, const TextCodec& codec) {
    writeFileBytes(path, codec.encode(data));
}

void saveLinesCrLf(const std::string& path, const std::vector<std::string>& lines, const TextCodec& codec) {
    std::string text;
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    writeFileBytes(path, codec.encode(text));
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

} // namespace ardelon
