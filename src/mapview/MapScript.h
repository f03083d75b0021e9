#pragma once

#include "mapview/MapPage.h"
#include "poifiles/TPOIStruct.h"

#include <cstddef>
#include <optional>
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

// The same for a POI of a database, which the page lets the person drag: its id goes
// into the poi object after the title ({poi : {lat: .., lon: .., title: "..", id: 7},zoom : 10}).
// Without an id the text is exactly mapScriptArgs(poi, zoom).
std::string mapScriptArgs(const TPOIStruct* poi, int zoom, std::optional<long long> id);

// "<function>(<arguments>)".
std::string mapScriptCall(std::string_view function, const TPOIStruct* poi, int zoom,
                          std::optional<long long> id = std::nullopt);

// Many POIs of a set in one call of the page's "addMarkers", for showing a large set:
// a call per POI costs the page far more in reading and running script than the POIs
// themselves (two million of them took some forty seconds that way). The page keeps
// the POIs of a run exactly as it keeps those of one addMarker call each:
//   addMarkers({pois : '{"lat":[..],"lon":[..],"id":[..]}', titles : '["..", ..]',zoom : 10})
// Both texts are JSON inside a script string; the page parses the numbers at once and
// the titles only when one of them is shown. "id" is there when a POI of the run has
// one (null for those without).
class MapMarkerRun {
public:
    // Adds the POI as addMarker would get it; one without a position (which addMarker
    // would ignore) is left out. Returns whether it was added.
    bool add(const TPOIStruct& poi, std::optional<long long> id = std::nullopt);
    size_t size() const { return m_count; }
    // The call text of the POIs added so far; the run is empty afterwards.
    std::string take(int zoom);

private:
    std::string m_lat, m_lon, m_id, m_titles;
    size_t m_count = 0;
    bool m_anyId = false;
};

// The picture markers are drawn with: PNG bytes, the size and the point of the picture
// that stands on the position.
struct MapIcon {
    std::string png;
    int width = 0, height = 0;
    int anchorX = 0, anchorY = 0;
};
// setMarkerIcon({icon : {url: "data:image/png;base64,...", width: 34, height: 39, anchorX: 17,
// anchorY: 39}}), or setMarkerIcon({icon : {}}) for the map's own marker.
std::string mapIconCall(const MapIcon* icon);
// fitPois({south: .., west: .., north: .., east: ..}): the view shows the area.
std::string mapBoundsCall(double south, double west, double north, double east);
std::string base64Encode(std::string_view bytes);

// What the page tells the program, as console lines "ardelon:moved <id> <lat> <lon>" (a
// marker of a database POI was dragged and dropped) and "ardelon:menu <lat> <lon>" (the
// map was right-clicked there). Anything else, and any position off the earth, is no event.
inline constexpr std::string_view kMapEventPrefix = "ardelon:";
struct MapPageEvent {
    enum class Kind { MarkerMoved, ContextMenu };
    Kind kind = Kind::MarkerMoved;
    long long id = 0;
    double lat = 0, lon = 0;
};
std::optional<MapPageEvent> parseMapPageEvent(std::string_view text);

// Runs a call of one of the page's functions when the page is ready and titled "GMap";
// any other page gets nothing and nothing is reported. Returns whether the call was sent.
bool callMapScript(MapPage& page, std::string_view function, const TPOIStruct* poi, int zoom,
                   std::optional<long long> id = std::nullopt);
// Runs a call text made by one of the functions above, under the same condition.
bool runMapCall(MapPage& page, const std::string& call);

// The page can take calls right now.
bool mapPageAcceptsCalls(const MapPage& page);

} // namespace ardelon
