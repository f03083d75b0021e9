#pragma once

#include "mapview/MapPage.h"
#include "poifiles/TPOIStruct.h"

#include <string>
#include <string_view>

namespace ardelon {

// The title a page must carry before it gets any call.
inline constexpr const char* kMapPageTitle = "GMap";

// The zoom range of the map fields, and their designed value.
inline constexpr int kMinMapZoom = 3;
inline constexpr int kMaxMapZoom = 18;
inline constexpr int kDefaultMapZoom = 10;

// A coordinate text the map accepts: an optional minus sign, then digits with at most one
// "." among them and at least one digit ("-.5", "14.", "050.1"). No blanks, no exponent,
// no plus sign, no comma.
bool isMapNumber(std::string_view text);

// A coordinate text that passed isMapNumber, as a script number literal of the same
// value. Leading zeros of the integer part go: a script would read "050" as an octal 40
// and "09.5" not at all.
std::string mapNumberLiteral(std::string_view text);

// What is left of a POI name for the map's title: every double and single quote removed.
// Line breaks stay; the literal below writes them as \n and \r.
std::string cleanMapTitle(std::string_view name);

// A script string literal in double quotes that reads back as exactly `text`: backslash,
// line breaks and other control characters escaped, "<" and ">" written as \u003c and
// \u003e (a name can never close a script element), U+2028 and U+2029 escaped, invalid
// UTF-8 replaced by U+FFFD. File content reaches a call only through this or a number.
std::string mapStringLiteral(std::string_view text);

// The one argument object of every map call:
//   {poi : {lat: <Lat>, lon: <Lon>, title: "<cleaned name>"},zoom : <zoom>}
// or, without a record, when Lat or Lon is no plain number or the point is off the earth,
//   {ppoi : {},zoom : <zoom>}
std::string mapScriptArgs(const TPOIStruct* poi, int zoom);

// "<function>(<arguments>)".
std::string mapScriptCall(std::string_view function, const TPOIStruct* poi, int zoom);

// Runs a call of one of the page's functions when the page is ready and titled "GMap";
// any other page gets nothing and nothing is reported. Returns whether the call was sent.
bool callMapScript(MapPage& page, std::string_view function, const TPOIStruct* poi, int zoom);

// The page can take calls right now.
bool mapPageAcceptsCalls(const MapPage& page);

} // namespace ardelon
