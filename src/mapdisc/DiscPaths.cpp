/*
 * Resolves disc paths whose case may differ from the stored names, and checks names and paths read
 * from disc files. findPathNoCase walks a path part by part, keeping an exact match and otherwise
 * taking a directory entry equal but for case; spelledLike does the same below a root but keeps
 * the parts it cannot match. removeStaleTemporaries reads the process id out of the writer's
 * temporary names and deletes the files whose process is gone.
 */
#include "mapdisc/DiscPaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace ardelon::mapdisc {

namespace {
bool equalNoCase(const std::string& a, const std::string& b) {
    // Compares byte by byte with std::tolower, so the bytes of a multibyte UTF-8 character must
    // match exactly.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

std::string findPathNoCase(const std::string& path) {
    std::error_code ec;
    if (path.empty())
        return {};
    if (fs::exists(path, ec))
        return path;
    fs::path p(path);
    fs::path built = p.root_path();
    for (const auto& part : p.relative_path()) {
        const std::string name = part.string();
        if (name.empty())
            continue;
        fs::path exact = built / part;
        if (name == "." || name == ".." || fs::exists(exact, ec)) {
            built = exact;
            continue;
        }
        bool found = false;
        const fs::path dir = built.empty() ? fs::path(".") : built;
        // The first entry in directory order that matches is taken, so of two names that differ
        // only in case, the listing decides which one wins. An unreadable directory ends the loop
        // with nothing found, and the lookup yields "".
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            if (equalNoCase(it->path().filename().string(), name)) {
                built = built / it->path().filename();
                found = true;
                break;
            }
        }
        if (!found)
            return {};
    }
    return built.string();
}

std::string spelledLike(const std::string& root, const std::string& relative) {
    std::error_code ec;
    fs::path built(root);
    fs::path out;
    // Once one part is missing, onDisc stays false and every later part is appended as given: with
    // the disc holding "MAPS", "Maps/New/a.txt" becomes "MAPS/New/a.txt".
    bool onDisc = !root.empty();
    for (const auto& part : fs::path(relative).relative_path()) {
        const std::string name = part.string();
        if (name.empty())
            continue;
        if (onDisc && !fs::exists(built / part, ec)) {
            onDisc = false;
            for (fs::directory_iterator it(built, ec), end; !ec && it != end; it.increment(ec))
                if (equalNoCase(it->path().filename().string(), name)) {
                    out /= it->path().filename();
                    built /= it->path().filename();
                    onDisc = true;
                    break;
                }
            if (onDisc)
                continue;
        }
        out /= part;
        if (onDisc)
            built /= part;
    }
    return out.string();
}

bool existsNoCase(const std::string& path) {
    return !findPathNoCase(path).empty();
}

namespace {
// The process id in a temporary file name of the safe writer, or 0 for another name.
long writerOfTemporary(const std::string& name) {
    static constexpr std::string_view suffix = ".tmp~";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    // ".<pid>-<counter>-<8 hex>.tmp~": the third dot from the end starts the pid.
    const std::string stem = name.substr(0, name.size() - suffix.size());
    // Example: for "a.dat.1234-5-1a2b3c4d.tmp~", dash2 sits before "1a2b3c4d", dash1 before "5"
    // and the dot before "1234", so the pid is 1234.
    const size_t dash2 = stem.rfind('-');
    const size_t dash1 = dash2 == std::string::npos || dash2 == 0 ? std::string::npos : stem.rfind('-', dash2 - 1);
    const size_t dot = dash1 == std::string::npos ? std::string::npos : stem.rfind('.', dash1);
    if (dot == std::string::npos || dot == 0)
        return 0;
    long pid = 0;
    const char* first = stem.data() + dot + 1;
    const char* last = stem.data() + dash1;
    auto res = std::from_chars(first, last, pid);
    return res.ec == std::errc() && res.ptr == last && pid > 0 ? pid : 0;
}

bool processAlive(long pid) {
    // The program's own process counts as alive. Signal 0 only tests for existence, and EPERM
    // means the process exists under another user, so a file is stale only when its process is
    // missing.
    return pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
} // namespace

void removeStaleTemporaries(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> stale;
    // Paths are collected first and removed after the walk, so deleting never disturbs the running
    // iterator.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // is_regular_file follows links, so the separate symlink test keeps links from being
        // judged or removed.
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const long pid = writerOfTemporary(it->path().filename().string());
        if (pid > 0 && !processAlive(pid))
            stale.push_back(it->path());
    }
    for (const auto& p : stale)
        fs::remove(p, ec);
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool staysInside(const std::string& relative) {
    std::string s = relative;
    std::replace(s.begin(), s.end(), '\\', '/');
    size_t pos = 0;
    // Both separators count, and any part equal to ".." rejects the path, even "a/../b".
    while (pos <= s.size()) {
        size_t slash = s.find('/', pos);
        std::string part = s.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    return s.find('\0') == std::string::npos;
}

std::string joinPath(const std::string& a, const std::string& b) {
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aSlash = a.back() == '/';
    const bool bSlash = b.front() == '/';
    // For example, "a/" + "/b" gives "a/b" and "a" + "b" gives "a/b"; an empty side returns the
    // other unchanged.
    if (aSlash && bSlash)
        return a + b.substr(1);
    if (aSlash || bSlash)
        return a + b;
    return a + "/" + b;
}

} // namespace ardelon::mapdisc
