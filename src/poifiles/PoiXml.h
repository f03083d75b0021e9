#pragma once

#include <cstddef>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

// What the GPX and KML readers share: parsing with a readable error, and element
// lookups by local name (so "gpx:wpt" counts as "wpt").
namespace ardelon::poixml {

// Parses UTF-8 text in place: the document points into `text`, which must outlive it and
// is changed by the parse. Only the five predefined entities and character references
// are expanded: a DOCTYPE never makes the parser fetch or expand anything. Text that is
// not well-formed XML throws Error with the parser's message and its line, counted in
// the unchanged text that `original` gives back (needed only then).
void parseDocument(pugi::xml_document& doc, std::string& text, const std::function<std::string()>& original);

std::string_view localName(const pugi::xml_node& node);
bool hasLocalName(const pugi::xml_node& node, std::string_view name);
bool hasLocalNameNoCase(const pugi::xml_node& node, std::string_view name);
// The first child element with that local name, or an empty node.
pugi::xml_node childElement(const pugi::xml_node& node, std::string_view name);
// The text directly inside an element: its text and character-data sections joined.
// Longer than a POI field may be: throws FieldTooLong, which the reader turns into an
// error naming the line (it holds the text to count lines in).
std::string elementText(const pugi::xml_node& node);
struct FieldTooLong {
    std::ptrdiff_t offset; // of the element in the parsed text
};
// Whether the element holds exactly one text or character-data section and nothing else.
bool isTextOnly(const pugi::xml_node& node);

} // namespace ardelon::poixml
