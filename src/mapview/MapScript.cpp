/*
 * Turns POIs, icons and bounds into script texts for the map page, and parses the messages the
 * page sends back. Each value is checked or escaped before it enters a text. Numbers must pass
 * isMapNumber, titles go through cleanMapTitle and mapStringLiteral, function names through
 * isIdentifier, and icon bytes through base64. MapMarkerRun gathers POIs into parallel JSON
 * columns, and take turns them into one addMarkers call. callMapScript and runMapCall send a text
 * only while mapPageAcceptsCalls holds.
 */
#include "mapview/MapScript.h"

#include "poifiles/PoiPosition.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace ardelon {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Letters, underscore and dollar are allowed anywhere, digits only after the first character:
// doZoom passes, while an empty name, 2d or a(b) fail.
bool isIdentifier(std::string_view name) {
    if (name.empty())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
        if (!letter && !(i > 0 && isDigit(c)))
            return false;
    }
    return true;
}

void appendUnicodeEscape(std::string& out, unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", code);
    out += buf;
}

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when the bytes there are not one.
size_t utf8SequenceLength(std::string_view s, size_t i, unsigned& code) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned b0 = byte(i);
    size_t len;
    unsigned min;
    if (b0 < 0x80) {
        code = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, min = 0x80, code = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, min = 0x800, code = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, code = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not valid.
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b & 0x3F);
    }
    // Overlong forms, values above 0x10FFFF and surrogates are refused. C0 80 decodes to 0, which
    // is below the minimum 0x80, and gives 0; C3 A9 gives 0xE9 with length 2.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

