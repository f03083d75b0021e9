#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ardelon::package {

// Paths inside a card or a package folder. FAT cards do not keep the case of names, so
// names match in any case of their letters; and nothing there is followed through a
// link, since a link would take the reading (and a later write) somewhere off the card.

// The entry of `dir` named `name` in any case of its letters, looked up without following
// links; nothing when there is none.
std::optional<std::filesystem::path> childNoCase(const std::filesystem::path& dir, std::string_view name);

// `relative` ("/" or "\" between its parts) below `root`, component by component without
// regard to case. Every component on the way must be a real folder, not a link; the last
// one may be anything (the caller checks what it is). Nothing when a component is missing,
// is in the way or leads out of `root`; `problem` (when given) then says why where there
// is more to say than "missing".
std::optional<std::filesystem::path> resolveBelow(const std::filesystem::path& root, std::string_view relative,
                                                  std::string* problem = nullptr);

} // namespace ardelon::package
