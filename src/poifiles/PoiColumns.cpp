/*
 * Maps the columns of a table to POI fields and turns its rows into POI records. Header names are
 * matched against kAliases after normalizeHeader, and cell text is read as coordinates by
 * parseCoordinate and parseCoordinatePair. PoiTableBuilder holds the first kSampleRows rows passed
 * to addRow. decide then guesses the header and the column roles from them, applies the explicit
 * columns and the --fields mapping from the options, and replays the held rows through emitRow;
 * later rows go straight to emitRow. finish has to be called at the end, so that a table shorter
 * than the sample is still decided and emitted.
 */
#include "poifiles/PoiColumns.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "poifiles/PoiText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ardelon {

namespace {

// Ties each field to the key accepted by --fields and to its caption. poiFieldKey, poiFieldForKey
// and poiFieldCaption all search kFieldNames from the front.
struct FieldNames {
    PoiField field;
    const char* key;
    const char* caption;
};
// The None entry has an empty key. The key lookups skip it by testing *f.key, and
// poiFieldKey(None) returns that empty string.
constexpr FieldNames kFieldNames[] = {
    {PoiField::None, "", "(not used)"},
    {PoiField::Name, "name", "Name"},
    {PoiField::Description, "desc", "Description"},
    {PoiField::Lat, "lat", "Latitude"},
    {PoiField::Lon, "lon", "Longitude"},
    {PoiField::LatLon, "latlon", "Latitude and longitude"},
    {PoiField::Street, "street", "Street"},
    {PoiField::HouseNo, "house", "House number"},
    {PoiField::Zip, "zip", "Postcode"},
    {PoiField::City, "city", "City"},
    {PoiField::Village, "village", "District"},
    {PoiField::Region, "region", "Region"},
    {PoiField::Country, "country", "Country"},
    {PoiField::IsoCountry, "iso", "Country code"},
    {PoiField::Phone, "phone", "Phone"},
};

// Header names as people and programs write them, in the languages our users' sources
// come in. Compared after normalizeHeader: lower case, without blanks and punctuation.
struct Alias {
    const char* name;
    PoiField field;
};
// Searched in order, and the first equal name wins. Each name must already be in the form
// normalizeHeader produces (lower case, no blanks or listed punctuation), or it can never match.
constexpr Alias kAliases[] = {
    // name
    {"name", PoiField::Name}, {"title", PoiField::Name}, {"titel", PoiField::Name},
    {"bezeichnung", PoiField::Name}, {"poi", PoiField::Name}, {"poiname", PoiField::Name},
    {"label", PoiField::Name}, {"nom", PoiField::Name}, {"nombre", PoiField::Name}, {"nome", PoiField::Name},
    {"naam", PoiField::Name}, {"nazev", PoiField::Name}, {"n\xC3\xA1zev", PoiField::Name},
    {"nazwa", PoiField::Name}, {"waypoint", PoiField::Name},
    // description
    {"description", PoiField::Description}, {"desc", PoiField::Description},
    {"comment", PoiField::Description}, {"comments", PoiField::Description},
    {"kommentar", PoiField::Description}, {"beschreibung", PoiField::Description},
    {"bemerkung", PoiField::Description}, {"notes", PoiField::Description}, {"note", PoiField::Description},
    {"notiz", PoiField::Description}, {"info", PoiField::Description}, {"remark", PoiField::Description},
    {"commentaire", PoiField::Description}, {"popis", PoiField::Description},
    // latitude
    {"lat", PoiField::Lat}, {"latitude", PoiField::Lat}, {"breite", PoiField::Lat},
    {"breitengrad", PoiField::Lat}, {"y", PoiField::Lat}, {"ycoord", PoiField::Lat}, {"latitud", PoiField::Lat},
    {"latitudine", PoiField::Lat}, {"breedte", PoiField::Lat}, {"sirka", PoiField::Lat},
    {"\xC5\xA1\xC3\xAD\xC5\x99ka", PoiField::Lat}, {"szerokosc", PoiField::Lat}, {"wgs84lat", PoiField::Lat},
    {"latwgs84", PoiField::Lat}, {"gpslat", PoiField::Lat},
    // longitude
    {"lon", PoiField::Lon}, {"lng", PoiField::Lon}, {"long", PoiField::Lon}, {"longitude", PoiField::Lon},
    {"l\xC3\xA4nge", PoiField::Lon}, {"laenge", PoiField::Lon}, {"l\xC3\xA4ngengrad", PoiField::Lon},
    {"laengengrad", PoiField::Lon}, {"x", PoiField::Lon}, {"xcoord", PoiField::Lon}, {"longitud", PoiField::Lon},
    {"longitudine", PoiField::Lon}, {"lengte", PoiField::Lon}, {"delka", PoiField::Lon},
    {"d\xC3\xA9lka", PoiField::Lon}, {"dlugosc", PoiField::Lon}, {"wgs84lon", PoiField::Lon},
    {"lonwgs84", PoiField::Lon}, {"gpslon", PoiField::Lon},
    // both in one column
    {"latlon", PoiField::LatLon}, {"latlng", PoiField::LatLon}, {"latlong", PoiField::LatLon},
    {"coordinates", PoiField::LatLon}, {"coordinate", PoiField::LatLon}, {"coords", PoiField::LatLon},
    {"koordinaten", PoiField::LatLon}, {"koordinate", PoiField::LatLon}, {"position", PoiField::LatLon},
    {"location", PoiField::LatLon}, {"gps", PoiField::LatLon}, {"gpskoordinaten", PoiField::LatLon},
    // address
    {"street", PoiField::Street}, {"streetaddress", PoiField::Street}, {"address", PoiField::Street},
    {"addr", PoiField::Street}, {"stra\xC3\x9F" "e", PoiField::Street}, {"strasse", PoiField::Street},
    {"str", PoiField::Street}, {"adresse", PoiField::Street}, {"anschrift", PoiField::Street},
    {"rue", PoiField::Street}, {"calle", PoiField::Street}, {"via", PoiField::Street},
    {"straat", PoiField::Street}, {"ulice", PoiField::Street}, {"ulica", PoiField::Street},
    {"housenumber", PoiField::HouseNo}, {"houseno", PoiField::HouseNo}, {"housenr", PoiField::HouseNo},
    {"hausnummer", PoiField::HouseNo}, {"hausnr", PoiField::HouseNo}, {"nr", PoiField::HouseNo},
    {"streetnumber", PoiField::HouseNo}, {"numero", PoiField::HouseNo}, {"huisnummer", PoiField::HouseNo},
    {"cislo", PoiField::HouseNo},
    {"zip", PoiField::Zip}, {"zipcode", PoiField::Zip}, {"plz", PoiField::Zip}, {"postcode", PoiField::Zip},
    {"postalcode", PoiField::Zip}, {"postleitzahl", PoiField::Zip}, {"codepostal", PoiField::Zip},
    {"cp", PoiField::Zip}, {"cap", PoiField::Zip}, {"psc", PoiField::Zip}, {"ps\xC4\x8D", PoiField::Zip},
    {"city", PoiField::City}, {"ort", PoiField::City}, {"stadt", PoiField::City}, {"town", PoiField::City},
    {"ville", PoiField::City}, {"ciudad", PoiField::City}, {"citt\xC3\xA0", PoiField::City},
    {"citta", PoiField::City}, {"plaats", PoiField::City}, {"mesto", PoiField::City},
    {"m\xC4\x9Bsto", PoiField::City}, {"miasto", PoiField::City}, {"locality", PoiField::City},
    {"gemeinde", PoiField::City}, {"municipality", PoiField::City},
    {"village", PoiField::Village}, {"ortsteil", PoiField::Village}, {"stadtteil", PoiField::Village},
    {"district", PoiField::Village}, {"suburb", PoiField::Village},
    {"region", PoiField::Region}, {"state", PoiField::Region}, {"bundesland", PoiField::Region},
    {"province", PoiField::Region}, {"provinz", PoiField::Region}, {"county", PoiField::Region},
    {"kanton", PoiField::Region}, {"landkreis", PoiField::Region},
    {"country", PoiField::Country}, {"land", PoiField::Country}, {"staat", PoiField::Country},
    {"pays", PoiField::Country}, {"pais", PoiField::Country}, {"pa\xC3\xADs", PoiField::Country},
    {"paese", PoiField::Country}, {"st\xC3\xA1t", PoiField::Country},
    {"iso", PoiField::IsoCountry}, {"isocountry", PoiField::IsoCountry},
    {"countrycode", PoiField::IsoCountry}, {"l\xC3\xA4ndercode", PoiField::IsoCountry},
    {"laendercode", PoiField::IsoCountry}, {"iso3166", PoiField::IsoCountry},
    {"phone", PoiField::Phone}, {"phonenumber", PoiField::Phone}, {"tel", PoiField::Phone},
    {"telephone", PoiField::Phone}, {"telefon", PoiField::Phone}, {"telefonnummer", PoiField::Phone},
    {"t\xC3\xA9l\xC3\xA9phone", PoiField::Phone}, {"telefono", PoiField::Phone},
    {"tel\xC3\xA9" "fono", PoiField::Phone}, {"fon", PoiField::Phone},
};

// Lower case (ASCII and the Latin-1 letters), without blanks and the punctuation people
// put into header names ("House No.", "lat/lon", "PLZ_Ort").
std::string normalizeHeader(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Every byte up to and including the space is dropped, which covers tabs and line breaks,
        // and so is the listed punctuation. "House No." becomes "houseno" and "lat/lon" becomes
        // "latlon".
        if (c <= ' ' || std::strchr("_-./,;:()[]#'\"", c) != nullptr)
            continue;
        // Only ASCII capitals are shifted by 32. All other bytes are copied unchanged, except the
        // two-byte sequences handled next.
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97)
                next = static_cast<unsigned char>(next + 0x20);
            out += static_cast<char>(c);
            out += static_cast<char>(next);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Only space, tab, CR and LF count as blanks. Other control bytes are not trimmed by trimmed().
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Returns a view into the same text, so the result is only valid while the text it came from
// lives.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A hemisphere letter: 'N' for N/S, 'E' for E/W/O; negative for S and W.
bool hemisphere(char c, char& axis, bool& negative) {
    // axis and negative are written only when the letter matches, and only upper-case letters are
    // recognised, so "n" is not a hemisphere.
    switch (c) {
    case 'N': axis = 'N'; negative = false; return true;
    case 'S': axis = 'N'; negative = true; return true;
    case 'E':
    case 'O': axis = 'E'; negative = false; return true;
    case 'W': axis = 'E'; negative = true; return true;
    default: return false;
    }
}

// The unit marks that may follow a number: degrees, minutes, seconds, in ASCII and as
// the typographic characters. Returns the mark's length at `at`, 0 for none.
std::size_t unitMark(std::string_view text, std::size_t at) {
    // The doubled apostrophe is tried before the single one, so seconds written with two
    // apostrophes are taken whole. Otherwise the second apostrophe would be left over and end the
    // parse. The colon lets "48:08:30" read as three parts.
    static constexpr std::string_view marks[] = {"\xC2\xB0", "\xC2\xBA", "\xE2\x80\xB2", "\xE2\x80\xB3",
                                                 "''", "'", "\"", ":"};
    for (std::string_view m : marks)
        if (text.substr(at, m.size()) == m)
            return m.size();
    return 0;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isCoordinateField(PoiField f) {
    return f == PoiField::Lat || f == PoiField::Lon || f == PoiField::LatLon;
}

} // namespace

// Unknown fields give an empty string.
const char* poiFieldKey(PoiField field) {
    for (const FieldNames& f : kFieldNames)
        if (f.field == field)
            return f.key;
    return "";
}

// The match is exact and case-sensitive, unlike the comparison in parseFieldAssignments. Unknown
// or empty keys give None.
PoiField poiFieldForKey(std::string_view key) {
    for (const FieldNames& f : kFieldNames)
        if (*f.key && key == f.key)
            return f.field;
    return PoiField::None;
}

const char* poiFieldCaption(PoiField field) {
    for (const FieldNames& f : kFieldNames)
        if (f.field == field)
            return f.caption;
    return "";
}

// The header is normalised first, so "Post Code", "post_code" and "POSTCODE" all become "postcode"
// and map to Zip. A header made only of blanks and punctuation gives None.
PoiField poiFieldForHeader(std::string_view header) {
    const std::string key = normalizeHeader(header);
    if (key.empty())
        return PoiField::None;
    for (const Alias& a : kAliases)
        if (key == a.name)
            return a.field;
    return PoiField::None;
}

// Prints eight decimals, then strips trailing zeros and a bare point. 48.5 prints as "48.50000000"
// and ends as "48.5"; 11 ends as "11". A tiny negative value prints as "-0.00000000", is cut to
// "-0", and is turned into "0".
std::string formatDegrees(double degrees) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8f", degrees);
    std::string out = buf;
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    if (out == "-0")
        out = "0";
    return out;
}

