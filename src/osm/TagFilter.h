#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon::osm {

// The tags of one object as the filter sees them: the value of a key, or null when the
// object has no such tag.
class TagLookup {
public:
    virtual ~TagLookup() = default;
    virtual const char* value(const std::string& key) const = 0;
};

// A small tag filter, written by people on a command line or in a text box:
//
//   filter      = alternative { ";" alternative }
//   alternative = expr [ "as" TEXT ]             the label names POIs without a name
//   expr        = term { "or" term }
//   term        = factor { "and" factor }
//   factor      = "not" factor | "(" expr ")" | test
//   test        = KEY                            the tag is present (also KEY=*)
//               | KEY "=" VALUE { "," VALUE }    its value is one of these
//               | KEY "!=" VALUE { "," VALUE }   absent, or none of these
//               | KEY "~" REGEX                  its value matches (PCRE, UTF-8)
//               | KEY "!~" REGEX                 absent, or does not match
//
// KEY, VALUE and TEXT are bare words (anything but blanks and = ! ~ , ; ( ) ") or double-
// quoted ("" or \" for a quote inside). A bare REGEX runs to the next blank, ";" or ")";
// quote one that holds those. "and", "or", "not", "as" are words of the grammar in any
// letter case; quote a key spelled like them.
//
// Without "as", the label of a POI is the object's value of the first key the matching
// alternative tests positively that the object has (`amenity=fuel,charging_station`
// labels "fuel" or "charging_station").
class TagFilter {
public:
    // Throws Error with the position of the fault for text that is no filter.
    explicit TagFilter(std::string_view text);
    ~TagFilter();
    TagFilter(TagFilter&&) noexcept;
    TagFilter& operator=(TagFilter&&) noexcept;

    // Whether the object matches; with `label`, the label of the first alternative that
    // matches is stored there.
    bool matches(const TagLookup& tags, std::string* label = nullptr) const;

    // The keys every alternative needs present to match; empty when some alternative
    // can match without any particular key. Lets a reader skip objects cheaply.
    const std::vector<std::string>& anchorKeys() const;

    struct Node;
    struct Alternative;

private:
    std::vector<std::unique_ptr<Alternative>> m_alternatives;
    std::vector<std::string> m_anchorKeys;
};

} // namespace ardelon::osm
