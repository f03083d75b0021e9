#include "mapdisc/DiscPaths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ardelon::mapdisc {

namespace {
bool equalNoCase(const std::string& a, const std::string& b) {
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

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

bool staysInside(const std::string& relative) {
    std::string s = relative;
    std::replace(s.begin(), s.end(), '\\', '/');
    size_t pos = 0;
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
    if (aSlash && bSlash)
        return a + b.substr(1);
    if (aSlash || bSlash)
        return a + b;
    return a + "/" + b;
}

} // namespace ardelon::mapdisc