// Reads an optional hemisphere letter at the front or the end, then an optional sign, then one to
// three numbers for degrees, minutes and seconds. Each number may be followed by a unit mark and
// blanks. For "48 8 30 N" the parts are 48, 8 and 30, giving 48 + 8/60 + 30/3600 = 48.1416667 with
// axis 'N', not plain.
std::optional<ParsedCoordinate> parseCoordinate(std::string_view text) {
    text = trimmed(text);
    // Text longer than 64 bytes after trimming is refused before any parsing.
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    ParsedCoordinate result;
    bool hemisphereNegative = false, signNegative = false;
    // Only one letter is taken, and the front is checked first. For "N 48 E", the text "48 E" is
    // left over; its 'E' then stops the number loop and the parse fails.
    if (hemisphere(text.front(), result.axis, hemisphereNegative)) {
        text = trimmed(text.substr(1));
    } else if (hemisphere(text.back(), result.axis, hemisphereNegative)) {
        text = trimmed(text.substr(0, text.size() - 1));
    }
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        signNegative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (result.axis && signNegative)
        return std::nullopt; // "-48 S" says two things at once
    double parts[3] = {0, 0, 0};
    int count = 0;
    bool marks = false, fractional[3] = {false, false, false};
    std::size_t i = 0;
    // Each pass reads one number, and a fourth number fails. A comma is read as a decimal point,
    // so "48,5" is 48.5. Because a second separator fails the parse, "1.234,5" is refused rather
    // than misread.
    while (i < text.size()) {
        if (count == 3)
            return std::nullopt;
        // One number: digits with at most one decimal point or comma.
        std::string number;
        bool separator = false;
        while (i < text.size() && (isDigit(text[i]) || text[i] == '.' || text[i] == ',')) {
            if (text[i] == '.' || text[i] == ',') {
                if (separator)
                    return std::nullopt;
                separator = true;
                number += '.';
            } else {
                number += text[i];
            }
            ++i;
        }
        // A number with no digits, only a separator, or more than 24 characters is refused. strtod
        // below therefore only sees digits with at most one point.
        if (number.empty() || number == "." || number.size() > 24)
            return std::nullopt;
        fractional[count] = separator;
        parts[count++] = std::strtod(number.c_str(), nullptr);
        // What separates it from the next: a unit mark and/or blanks.
        if (const std::size_t m = unitMark(text, i)) {
            marks = true;
            i += m;
        }
        while (i < text.size() && isBlank(text[i]))
            ++i;
        // After a number and its separator, only a digit or a point may follow. A letter, a second
        // sign or an unknown mark fails the whole coordinate.
        if (i < text.size() && !isDigit(text[i]) && text[i] != '.')
            return std::nullopt;
    }
    // This is reached when the text held only a letter or a sign, such as "N" or "-".
    if (count == 0)
        return std::nullopt;
    // Minutes and seconds below 60; only the last part may have a fraction.
    for (int k = 1; k < count; ++k)
        if (parts[k] >= 60)
            return std::nullopt;
    // A fraction is allowed only in the last part. "48.5 30" fails, while "48 30.5" reads as 48 +
    // 30.5/60 = 48.5083333.
    for (int k = 0; k + 1 < count; ++k)
        if (fractional[k])
            return std::nullopt;
    // Degrees are not range-checked here. decide uses the magnitude only to tell latitude from
    // longitude.
    double value = parts[0] + parts[1] / 60.0 + parts[2] / 3600.0;
    if (!std::isfinite(value))
        return std::nullopt;
    if (signNegative || hemisphereNegative)
        value = -value;
    result.degrees = value;
    // plain means a single bare number with no mark or letter. emitRow copies such a cell as
    // written instead of reformatting it. decide counts it as fractional only if it contains a
    // point or comma.
    result.plain = count == 1 && !marks && result.axis == 0;
    return result;
}

