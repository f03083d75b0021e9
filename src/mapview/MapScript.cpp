#include "mapview/MapScript.h"

#include "poifiles/PoiPosition.h"

#include <cstdio>

namespace ardelon {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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
    if (i + len > s.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        unsigned b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (b & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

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
    if (!text.empty() && text[0] == '-') {
        out += '-';
        i = 1;
    }
    // Keep one zero before a point or at the end ("0.5", "0"), drop the others.
    while (i + 1 < text.size() && text[i] == '0' && isDigit(text[i + 1]))
        ++i;
    out.append(text.substr(i));
    return out;
}

std::string cleanMapTitle(std::string_view name) {
    std::string out;
    out.reserve(name.size());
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
    std::string zoomText = std::to_string(zoom);
    // A point off the earth has no place on the map either (an import skips it).
    if (poi && isMapNumber(poi->Lat) && isMapNumber(poi->Lon) && poiPosition(*poi)) {
        return "{poi : {lat: " + mapNumberLiteral(poi->Lat) + ", lon: " + mapNumberLiteral(poi->Lon) +
               ", title: " + mapStringLiteral(cleanMapTitle(poi->POIName)) + "},zoom : " + zoomText + "}";
    }
    return "{ppoi : {},zoom : " + zoomText + "}";
}

std::string mapScriptCall(std::string_view function, const TPOIStruct* poi, int zoom) {
    std::string call(function);
    call += '(';
    call += mapScriptArgs(poi, zoom);
    call += ')';
    return call;
}

bool mapPageAcceptsCalls(const MapPage& page) {
    return page.isReady() && page.title() == kMapPageTitle;
}

bool callMapScript(MapPage& page, std::string_view function, const TPOIStruct* poi, int zoom) {
    // Only the page's own function names are ever called; anything else is a caller's bug
    // that must not turn into script.
    if (!isIdentifier(function) || !mapPageAcceptsCalls(page))
        return false;
    page.runScript(mapScriptCall(function, poi, zoom));
    return true;
}

} // namespace ardelon
