/*
 * Computes SHA-1 digests of files through OpenSSL's EVP interface, as lowercase hex. calcDigests
 * cuts one file into segments of blocks × kDigestChunk bytes and fills a TDigestInfo with one
 * digest per segment, and addHashEntry turns that into FileName/FileSize/CheckSumSize/CheckSum
 * lines. forEachSegmentDigest instead streams digests of segments of any size to a callback. Both
 * open files only through openPackageFile and read through readChunk, so only regular files are
 * read and a short read means the end of the file.
 */
#include "mibexport/Digest.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ardelon {

namespace {

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// Each byte becomes two lowercase digits, high nibble first: 0xA7 gives "a7", so a 20-byte SHA-1
// gives 40 characters.
std::string toHex(const unsigned char* md, unsigned len) {
    static const char digits[] = "0123456789abcdef";
    std::string out(len * 2, '0');
    for (unsigned i = 0; i < len; ++i) {
        out[2 * i] = digits[md[i] >> 4];
        out[2 * i + 1] = digits[md[i] & 15];
    }
    return out;
}

// One SHA-1 computation that can be finished and started again.
class Sha1 {
public:
    Sha1() : m_ctx(EVP_MD_CTX_new()) {
        if (!m_ctx)
            throw Error("SHA-1: out of memory");
        // The context is ready at once, so add can follow construction directly; after finish,
        // restart must come before the next add.
        restart();
    }
    void restart() {
        if (EVP_DigestInit_ex(m_ctx.get(), EVP_sha1(), nullptr) != 1)
            throw Error("SHA-1 is not available");
    }
    void add(const void* data, size_t n) { EVP_DigestUpdate(m_ctx.get(), data, n); }
    std::string finish() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_DigestFinal_ex(m_ctx.get(), md, &len);
        return toHex(md, len);
    }

private:
    MdCtx m_ctx;
};

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
std::string readError(const std::string& path) {
    return fmt(tr("%s \"%s\": %s"), tr("Cannot read file"), path, std::strerror(errno));
}