// Tries three splits in turn: a lone semicolon or comma, exactly two blank-separated tokens, or
// two hemisphere letters. Unless the letters say otherwise, the first half is the latitude.
std::optional<std::pair<ParsedCoordinate, ParsedCoordinate>> parseCoordinatePair(std::string_view text) {
    text = trimmed(text);
    if (text.empty() || text.size() > 160)
        return std::nullopt;
    auto tryPair = [](std::string_view a,
                      std::string_view b) -> std::optional<std::pair<ParsedCoordinate, ParsedCoordinate>> {
        // Both halves must parse on their own. They are swapped only when the first says E and the
        // second does not, so unlabelled halves stay in order as latitude, then longitude.
        auto first = parseCoordinate(a), second = parseCoordinate(b);
        if (!first || !second)
            return std::nullopt;
        if (first->axis == 'E' && second->axis != 'E')
            std::swap(first, second); // "11.5E 48.1N": the letters decide
        return std::make_pair(*first, *second);
    };
    // A semicolon, or a single comma, between the two.
    for (char sep : {';', ','}) {
        // Each separator is used only when it occurs exactly once. "48.1,11.5" splits at the
        // comma. "48,1 11,5" has two commas and goes on to the blank split.
        const std::size_t at = text.find(sep);
        if (at != std::string_view::npos && text.find(sep, at + 1) == std::string_view::npos)
            if (auto pair = tryPair(text.substr(0, at), text.substr(at + 1)))
                return pair;
    }
    // Blanks between the two ("48,1 11,5" with decimal commas).
    std::vector<std::string_view> tokens;
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        if (i > start)
            tokens.push_back(text.substr(start, i - start));
    }
    // With exactly two tokens, the result of this try is final, even when it fails. The letter
    // split is only reached with fewer or more tokens.
    if (tokens.size() == 2)
        return tryPair(tokens[0], tokens[1]);
    // Degrees, minutes and seconds with blanks inside: the hemisphere letters split them.
    std::vector<std::size_t> letters;
    // strchr also finds the terminating zero, so a zero byte would match without the second test.
    // Only upper-case letters count.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::strchr("NSEWO", text[i]) && text[i] != '\0')
            letters.push_back(i);
    if (letters.size() == 2) {
        // The cut goes after the first letter when that letter trails its number, and before the
        // second letter when the first one leads. "48 8 N 11 34 E" is cut after the N; "N 48 8 E
        // 11 34" is cut before the E.
        const std::size_t cut = letters[0] == 0 ? letters[1] : letters[0] + 1;
        return tryPair(text.substr(0, cut), text.substr(cut));
    }
    return std::nullopt;
}

