/*
 * Writes a list of POIs as ASC, GPX, KML, CSV or OV2. PoiFileWriter appends text to a caller's
 * string: begin() writes the header, add() writes one record per POI, and end() closes the
 * document, so the calls must come in that order. writePoiFile drives the writer over a list and
 * hands the buffer to writeFileStreamed whenever it reaches 1 MiB. Every format except ASC needs a
 * position from poiPosition; a POI without one is counted as skipped and writes nothing.
 */
#include "poifiles/PoiWriters.h"

#include "common/IniFile.h"
#include "common/TextFile.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiColumns.h"
#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ardelon {

namespace {

// Both lookups scan this table; name lookup ignores case, and the first match wins.
constexpr std::pair<PoiWriteFormat, const char*> kFormats[] = {{PoiWriteFormat::Asc, "asc"},
                                                               {PoiWriteFormat::Gpx, "gpx"},
                                                               {PoiWriteFormat::Kml, "kml"},
                                                               {PoiWriteFormat::Csv, "csv"},
                                                               {PoiWriteFormat::Ov2, "ov2"}};

// Text as XML character data or attribute value: UTF-8, the five specials escaped, and
// the control characters XML 1.0 cannot carry left out.
void appendXml(std::string& out, std::string_view text) {
    // Invalid UTF-8 is replaced before escaping so the output stays UTF-8; `sanitized` owns the
    // bytes `text` then views, so it must live through the loop.
    std::string sanitized;
    if (!isValidUtf8(text)) {
        sanitized = sanitizeUtf8(text);
        text = sanitized;
    }
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\t':
        case '\n':
        case '\r': out += ch; break;
        default:
            // Bytes 0x80 and up, the parts of multi-byte UTF-8 characters, pass through unchanged;
            // only the controls below 0x20 other than tab, LF and CR are dropped.
            if (static_cast<unsigned char>(ch) >= 0x20)
                out += ch;
        }
    }
}

void appendElement(std::string& out, const char* name, std::string_view text) {
    // An empty text writes no element at all, not an empty one.
    if (text.empty())
        return;
    out += '<';
    out += name;
    out += '>';
    appendXml(out, text);
    out += "</";
    out += name;
    out += '>';
}

// A coordinate as it stands when it is a plain decimal number, else formatted anew.
std::string degreesText(std::string_view text, double value) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Plain means only digits, points and a leading minus: " +12.50 " is kept as "12.50", while
    // "12,5" or "1e3" is rebuilt from `value` by formatDegrees.
    bool plain = !text.empty();
    for (std::size_t i = 0; i < text.size() && plain; ++i)
        plain = (text[i] >= '0' && text[i] <= '9') || text[i] == '.' || (i == 0 && text[i] == '-');
    if (!plain)
        return formatDegrees(value);
    // For example ".5" becomes "0.5" and "-.5" becomes "-0.5".
    std::string out(text);
    // GPX and KML readers elsewhere want a digit before the point (".5", "-.5").
    if (out.front() == '.')
        out.insert(out.begin(), '0');
    else if (out.size() > 1 && out[0] == '-' && out[1] == '.')
        out.insert(out.begin() + 1, '0');
    return out;
}

// A single space only when both sides are non-empty: "Main St" and "" give "Main St".
std::string joined(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b);
    if (b.empty())
        return std::string(a);
    return std::string(a) + " " + std::string(b);
}