// Accepts an optional minus, digits and at most one point, with at least one digit: -.5 and 5.
// pass, while -, ., 1e5, +1 and an empty text do not.
bool isMapNumber(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            digit = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

std::string mapNumberLiteral(std::string_view text) {
    std::string out;
    size_t i = 0;
    // Expects a text that isMapNumber accepts; the minus stays in front of the stripped digits.
    if (!text.empty() && text[0] == '-') {
        out += '-';
        i = 1;
    }
    // Keep one zero before a point or at the end ("0.5", "0"), drop the others.
    while (i + 1 < text.size() && text[i] == '0' && isDigit(text[i + 1]))
        ++i;
    // For example, 007 becomes 7, -00.5 becomes -0.5 and 000 becomes 0.
    out.append(text.substr(i));
    return out;
}

std::string cleanMapTitle(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    // Both kinds of quote are dropped, not escaped.
    for (char c : name)
        if (c != '"' && c != '\'')
            out += c;
    return out;
}

std::string mapStringLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        unsigned code = 0;
        size_t len = utf8SequenceLength(text, i, code);
        // Each byte that starts no valid sequence becomes one U+FFFD escape, and the scan moves on
        // by a single byte.
        if (len == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        switch (code) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '<':
        case '>':
        case 0x2028:
        case 0x2029:
            appendUnicodeEscape(out, code);
            break;
        default:
            if (code < 0x20 || code == 0x7F)
                appendUnicodeEscape(out, code);
            else
                out.append(text.substr(i, len));
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string mapScriptArgs(const TPOIStruct* poi, int zoom) {
    return mapScriptArgs(poi, zoom, std::nullopt);
}

std::string mapScriptArgs(const TPOIStruct* poi, int zoom, std::optional<long long> id) {
    std::string zoomText = std::to_string(zoom);
    // A point off the earth has no place on the map either (an import skips it).
    if (poi && isMapNumber(poi->Lat) && isMapNumber(poi->Lon) && poiPosition(*poi)) {
        // For example, Lat 48.1, Lon 11.5, name Cafe, zoom 10 and id 7 give {poi : {lat: 48.1,
        // lon: 11.5, title: "Cafe", id: 7},zoom : 10}.
        std::string idText = id ? ", id: " + std::to_string(*id) : std::string();
        return "{poi : {lat: " + mapNumberLiteral(poi->Lat) + ", lon: " + mapNumberLiteral(poi->Lon) +
               ", title: " + mapStringLiteral(cleanMapTitle(poi->POIName)) + idText + "},zoom : " + zoomText +
               "}";
    }
    // Without a POI, or with a position that cannot be used, the call carries only the zoom.
    return "{ppoi : {},zoom : " + zoomText + "}";
}

std::string mapScriptCall(std::string_view function, const TPOIStruct* poi, int zoom, std::optional<long long> id) {
    std::string call(function);
    call += '(';
    call += mapScriptArgs(poi, zoom, id);
    call += ')';
    return call;
}

namespace {

// A map number text as a JSON number of the same value: JSON has no ".5", "-.5" or "5.".
void appendJsonNumber(std::string& out, std::string_view text) {
    // For example, .5 gives 0.5, -.5 gives -0.5 and 5. gives 5.0; back() needs a non-empty
    // literal, which a map number always yields.
    const std::string literal = mapNumberLiteral(text);
    size_t digits = 0;
    if (!literal.empty() && literal[0] == '-') {
        out += '-';
        digits = 1;
    }
    if (digits < literal.size() && literal[digits] == '.')
        out += '0';
    out.append(literal, digits);
    if (literal.back() == '.')
        out += '0';
}

} // namespace

bool MapMarkerRun::add(const TPOIStruct& poi, std::optional<long long> id) {
    // A POI without a usable position is left out and false is returned; nothing is counted.
    if (!isMapNumber(poi.Lat) || !isMapNumber(poi.Lon) || !poiPosition(poi))
        return false;
    const char* comma = m_count ? "," : "";
    m_lat += comma;
    appendJsonNumber(m_lat, poi.Lat);
    m_lon += comma;
    appendJsonNumber(m_lon, poi.Lon);
    m_id += comma;
    // null keeps the id column lined up with the positions when only some POIs have ids.
    m_id += id ? std::to_string(*id) : std::string("null");
    m_anyId = m_anyId || id.has_value();
    m_titles += comma;
    // The string literal is valid JSON too; inside the script's single-quoted string its
    // backslashes are doubled; the title has no quotes and no raw line breaks left (they
    // are removed or escaped), a single quote would be escaped all the same.
    for (char c : mapStringLiteral(cleanMapTitle(poi.POIName))) {
        if (c == '\\' || c == '\'')
            m_titles += '\\';
        m_titles += c;
    }
    ++m_count;
    return true;
}

std::string MapMarkerRun::take(int zoom) {
    std::string call;
    call.reserve(m_lat.size() + m_lon.size() + m_id.size() + m_titles.size() + 80);
    // For example, two POIs give addMarkers({pois : '{"lat":[1.5,2],"lon":[3,4]}', titles :
    // '["A","B"]',zoom : 10}).
    call += "addMarkers({pois : '{\"lat\":[";
    call += m_lat;
    call += "],\"lon\":[";
    call += m_lon;
    call += ']';
    // The id column is written only when at least one POI of the run had an id.
    if (m_anyId) {
        call += ",\"id\":[";
        call += m_id;
        call += ']';
    }
    call += "}', titles : '[";
    call += m_titles;
    call += "]',zoom : ";
    call += std::to_string(zoom);
    call += "})";
    // Emptied, keeping the room for the next run.
    for (std::string* column : {&m_lat, &m_lon, &m_id, &m_titles})
        column->clear();
    m_count = 0;
    m_anyId = false;
    return call;
}

std::string base64Encode(std::string_view bytes) {
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each full group of three bytes becomes four digits of six bits each.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    // One byte left over gives two digits and ==, two bytes give three digits and =, so four input
    // bytes make eight characters.
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        const bool two = i + 1 < bytes.size();
        if (two)
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += two ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string mapIconCall(const MapIcon* icon) {
    // No icon, no bytes, or a width or height of zero or less all select the map's own marker
    // through an empty icon object.
    if (!icon || icon->png.empty() || icon->width <= 0 || icon->height <= 0)
        return "setMarkerIcon({icon : {}})";
    // Only base64 digits and numbers reach the script: file bytes cannot become code.
    return "setMarkerIcon({icon : {url: \"data:image/png;base64," + base64Encode(icon->png) +
           "\", width: " + std::to_string(icon->width) + ", height: " + std::to_string(icon->height) +
           ", anchorX: " + std::to_string(icon->anchorX) + ", anchorY: " + std::to_string(icon->anchorY) + "}})";
}

std::string mapBoundsCall(double south, double west, double north, double east) {
    auto number = [](double v) {
        char buf[64];
        // Fixed at seven decimals; a bound that is not finite is written as 0.
        std::snprintf(buf, sizeof buf, "%.7f", std::isfinite(v) ? v : 0.0);
        return std::string(buf);
    };
    return "fitPois({south: " + number(south) + ", west: " + number(west) + ", north: " + number(north) +
           ", east: " + number(east) + "})";
}

std::optional<MapPageEvent> parseMapPageEvent(std::string_view text) {
    // A text without the prefix is not an event.
    if (text.substr(0, kMapEventPrefix.size()) != kMapEventPrefix)
        return std::nullopt;
    text.remove_prefix(kMapEventPrefix.size());
    std::vector<std::string_view> words;
    while (!text.empty()) {
        // Words are split at single blanks, so a double or trailing blank makes an empty word,
        // which no number accepts.
        const size_t blank = text.find(' ');
        words.push_back(text.substr(0, blank));
        if (blank == std::string_view::npos)
            break;
        text.remove_prefix(blank + 1);
    }
    auto number = [](std::string_view w) -> std::optional<double> {
        double v = 0;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        // from_chars must use up the whole word, and inf or nan are refused as not finite.
        if (w.empty() || ec != std::errc() || end != w.data() + w.size() || !std::isfinite(v))
            return std::nullopt;
        return v;
    };
    MapPageEvent e;
    size_t at = 0;
    // moved has four words (id, latitude, longitude) and menu has three (latitude, longitude); any
    // other shape is refused.
    if (words.size() == 4 && words[0] == "moved") {
        long long id = 0;
        // The id must be a whole integer word; 12x or an empty word is refused.
        auto [end, ec] = std::from_chars(words[1].data(), words[1].data() + words[1].size(), id);
        if (words[1].empty() || ec != std::errc() || end != words[1].data() + words[1].size())
            return std::nullopt;
        e.kind = MapPageEvent::Kind::MarkerMoved;
        e.id = id;
        at = 2;
    } else if (words.size() == 3 && words[0] == "menu") {
        e.kind = MapPageEvent::Kind::ContextMenu;
        at = 1;
    } else {
        return std::nullopt;
    }
    const std::optional<double> lat = number(words[at]), lon = number(words[at + 1]);
    // Positions outside -90..90 for latitude or -180..180 for longitude are refused.
    if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180)
        return std::nullopt;
    e.lat = *lat;
    e.lon = *lon;
    return e;
}

bool mapPageAcceptsCalls(const MapPage& page) {
    // A ready document whose title differs from kMapPageTitle takes no calls.
    return page.isReady() && page.title() == kMapPageTitle;
}

bool callMapScript(MapPage& page, std::string_view function, const TPOIStruct* poi, int zoom,
                   std::optional<long long> id) {
    // Only the page's own function names are ever called; anything else is a caller's bug
    // that must not turn into script.
    if (!isIdentifier(function) || !mapPageAcceptsCalls(page))
        return false;
    page.runScript(mapScriptCall(function, poi, zoom, id));
    return true;
}

bool runMapCall(MapPage& page, const std::string& call) {
    // The text is sent as built; only the page's state is checked here.
    if (!mapPageAcceptsCalls(page))
        return false;
    page.runScript(call);
    return true;
}

} // namespace ardelon