// Reads a value such as "name=2,lat=Breite" into field and column pairs, split at commas. A key is
// first compared to the field keys without regard to case, then looked up among the header
// aliases, so "Titel=3" maps to Name. A piece without '=', without a column or with an unknown key
// throws an Error naming that piece.
std::vector<FieldAssignment> parseFieldAssignments(std::string_view text) {
    std::vector<FieldAssignment> out;
    std::size_t start = 0;
    // The loop runs while start <= size so that the piece after the last comma is read. start then
    // lands one past the end. An empty text yields no assignments.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        const std::string_view piece = trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty())
            continue;
        const std::size_t eq = piece.find('=');
        const std::string_view key = eq == std::string_view::npos ? piece : trimmed(piece.substr(0, eq));
        const std::string_view column = eq == std::string_view::npos ? std::string_view() : trimmed(piece.substr(eq + 1));
        std::optional<PoiField> field;
        for (const FieldNames& f : kFieldNames)
            if (*f.key && equalsNoCase(key, f.key))
                field = f.field;
        if (!field) {
            const PoiField alias = poiFieldForHeader(key);
            if (alias != PoiField::None)
                field = alias;
        }
        if (eq == std::string_view::npos || column.empty() || !field)
            throw Error(fmt(tr("--fields: cannot use %s (expected field=column, e.g. name=2,lat=Breite)"),
                            quoteShort(piece)));
        out.push_back({*field, std::string(column)});
    }
    return out;
}