// One CSV field, quoted when it has to be (RFC 4180).
void appendCsvField(std::string& out, std::string_view text) {
    // Quoting is needed for a comma, quote, CR or LF, and for a leading or trailing space. For
    // example, say "hi" becomes "say ""hi""" with its inner quotes doubled.
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) {
        out.append(text);
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A text for a quoted ASC field: quotes doubled (the reader toggles its quoted state on
// each and collapses the pair again), line breaks as \n and \r.
std::string ascText(std::string_view text) {
    // For example, a"b becomes a""b, and a line feed becomes the two characters backslash and n.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            out += "\"\"";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Least significant byte first; a negative value keeps its two's complement bytes, so -1 gives FF
// FF FF FF.
void appendLe32(std::string& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

} // namespace

std::optional<PoiWriteFormat> poiWriteFormatNamed(std::string_view name) {
    for (const auto& [format, ext] : kFormats)
        if (equalsNoCase(name, ext))
            return format;
    return std::nullopt;
}

// Only '/' separates directories, and the extension follows the last dot of the base name:
// "dir.v2/list" has none and gives no format.
std::optional<PoiWriteFormat> poiWriteFormatOf(std::string_view filename) {
    const std::size_t slash = filename.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    return poiWriteFormatNamed(base.substr(dot + 1));
}

const char* poiWriteFormatExtension(PoiWriteFormat format) {
    for (const auto& [f, ext] : kFormats)
        if (f == format)
            return ext;
    // A format missing from kFormats gets an empty extension.
    return "";
}

PoiFileWriter::PoiFileWriter(PoiWriteFormat format, TextCodec ansi) : m_format(format), m_ansi(std::move(ansi)) {}

void PoiFileWriter::begin(std::string& out) {
    switch (m_format) {
    case PoiWriteFormat::Gpx:
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"Ardelon\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
               "xmlns:gpxx=\"http://www.garmin.com/xmlschemas/GpxExtensions/v3\">\n";
        break;
    case PoiWriteFormat::Kml:
        out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n";
        break;
    case PoiWriteFormat::Csv:
        // Eleven columns, in the order add() writes them: name, latitude, longitude, then the
        // eight texts, with FVillage under "District" and FIsoCountry under "Country Code".
        out += "Name,Latitude,Longitude,Street,House Number,City,District,Region,Country,Country Code,Phone\r\n";
        break;
    case PoiWriteFormat::Asc:
    case PoiWriteFormat::Ov2:
        break;
    }
}

// Returns false only for a non-ASC POI without a position. An ASC record is always written, with
// its coordinate texts copied unchecked.
bool PoiFileWriter::add(std::string& out, const TPOIStruct& poi) {
    if (m_format == PoiWriteFormat::Asc) {
        // A fresh record holding only the fields the ASC line takes, each escaped by ascText;
        // every other field keeps its default.
        TPOIStruct clean;
        clean.Lon = poi.Lon;
        clean.Lat = poi.Lat;
        clean.POIName = ascText(poi.POIName);
        clean.FCountry = ascText(poi.FCountry);
        clean.FRegion = ascText(poi.FRegion);
        clean.FCity = ascText(poi.FCity);
        clean.FStreet = ascText(poi.FStreet);
        clean.FHouseNo = ascText(poi.FHouseNo);
        clean.FPhone = ascText(poi.FPhone);
        appendAscExtendedLine(out, clean);
        out += "\r\n";
        ++m_written;
        return true;
    }
    const std::optional<PoiPosition> position = poiPosition(poi);
    if (!position) {
        ++m_skipped;
        return false;
    }
    ++m_written;
    // The coordinates keep their own text where it is a plain number; otherwise they are rebuilt
    // from the parsed position.
    const std::string lat = degreesText(poi.Lat, position->lat), lon = degreesText(poi.Lon, position->lon);
    switch (m_format) {
    case PoiWriteFormat::Gpx: {
        out += "<wpt lat=\"" + lat + "\" lon=\"" + lon + "\">";
        appendElement(out, "name", poi.POIName);
        const std::string street = joined(poi.FStreet, poi.FHouseNo);
        // The extension block appears only when some address or phone field is set; the Address
        // block requires an address field, and the phone number follows it.
        if (!street.empty() || !poi.FCity.empty() || !poi.FRegion.empty() || !poi.FCountry.empty() ||
            !poi.FPhone.empty()) {
            out += "<extensions><gpxx:WaypointExtension>";
            if (!street.empty() || !poi.FCity.empty() || !poi.FRegion.empty() || !poi.FCountry.empty()) {
                out += "<gpxx:Address>";
                appendElement(out, "gpxx:StreetAddress", street);
                appendElement(out, "gpxx:City", poi.FCity);
                appendElement(out, "gpxx:State", poi.FRegion);
                appendElement(out, "gpxx:Country", poi.FCountry);
                out += "</gpxx:Address>";
            }
            appendElement(out, "gpxx:PhoneNumber", poi.FPhone);
            out += "</gpxx:WaypointExtension></extensions>";
        }
        out += "</wpt>\n";
        break;
    }
    case PoiWriteFormat::Kml: {
        out += "<Placemark>";
        appendElement(out, "name", poi.POIName);
        std::string address = joined(poi.FStreet, poi.FHouseNo);
        // For example, "Main St 5, Springfield, Ohio": street and house number first, then
        // village, city, region and country, each separated by ", ".
        for (const std::string* part : {&poi.FVillage, &poi.FCity, &poi.FRegion, &poi.FCountry})
            if (!part->empty())
                address += (address.empty() ? "" : ", ") + *part;
        appendElement(out, "address", address);
        appendElement(out, "phoneNumber", poi.FPhone);
        // KML puts longitude before latitude.
        out += "<Point><coordinates>" + lon + "," + lat + "</coordinates></Point></Placemark>\n";
        break;
    }
    case PoiWriteFormat::Csv: {
        const std::string* texts[] = {&poi.FStreet, &poi.FHouseNo, &poi.FCity,       &poi.FVillage,
                                      &poi.FRegion, &poi.FCountry, &poi.FIsoCountry, &poi.FPhone};
        // The CSV text is not encoded later, so every field is made valid UTF-8 here.
        appendCsvField(out, isValidUtf8(poi.POIName) ? std::string_view(poi.POIName) : sanitizeUtf8(poi.POIName));
        out += ',';
        out += lat;
        out += ',';
        out += lon;
        for (const std::string* t : texts) {
            out += ',';
            appendCsvField(out, isValidUtf8(*t) ? std::string(*t) : sanitizeUtf8(*t));
        }
        out += "\r\n";
        break;
    }
    case PoiWriteFormat::Ov2: {
        // Plain ASCII is the same in every code page: only other names go through the converter.
        const bool ascii = std::all_of(poi.POIName.begin(), poi.POIName.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // Non-ASCII names are converted to the ANSI code page, so OV2 names are stored in that
        // encoding, not UTF-8.
        std::string name = ascii ? poi.POIName : m_ansi.encode(poi.POIName);
        // A NUL byte would end the name early in the record, so any are removed.
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        out += '\x02';
        // The record length is 13 bytes (type byte 0x02, length, longitude, latitude) plus the
        // name and its closing NUL; the name "Cafe" gives 18.
        appendLe32(out, static_cast<std::int32_t>(13 + name.size() + 1));
        // Hundred-thousandths of a degree, rounded: 12.345678 gives 1234568.
        appendLe32(out, static_cast<std::int32_t>(std::llround(position->lon * 100000.0)));
        appendLe32(out, static_cast<std::int32_t>(std::llround(position->lat * 100000.0)));
        out += name;
        out += '\0';
        break;
    }
    case PoiWriteFormat::Asc:
        break;
    }
    return true;
}

void PoiFileWriter::end(std::string& out) {
    if (m_format == PoiWriteFormat::Gpx)
        out += "</gpx>\n";
    else if (m_format == PoiWriteFormat::Kml)
        out += "</Document>\n</kml>\n";
}

std::size_t writePoiFile(const std::string& path, PoiWriteFormat format, const PoiList& pois,
                         const TextCodec& ascCodec, const TextCodec& ansi) {
    PoiFileWriter writer(format, ansi);
    writeFileStreamed(path, [&](const PieceWriter& write) {
        std::string buffer;
        auto flush = [&] {
            // Only ASC text is encoded here, with `ascCodec`; other buffers go out as they stand,
            // UTF-8 or the already encoded OV2 bytes.
            write(format == PoiWriteFormat::Asc ? ascCodec.encode(buffer) : buffer);
            buffer.clear();
        };
        writer.begin(buffer);
        for (const TPOIStruct& poi : pois) {
            writer.add(buffer, poi);
            // Flushing only between whole records keeps memory near 1 MiB and never splits a
            // record across two encode calls.
            if (buffer.size() >= (1u << 20))
                flush();
        }
        writer.end(buffer);
        flush();
    });
    // Counts written records only; skipped POIs are not included.
    return writer.written();
}

} // namespace ardelon
