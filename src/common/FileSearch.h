#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ardelon {

enum class EntryKind { Files, Folders };

// Appends to `list` every entry of `folder` whose name matches the wildcard `pattern`
// ("*" and "?", compared without regard to case; "*.*" matches every name, as on the
// map disc's home platform) and is of `kind`: as a full path, or relative to `base`
// when one is given. When recursive, the hits of every subfolder follow the folder's
// own. Entries come in name order. Returns how many were appended.
int findEntries(const std::string& folder, const std::string& pattern, const std::optional<std::string>& base,
                EntryKind kind, std::vector<std::string>& list, bool recursive);

// Wildcard match used by findEntries.
bool wildcardMatch(const std::string& pattern, const std::string& name);

// The folder with one slash at its end; "" is the current folder, "./".
std::string withSlash(const std::string& folder);
// Whether the path names a regular file (or a link to one). Never throws: what cannot be
// looked at counts as no file.
bool isRegularFile(const std::string& path);

} // namespace ardelon