PoiTableBuilder::PoiTableBuilder(const PoiTableOptions& options, const PoiSink& sink)
    : m_options(options), m_sink(sink) {}

PoiTableBuilder::~PoiTableBuilder() = default;

namespace {

// Enough rows to tell a header from data and coordinates from numbers, few enough to
// cost nothing.
constexpr std::size_t kSampleRows = 50;

// A row with no cells at all also counts as blank, since all_of is true on an empty range.
bool isBlankRow(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return trimmed(c).empty(); });
}

} // namespace

// Until decide has run, the caller's row is moved into m_held and the caller's vector is cleared.
// After that, the row goes to emitRow, where rowCells may change it.
void PoiTableBuilder::addRow(std::vector<std::string>& cells, long long row) {
    (void)row;
    if (!m_decided) {
        m_held.push_back(std::move(cells));
        cells.clear();
        // Reaching the sample size runs decide, which also emits every held row. The next call
        // then goes straight to emitRow.
        if (m_held.size() >= kSampleRows)
            decide();
        return;
    }
    emitRow(cells);
}

void PoiTableBuilder::decide() {
    // m_decided is set first, so that later addRow calls and finish never decide again.
    m_decided = true;
    // Rows of blanks at the top say nothing about the table.
    while (!m_held.empty() && isBlankRow(m_held.front()))
        m_held.erase(m_held.begin());
    // The width is that of the longest held row. Cells beyond it in later rows are ignored,
    // because emitRow stops at the column count.
    std::size_t width = 0;
    for (const auto& r : m_held)
        width = std::max(width, r.size());

    // A header row: no cell of it is a coordinate, and either a cell names a field or a
    // later row does hold coordinates.
    bool header = false;
    if (!m_held.empty()) {
        const auto& first = m_held.front();
        const bool firstHasCoordinate =
            std::any_of(first.begin(), first.end(), [](const std::string& c) { return parseCoordinate(c).has_value(); });
        const bool names = std::any_of(first.begin(), first.end(),
                                       [](const std::string& c) { return poiFieldForHeader(c) != PoiField::None; });
        bool laterCoordinates = false;
        for (std::size_t r = 1; r < m_held.size() && !laterCoordinates; ++r)
            laterCoordinates = std::any_of(m_held[r].begin(), m_held[r].end(),
                                           [](const std::string& c) { return parseCoordinate(c).has_value(); });
        // A first row "id, x, y" above numbers is a header, because x and y are aliases. A first
        // row "Home, 48.1, 11.5" is data, because 48.1 parses as a coordinate.
        header = !firstHasCoordinate && (names || laterCoordinates);
    }
    m_info.hasHeader = header;
    m_info.headers.clear();
    // Without a header, the columns are named by number from 1, which is also how --fields refers
    // to them. Short header rows are padded with numbers in the same way.
    for (std::size_t c = 0; c < width; ++c)
        m_info.headers.push_back(header && c < m_held.front().size() ? std::string(trimmed(m_held.front()[c]))
                                                                       : std::to_string(c + 1));
    m_info.columns.assign(width, PoiField::None);
    if (header) {
        for (std::size_t c = 0; c < width; ++c) {
            const PoiField f = poiFieldForHeader(m_info.headers[c]);
            // The first column of a field wins; a second one stays unused.
            if (f != PoiField::None && std::find(m_info.columns.begin(), m_info.columns.end(), f) == m_info.columns.end())
                m_info.columns[c] = f;
        }
    }

    auto has = [this](PoiField f) {
        return std::find(m_info.columns.begin(), m_info.columns.end(), f) != m_info.columns.end();
    };
    const std::size_t firstData = header ? 1 : 0;
    // Guessing from the cells runs only when the header did not already give both coordinates or a
    // combined column.
    if (!has(PoiField::LatLon) && !(has(PoiField::Lat) && has(PoiField::Lon))) {
        // From the cells: columns of coordinates (nine in ten filled cells at least),
        // those with fractions first - whole numbers are more often ids than degrees.
        struct Candidate {
            std::size_t column;
            bool fractional, pair;
            double maxAbs;
            char axis;
        };
        std::vector<Candidate> candidates;
        for (std::size_t c = 0; c < width; ++c) {
            // Columns the header already named are not reconsidered.
            if (m_info.columns[c] != PoiField::None)
                continue;
            std::size_t filled = 0, single = 0, pairs = 0;
            bool fractional = false;
            double maxAbs = 0;
            char axis = 0;
            for (std::size_t r = firstData; r < m_held.size(); ++r) {
                if (c >= m_held[r].size() || trimmed(m_held[r][c]).empty())
                    continue;
                ++filled;
                const std::string& cell = m_held[r][c];
                if (auto p = parseCoordinate(cell)) {
                    ++single;
                    // A column is fractional when any of its coordinate cells has a point or
                    // comma, or is not a bare number, for example because it carries a mark or a
                    // letter.
                    fractional = fractional || !p->plain || cell.find_first_of(".,") != std::string::npos;
                    maxAbs = std::max(maxAbs, std::fabs(p->degrees));
                    // The last letter seen in the column decides its axis.
                    axis = p->axis ? p->axis : axis;
                } else if (parseCoordinatePair(cell)) {
                    ++pairs;
                }
            }
            if (filled == 0)
                continue;
            // The nine-in-ten test uses whole numbers: 45 coordinates out of 50 filled cells
            // qualify (450 >= 450), 44 do not. A column of single values is never also taken as a
            // pair column.
            if (single * 10 >= filled * 9)
                candidates.push_back({c, fractional, false, maxAbs, axis});
            else if (pairs * 10 >= filled * 9)
                candidates.push_back({c, true, true, 0, 0});
        }
        // stable_sort keeps column order within each group, so among equally fractional columns
        // the leftmost comes first.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.fractional && !b.fractional; });
        const bool hasLat = has(PoiField::Lat), hasLon = has(PoiField::Lon);
        std::vector<Candidate> singles;
        for (const Candidate& cand : candidates)
            if (!cand.pair)
                singles.push_back(cand);
        // When the header named only one of the two, the best remaining single column takes the
        // other role.
        if (hasLat != hasLon && !singles.empty()) {
            m_info.columns[singles.front().column] = hasLat ? PoiField::Lon : PoiField::Lat;
        } else if (!hasLat && !hasLon && singles.size() >= 2 &&
                   (candidates.front().pair ? false : true)) {
            // The two best single columns are ordered from left to right before their roles are
            // chosen.
            Candidate a = singles[0], b = singles[1];
            if (a.column > b.column)
                std::swap(a, b);
            // Letters decide; else a value beyond 90 is a longitude; else longitude first,
            // as the POI loaders' CSV files have it.
            bool aIsLat = false;
            // With letters, a is the latitude when a says N or b says E, so a column without
            // letters follows its partner. Without letters, values up to 48.2 in a and 123.4 in b
            // make b the longitude. If both stay within 90, a becomes the longitude.
            if (a.axis || b.axis)
                aIsLat = a.axis == 'N' || b.axis == 'E';
            else if (a.maxAbs > 90)
                aIsLat = false;
            else if (b.maxAbs > 90)
                aIsLat = true;
            m_info.columns[a.column] = aIsLat ? PoiField::Lat : PoiField::Lon;
            m_info.columns[b.column] = aIsLat ? PoiField::Lon : PoiField::Lat;
        } else if (!hasLat && !hasLon) {
            // Pair candidates are marked fractional, so the first one in the sorted list is the
            // leftmost pair column. Only that one is used.
            for (const Candidate& cand : candidates)
                if (cand.pair) {
                    m_info.columns[cand.column] = PoiField::LatLon;
                    break;
                }
        }
        // Without a header, the first column of text is the name.
        if (!header && !has(PoiField::Name)) {
            // A text cell is a non-blank cell that does not parse as a single coordinate. The
            // first unassigned column with any such cell in the held rows becomes the name.
            for (std::size_t c = 0; c < width; ++c) {
                if (m_info.columns[c] != PoiField::None)
                    continue;
                bool text = false;
                for (std::size_t r = 0; r < m_held.size() && !text; ++r)
                    text = c < m_held[r].size() && !trimmed(m_held[r][c]).empty() && !parseCoordinate(m_held[r][c]);
                if (text) {
                    m_info.columns[c] = PoiField::Name;
                    break;
                }
            }
        }
    }

    // An explicit mapping replaces the guess; --fields then moves single fields.
    if (!m_options.columns.empty()) {
        // The explicit list replaces every guess, including those from the header. It is cut or
        // padded to the table width.
        m_info.columns = m_options.columns;
        m_info.columns.resize(width, PoiField::None);
    }
    if (!m_options.fields.empty()) {
        for (const FieldAssignment& a : parseFieldAssignments(m_options.fields)) {
            std::optional<std::size_t> column;
            // A column given in digits is a 1-based position, and a position out of range is not
            // found. A name is matched exactly first, then after normalizeHeader on both sides.
            // Without a header no name matches, so only numbers work.
            const bool number = !a.column.empty() && std::all_of(a.column.begin(), a.column.end(), isDigit);
            if (number) {
                const unsigned long n = std::strtoul(a.column.c_str(), nullptr, 10);
                if (n >= 1 && n <= width)
                    column = n - 1;
            } else {
                for (std::size_t c = 0; c < width && !column; ++c)
                    if (m_info.hasHeader && m_info.headers[c] == a.column)
                        column = c;
                for (std::size_t c = 0; c < width && !column; ++c)
                    if (m_info.hasHeader && normalizeHeader(m_info.headers[c]) == normalizeHeader(a.column))
                        column = c;
            }
            if (!column) {
                std::string seen;
                for (std::size_t c = 0; c < width; ++c)
                    seen += (c ? ", " : "") + m_info.headers[c];
                throw Error(fmt(tr("--fields: no column %s in this file (columns: %s)"), quoteShort(a.column),
                                quoteShort(seen, 200)));
            }
            // Any column already holding the field is cleared first, so each field ends up in one
            // column. Setting Lat or Lon also clears a LatLon column. With a LatLon guessed in
            // column 1, "lat=3" alone leaves column 1 unused and no Lon, so the check below
            // throws.
            for (PoiField& f : m_info.columns)
                if (f == a.field || (isCoordinateField(a.field) && a.field != PoiField::LatLon && f == PoiField::LatLon))
                    f = PoiField::None;
            // Setting LatLon clears both Lat and Lon, so the two ways of giving a position never
            // stand side by side.
            if (a.field == PoiField::LatLon)
                for (PoiField& f : m_info.columns)
                    if (f == PoiField::Lat || f == PoiField::Lon)
                        f = PoiField::None;
            m_info.columns[*column] = a.field;
        }
    }

    // A table without any held rows passes with no coordinates and emits nothing. Any other table
    // needs LatLon, or both Lat and Lon.
    if (!m_held.empty() && !has(PoiField::LatLon) && !(has(PoiField::Lat) && has(PoiField::Lon))) {
        std::string seen;
        for (std::size_t c = 0; c < width; ++c)
            seen += (c ? ", " : "") + m_info.headers[c];
        throw Error(fmt(tr("No latitude and longitude columns found (columns: %s); name them with --fields"),
                        quoteShort(seen, 200)));
    }
    // The decided layout is copied to the caller before any row is emitted.
    if (m_options.info)
        *m_options.info = m_info;

    // The held rows are moved into a local, so m_held ends empty. The header row, when there is
    // one, is skipped.
    std::vector<std::vector<std::string>> held = std::move(m_held);
    m_held.clear();
    for (std::size_t r = header ? 1 : 0; r < held.size(); ++r)
        emitRow(held[r]);
}

