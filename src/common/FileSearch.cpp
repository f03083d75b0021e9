/*
 * Lists folder entries by a case-insensitive wildcard, in name order and optionally down through
 * subfolders, plus two small path helpers. findEntries reads a whole folder, sorts it, collects
 * the matches and then recurses into every subfolder, whether that subfolder's own name matched or
 * not.
 */
#include "common/FileSearch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace ardelon {

bool wildcardMatch(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Iterative matcher with backtracking on the last star: linear for typical patterns.
    size_t p = 0, n = 0, star = std::string::npos, mark = 0;
    auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

int findEntries(const std::string& folder, const std::string& pattern, const std::optional<std::string>& base,
                EntryKind kind, std::vector<std::string>& list, bool recursive) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A folder that cannot be opened, or an error while reading it, ends the listing quietly with
    // whatever was read so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    int count = 0;
    auto relative = [&](const fs::path& p) {
        if (!base)
            return p.string();
        std::error_code e2;
        fs::path r = fs::relative(p, *base, e2);
        return e2 ? p.string() : r.string();
    };
    std::vector<fs::path> subfolders;
    for (const auto& e : entries) {
        std::error_code e2;
        // An entry whose type cannot be read counts as a file.
        bool isDir = e.is_directory(e2);
        std::string name = e.path().filename().string();
        if (isDir)
            subfolders.push_back(e.path());
        if ((kind == EntryKind::Folders) == isDir && wildcardMatch(pattern, name)) {
            list.push_back(relative(e.path()));
            ++count;
        }
    }
    if (recursive)
        for (const auto& sub : subfolders)
            count += findEntries(sub.string(), pattern, base, kind, list, true);
    return count;
}

std::string withSlash(const std::string& folder) {
    if (folder.empty())
        return "./";
    return folder.back() == '/' ? folder : folder + '/';
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace ardelon
