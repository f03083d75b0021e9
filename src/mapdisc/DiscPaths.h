#pragma once

#include <string>

namespace ardelon::mapdisc {

// File names on a map disc are matched without regard to case (the disc was made on a
// platform that ignores it). Returns the existing path whose components equal those of
// `path` but for case (the exact spelling preferred), or "" when there is none.
std::string findPathNoCase(const std::string& path);
bool existsNoCase(const std::string& path);
// `relative` (below `root`) with every leading part that `root` has, case ignored, spelled
// as there; from the first part it lacks on, the parts keep their spelling. An overlay
// folder must be spelled as its disc folder: the image tool merges folders by exact name
// and renames one of two names that differ only in case.
std::string spelledLike(const std::string& root, const std::string& relative);

// Removes, below `folder`, the temporary files the safe writer leaves when its process
// was killed mid-write (".<pid>-<n>-<hex>.tmp~" beside the target) whose process is gone.
// Symbolic links are not followed; failures are ignored.
void removeStaleTemporaries(const std::string& folder);

// Whether a name read from a disc file is usable as one folder name: not empty, no
// separator, not "." or "..". A name that is not could lead a path out of its folder.
bool isPlainName(const std::string& name);
// Whether a relative path read from a disc file stays below its base folder.
bool staysInside(const std::string& relative);

// a + "/" + b without doubling the separator.
std::string joinPath(const std::string& a, const std::string& b);

} // namespace ardelon::mapdisc