// m_poi is reused for every row. Its text members listed below are cleared first, then each mapped
// cell is trimmed and placed.
void PoiTableBuilder::emitRow(std::vector<std::string>& cells) {
    // rowCells sees the row with the decided layout before it is read, and may change the cells.
    if (m_options.rowCells)
        m_options.rowCells(m_info, cells);
    TPOIStruct& poi = m_poi;
    for (std::string* s : {&poi.Lon, &poi.Lat, &poi.POIName, &poi.FPhone, &poi.FCity, &poi.FCountry, &poi.FStreet,
                           &poi.FHouseNo, &poi.FVillage, &poi.FRegion, &poi.FIsoCountry})
        s->clear();
    std::string description, zip;
    bool haveLat = false, haveLon = false;
    // A plain number keeps its own digits, with a decimal comma turned into a point, so "48,5"
    // gives "48.5". Anything with minutes, marks or letters is converted by formatDegrees, so "48
    // 30 N" gives "48.5".
    auto coordinateText = [](std::string_view cell, std::string& out) {
        if (const auto p = parseCoordinate(cell)) {
            if (p->plain) {
                out.assign(trimmed(cell));
                std::replace(out.begin(), out.end(), ',', '.');
            } else {
                out = formatDegrees(p->degrees);
            }
        } else {
            out.assign(trimmed(cell)); // kept as it is: the record counts as one without a position
        }
    };
    const std::size_t n = std::min(cells.size(), m_info.columns.size());
    for (std::size_t c = 0; c < n; ++c) {
        const std::string_view value = poitext::trimBlanks(cells[c]);
        std::string* target = nullptr;
        switch (m_info.columns[c]) {
        case PoiField::None: break;
        case PoiField::Lat:
            // Only the first non-empty Lat cell is used, and later Lat columns in the same row are
            // ignored.
            if (!haveLat && !value.empty())
                coordinateText(value, poi.Lat), haveLat = true;
            break;
        case PoiField::Lon:
            if (!haveLon && !value.empty())
                coordinateText(value, poi.Lon), haveLon = true;
            break;
        case PoiField::LatLon:
            // A LatLon cell is used only when no earlier column set a position. A cell that does
            // not split into a pair leaves both coordinates empty, so a later Lat or Lon column
            // can still fill them.
            if (!haveLat && !haveLon) {
                if (const auto pair = parseCoordinatePair(value)) {
                    poi.Lat = formatDegrees(pair->first.degrees);
                    poi.Lon = formatDegrees(pair->second.degrees);
                    haveLat = haveLon = true;
                }
            }
            break;
        case PoiField::Name: target = &poi.POIName; break;
        case PoiField::Description: target = &description; break;
        case PoiField::Street: target = &poi.FStreet; break;
        case PoiField::HouseNo: target = &poi.FHouseNo; break;
        case PoiField::Zip: target = &zip; break;
        case PoiField::City: target = &poi.FCity; break;
        case PoiField::Village: target = &poi.FVillage; break;
        case PoiField::Region: target = &poi.FRegion; break;
        case PoiField::Country: target = &poi.FCountry; break;
        case PoiField::IsoCountry: target = &poi.FIsoCountry; break;
        case PoiField::Phone: target = &poi.FPhone; break;
        }
        // Text repeated across columns of one field is joined with a blank: two Street columns
        // holding "Main St" and "5" give "Main St 5".
        if (target && !value.empty()) {
            if (!target->empty())
                *target += ' ';
            target->append(value);
        }
    }
    // The postcode has no field of its own: it goes before the city, as on an envelope.
    if (!zip.empty())
        poi.FCity = poi.FCity.empty() ? zip : zip + " " + poi.FCity;
    // The description follows the name after a comma, or becomes the name when there is none.
    // "Cafe" and "open late" give "Cafe, open late".
    if (!description.empty())
        poi.POIName = poi.POIName.empty() ? description : poi.POIName + ", " + description;
    // A row with neither a name nor a description gets kNoName, as parseOV2 does for empty names.
    if (poi.POIName.empty())
        poi.POIName = kNoName;
    m_sink(poi);
}

// Decides a table that ended before kSampleRows rows, which also emits its held rows. Without this
// call those rows never reach the sink.
void PoiTableBuilder::finish() {
    if (!m_decided)
        decide();
}

} // namespace ardelon
