#pragma once

#include "mapdisc/DiscTree.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ardelon {
class RegexMatcher;
}

namespace ardelon::mapdisc {

// Pure readers of the map disc's tag-line files: bytes in, facts out. None of them
// touches a file; every input, however broken, gives a result or an ardelon::Error.

// Text of a definition file as the program holds it: a UTF-8 or UTF-16 byte-order mark
// decides and is dropped, otherwise the bytes are UTF-8 (invalid sequences replaced).
std::string definitionText(std::string_view bytes);

struct CdromToc {
    std::optional<std::string> dbver;   // last parenthesised run of the db: line
    std::optional<std::string> volume;  // the number after "CD_" of the Volume: line
    std::optional<std::string> version; // the Version: line
    std::optional<std::string> area;    // the Area: line, trimmed
};
CdromToc parseCdromToc(std::string_view bytes);

// The TPD-UPI folder name of the DIC file.
std::optional<std::string> parseTpdUpi(std::string_view bytes);

struct LanguageEntry {
    std::string name;       // the language folder name
    TInteger number;        // the language number
    std::string numberText; // the number as written (trimmed)
};
struct Info25 {
    std::optional<std::string> defaultLang; // TPD-DEF, trimmed
    std::vector<LanguageEntry> languages;   // TPD-LSC lines in file order
};
Info25 parseInfo25(std::string_view bytes);

// The lines of a language category file, indexed by tag and first field, so each
// lookup of a category's lines touches only those lines. A tag line is one line: a
// pattern never reaches into the next one.
class CategoryText {
public:
    CategoryText() = default;
    explicit CategoryText(std::string text);
    // The index points into the text: a copy would point into the original's.
    CategoryText(const CategoryText&) = delete;
    CategoryText& operator=(const CategoryText&) = delete;
    CategoryText(CategoryText&&) = default;
    CategoryText& operator=(CategoryText&&) = default;

    const std::string& text() const { return m_text; }
    const std::vector<std::string_view>& lines() const { return m_lines; }
    // Indexes of the lines with this tag and first field, in file order.
    std::span<const int> linesOf(std::string_view tag, std::string_view key) const;
    // Indexes of the lines with this tag, in file order.
    const std::vector<int>& linesWithTag(std::string_view tag) const;

    // The first line of tag whose first field is the id and that matches the pattern;
    // the matcher then holds that match. False when none does.
    bool firstMatch(RegexMatcher& matcher, const std::string& pattern, std::string_view tag, int id) const;

private:
    struct TagIndex {
        std::vector<int> lines;             // file order
        std::vector<std::string_view> keys; // sorted; the views point into m_text
        std::vector<int> keyed;             // the line of each key, file order among equal keys
    };
    const TagIndex* tagIndex(std::string_view tag) const;

    std::string m_text;
    std::vector<std::string_view> m_lines;
    // A language file has a handful of tags and one key per category and tag. The keys are
    // views into the text in one sorted array per tag: building the index of 50,000
    // categories allocates no string or list per key, and a lookup makes none.
    std::unordered_map<std::string_view, TagIndex> m_tags;
};

// Whether a member line (TPD-GRP) of the group lists the id. A group lists a category at
// most once: a second entry would show it twice and outlive its deletion.
bool groupListsMember(const CategoryText& text, int group, int id);

// How the tree build learns a category's image: the image index for the id, or -1.
using ImageLookup = std::function<int(int id)>;

// Builds the category tree from the category text: the members of group 0 and their
// groups, then "[Unlinked items]" (unlinkedCaption) with every category that has a
// TPD-CAT line but no node. A group already on the path to a node is not expanded
// again, so self-listing or cyclic group lines end; a tree that grows past maxNodes
// raises an Error.
void buildCategoryTree(const CategoryText& text, DiscTree& tree, const ImageLookup& images,
                       const std::string& unlinkedCaption, size_t maxNodes = 1000000);

// The node text: "name (id) *" for categories with user tables, "name (id) " else.
std::string nodeText(const std::string& name, int id, bool custompoi);

// A decimal integer in the whole text (after trimming blanks), or an Error naming it.
int toInteger(const std::string& text);

} // namespace ardelon::mapdisc
