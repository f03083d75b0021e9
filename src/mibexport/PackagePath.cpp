/*
 * Resolves paths on a card without relying on letter case or following links. childNoCase finds
 * one entry, trying the exact name before scanning the folder. resolveBelow walks a relative path
 * one component at a time through childNoCase, refusing '..' and any step through something that
 * is not a real folder.
 */
#include "mibexport/PackagePath.h"

#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/Translator.h"

#include <algorithm>

namespace ardelon::package {

namespace fs = std::filesystem;

std::optional<fs::path> childNoCase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    const fs::path exact = dir / std::string(name);
    // The exact name wins when two entries differ only in case; symlink_status keeps a link itself
    // from being followed.
    if (fs::exists(fs::symlink_status(exact, ec)))
        return exact;
    if (!fs::is_directory(fs::symlink_status(dir, ec)))
        return std::nullopt;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (equalsNoCase(e.path().filename().string(), name))
            return e.path();
    return std::nullopt;
}

std::optional<fs::path> resolveBelow(const fs::path& root, std::string_view relative, std::string* problem) {
    std::string rel(relative);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    fs::path current = root;
    size_t start = 0;
    // The <= lets the last part after the final slash be handled; empty and '.' parts from doubled
    // or trailing slashes are skipped.
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos)
            slash = rel.size();
        const std::string part = rel.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (problem)
                *problem = tr("leaves the card");
            return std::nullopt;
        }
        std::error_code ec;
        // The test is on the component reached so far, so the last component may be any kind of
        // entry; root itself is not tested.
        if (current != root && !fs::is_directory(fs::symlink_status(current, ec))) {
            if (problem && fs::is_symlink(fs::symlink_status(current, ec)))
                *problem = fmt(tr("'%s' is a link; links on a card are not followed"), quoteShort(current.string(), 160));
            return std::nullopt;
        }
        auto next = childNoCase(current, part);
        if (!next)
            return std::nullopt;
        current = *next;
    }
    return current;
}

} // namespace ardelon::package
