#pragma once

#include "poifiles/TPOIStruct.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// The ASC text format: one POI per line, fields separated by commas, a double quote
// toggling a quoted state in which commas do not separate. Field order: longitude,
// latitude, name, country, region, city, street, house number, phone.
namespace ardelon {

// Field n (counting from 1) of an ASC line, cleaned: spaces trimmed, dequoted, trimmed
// again. A field the line does not reach is empty.
std::string getAscField(int n, std::string_view line);

// Removes one pair of enclosing double quotes and, inside them, collapses every run of
// double quotes into one. Text without enclosing quotes comes back unchanged; a lone
// double quote becomes empty.
std::string dequoteAscField(std::string_view text);

// The nine fields of a line as getAscField cuts them, before cleaning, in one pass over
// the line; fields the line does not reach are empty. cleanAscField then does what
// getAscField does to a field.
inline constexpr std::size_t kAscFieldCount = 9;
void ascFields(std::string_view line, std::array<std::string_view, kAscFieldCount>& fields);
std::string cleanAscField(std::string_view raw);

// Whether a line carries no POI: blank, or its first visible character is ";".
bool isAscCommentLine(std::string_view line);

// Makes a text safe for the quoted fields of an ASC line: double quotes go, line feeds
// and carriage returns become the two characters \n and \r.
std::string cleanAscText(std::string_view text);

// The two line shapes the program writes. Values are inserted as they are (callers that
// need it use cleanAscText first).
std::string ascBasicLine(const TPOIStruct& poi);
std::string ascExtendedLine(const TPOIStruct& poi);
// The same appended to `out`, for writers that gather many lines in one buffer.
void appendAscBasicLine(std::string& out, const TPOIStruct& poi);
void appendAscExtendedLine(std::string& out, const TPOIStruct& poi);

// Append one line per record, in list order.
void appendAscFormat(const PoiList& list, std::vector<std::string>& output);
void appendAscNewFormat(const PoiList& list, std::vector<std::string>& output);

} // namespace ardelon