// Closes its descriptor when it goes out of scope, also when an Error is thrown; -1 is held
// without being closed, and copying is deleted so nothing is closed twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a package file to read it, refusing what is not a regular file before anything
// waits: a FIFO on a card has no writer, and a plain open would wait for one forever. A
// symbolic link is not followed either. -1 (errno ENOENT) when nothing has the name.
int openPackageFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return -1;
        // O_NOFOLLOW gives ELOOP for a symbolic link as the last part of the path, so a link is
        // reported as not a regular file rather than as a read error.
        if (errno == ELOOP)
            throw Error(fmt(tr("'%s' is not a regular file."), quoteShort(path)));
        throw Error(readError(path));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error(fmt(tr("'%s' is not a regular file."), quoteShort(path)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads up to a full chunk (short only at the end of the file).
ssize_t readChunk(int fd, char* buf, size_t size, const std::string& path) {
    // read may return fewer bytes than asked, so the loop goes on until the buffer is full or read
    // returns 0, retrying interrupted reads.
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, buf + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(readError(path));
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

void calcDigests(const std::string& path, int blocks, TDigestInfo& info) {
    Fd fd(openPackageFile(path));
    // Only a caller's block count is scaled; 0 takes kDigestBlocks unchanged, and a size of -1
    // skips the doubling. With segment S, a file of 20·S gives 20 > 8, then 10 > 8, then 5, so
    // blocks ends four times larger.
    if (blocks > 0) {
        struct stat st {};
        const long long size = fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
        // At most 8 full segments and a partial one.
        while (size / (static_cast<long long>(blocks) * kDigestChunk) > 8)
            blocks *= 2;
    }
    info.digests.assign(1, std::string());
    info.fileSize = -1;
    if (blocks == 0)
        blocks = kDigestBlocks;
    info.digestSize = static_cast<int32_t>(static_cast<long long>(blocks) * kDigestChunk);
    if (fd.get() < 0)
        return;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif

    // Reading in larger pieces costs fewer system calls; the segment logic below still
    // goes chunk by chunk.
    constexpr size_t kRead = 64 * kDigestChunk;
    std::unique_ptr<char[]> buf(new char[kRead]);
    Sha1 sha;
    long long count = 0;
    const long long segment = info.digestSize;
    size_t slot = 0;
    bool full = true;
    // A chunk shorter than kDigestChunk ends the file and closes the last segment. With segments
    // of two chunks and a file of two chunks, the second chunk finishes digest 0 and opens slot 1,
    // the next read returns 0, and the slot is dropped; with 2.5 chunks the half chunk finishes
    // slot 1 instead.
    while (full) {
        const ssize_t got = readChunk(fd.get(), buf.get(), kRead, path);
        size_t offset = 0;
        // An empty read is one empty chunk; a read of several chunks is walked chunk by chunk.
        do {
            const size_t n = std::min<size_t>(kDigestChunk, static_cast<size_t>(got) - offset);
            if (n > 0) {
                sha.add(buf.get() + offset, n);
                count += static_cast<long long>(n);
                offset += n;
            }
            full = n == static_cast<size_t>(kDigestChunk);
            if (n == 0 && count % segment == 0) {
                // The file ended at a segment boundary (or is empty): the slot opened for
                // the next segment stays unused.
                info.digests.pop_back();
                full = false;
                break;
            }
            if (!full || count % segment == 0) {
                info.digests[slot] = sha.finish();
                sha.restart();
                if (full) {
                    info.digests.emplace_back();
                    ++slot;
                }
            }
        } while (full && offset < static_cast<size_t>(got));
    }
    info.fileSize = static_cast<int32_t>(count);
}

// An empty file yields no digest and a missing one a single empty digest, so both give an empty
// string.
std::string firstDigest(const std::string& path) {
    TDigestInfo info;
    calcDigests(path, 0, info);
    return info.digests.empty() ? std::string() : info.digests.front();
}

// Digests after the first are numbered from 1 (CheckSum, CheckSum1, CheckSum2), and the entry ends
// in an empty line. A missing file is written with FileSize "-1" and one empty CheckSum.
void addHashEntry(const std::string& path, const std::string& prefix, std::vector<std::string>& list) {
    TDigestInfo info;
    calcDigests(path, kDigestBlocks, info);
    list.push_back(fmt("FileName = \"%s%s\"", prefix, fs::path(path).filename().string()));
    list.push_back(fmt("FileSize = \"%d\"", info.fileSize));
    list.push_back(fmt("CheckSumSize = \"%d\"", info.digestSize));
    for (size_t i = 0; i < info.digests.size(); ++i) {
        if (i == 0)
            list.push_back(fmt("CheckSum = \"%s\"", info.digests[i]));
        else
            list.push_back(fmt("CheckSum%d = \"%s\"", static_cast<int>(i), info.digests[i]));
    }
    list.emplace_back();
}

// Files that cannot be stat'ed count as nothing; stat follows symbolic links, unlike
// openPackageFile.
int32_t sumFileSizes(const std::vector<std::string>& files) {
    long long total = 0;
    for (const auto& f : files) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0)
            total += static_cast<long long>(st.st_size);
    }
    return static_cast<int32_t>(total);
}

// A path that is not a directory, or cannot be checked, gives an empty list, while an error during
// the walk throws. Entries whose type cannot be read are left out, and sorting by path text makes
// the order independent of the file system.
std::vector<std::string> listFilesRecursive(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return out;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec))
            out.push_back(it->path().string());
    }
    if (ec)
        throw Error(fmt(tr("%s \"%s\": %s"), tr("Cannot read folder"), folder, ec.message()));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> segmentDigests(const std::string& path, long long segmentSize) {
    std::vector<std::string> out;
    forEachSegmentDigest(path, segmentSize, [&out](long long, const std::string& digest) {
        out.push_back(digest);
        return true;
    });
    return out;
}

// Unlike calcDigests, a missing file throws here. Segment borders do not depend on read sizes:
// each step digests up to the end of the segment or of the buffer, whichever comes first, so a 3
// MiB segment spans three reads. Returning false for a full segment stops at once; the trailing
// partial segment comes last, and its return value is unused. An empty file or a non-positive size
// calls nothing.
void forEachSegmentDigest(const std::string& path, long long segmentSize,
                          const std::function<bool(long long index, const std::string& digest)>& segment) {
    if (segmentSize <= 0)
        return;
    Fd fd(openPackageFile(path));
    if (fd.get() < 0)
        throw Error(readError(path));
    constexpr size_t kRead = 1 << 20;
    std::unique_ptr<char[]> buf(new char[kRead]);
    Sha1 sha;
    long long inSegment = 0, index = 0;
    while (true) {
        const ssize_t got = readChunk(fd.get(), buf.get(), kRead, path);
        size_t offset = 0;
        while (offset < static_cast<size_t>(got)) {
            const size_t n = static_cast<size_t>(
                std::min<long long>(segmentSize - inSegment, static_cast<long long>(got) - static_cast<long long>(offset)));
            sha.add(buf.get() + offset, n);
            offset += n;
            inSegment += static_cast<long long>(n);
            if (inSegment == segmentSize) {
                if (!segment(index++, sha.finish()))
                    return;
                sha.restart();
                inSegment = 0;
            }
        }
        // A full read may still be followed by nothing, which the next read of 0 bytes ends.
        if (static_cast<size_t>(got) < kRead)
            break;
    }
    if (inSegment > 0)
        segment(index, sha.finish());
}

std::string sha1Hex(std::string_view bytes) {
    Sha1 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.finish();
}

} // namespace ardelon
