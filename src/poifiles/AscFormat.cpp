/*
 * Reads and writes ASC POI lines. The writers build each line with appendPieces, which sizes the
 * buffer once and then copies, and the list functions add one line per record. parseASC decodes
 * the bytes in pieces of whole lines and splits them at "\r\n", "\r" or "\n". For each line that
 * is not a comment, it cuts all nine fields at once with ascFields, checks their length, cleans
 * each with cleanAscField, puts kNoName in place of an empty name and hands the POI to the sink.
 * getAscField follows the same quote rule to cut out a single field.
 */
#include "poifiles/AscFormat.h"

#include "common/TextFile.h"

#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"

#include <array>
#include <cstring>
#include <initializer_list>

namespace ardelon {

using poitext::trimBlanks;
using poitext::trimSpaces;

// Counts the commas outside quotes: field n starts after comma n-1 and ends at comma n or at the
// end of the line. For `1, 2, "a,b"` and n=3, the quoted comma is skipped and the field is
// `"a,b"`, which comes back as a,b.
std::string getAscField(int n, std::string_view line) {
    if (n < 1)
        return {};
    bool quoted = false;
    int commas = 0;
    std::size_t fieldStart = 0, i = 0;
    bool reached = false;
    for (; i < line.size(); ++i) {
        char c = line[i];
        if (c == ',' && !quoted) {
            if (++commas == n) {
                reached = true;
                break;
            }
            fieldStart = i + 1;
        } else if (c == '"') {
            quoted = !quoted; // the quote itself stays part of the field
        }
    }
    // A field that runs to the end of the line still counts if n-1 commas were seen. With n=3 and
    // only one comma, the result is empty.
    if (!reached && commas < n - 1)
        return {};
    // Trimming first exposes the enclosing quotes behind leading spaces; trimming again removes
    // spaces that were inside the quotes.
    std::string dequoted = dequoteAscField(trimSpaces(line.substr(fieldStart, i - fieldStart)));
    return std::string(trimSpaces(dequoted));
}

std::string dequoteAscField(std::string_view text) {
    if (text.empty() || text.front() != '"' || text.back() != '"')
        return std::string(text);
    // A lone quote is both the first and the last character, so its inner text is empty.
    std::string_view inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i)
        if (!(inner[i] == '"' && i > 0 && inner[i - 1] == '"'))
            out += inner[i];
    return out;
}

bool isAscCommentLine(std::string_view line) {
    std::string_view t = trimBlanks(line);
    // A blank line counts as a comment line, so it yields no POI.
    return t.empty() || t.front() == ';';
}

std::string cleanAscText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '"')
            continue;
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

namespace {

// Writes the pieces of a line into `out` at once: sized first, then copied, instead of a
// string append per separator.
void appendPieces(std::string& out, std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces)
        size += piece.size();
    std::size_t at = out.size();
    // The buffer grows once, so each memcpy writes into room that already exists.
    out.resize(at + size);
    for (std::string_view piece : pieces) {
        std::memcpy(out.data() + at, piece.data(), piece.size());
        at += piece.size();
    }
}

} // namespace

void appendAscBasicLine(std::string& out, const TPOIStruct& poi) {
    appendPieces(out, {poi.Lon, ", ", poi.Lat, ", \"", poi.POIName, "\""});
}

void appendAscExtendedLine(std::string& out, const TPOIStruct& poi) {
    appendPieces(out, {poi.Lon, ", ", poi.Lat, ", \"", poi.POIName, "\", \"", poi.FCountry, "\", \"", poi.FRegion,
                       "\", \"", poi.FCity, "\", \"", poi.FStreet, "\", \"", poi.FHouseNo, "\", \"", poi.FPhone, "\""});
}

std::string ascBasicLine(const TPOIStruct& poi) {
    std::string line;
    // The extra 8 bytes cover the six separator characters of the basic line.
    line.reserve(poi.Lon.size() + poi.Lat.size() + poi.POIName.size() + 8);
    appendAscBasicLine(line, poi);
    return line;
}

std::string ascExtendedLine(const TPOIStruct& poi) {
    std::string line;
    appendAscExtendedLine(line, poi);
    return line;
}

void appendAscFormat(const PoiList& list, std::vector<std::string>& output) {
    output.reserve(output.size() + list.size());
    for (const auto& poi : list)
        output.push_back(ascBasicLine(poi));
}

void appendAscNewFormat(const PoiList& list, std::vector<std::string>& output) {
    output.reserve(output.size() + list.size());
    for (const auto& poi : list)
        output.push_back(ascExtendedLine(poi));
}

// All nine fields of a line in one pass: the quoted state evolves the same way whichever
// field getAscField looks for, so the fields lie between the same unquoted commas.
void ascFields(std::string_view line, std::array<std::string_view, kAscFieldCount>& fields) {
    bool quoted = false;
    std::size_t field = 0, start = 0;
    // Stops once nine fields are filled; any text after the ninth unquoted comma is ignored.
    for (std::size_t i = 0; i < line.size() && field < kAscFieldCount; ++i) {
        char c = line[i];
        if (c == ',' && !quoted) {
            fields[field++] = line.substr(start, i - start);
            start = i + 1;
        } else if (c == '"') {
            quoted = !quoted;
        }
    }
    // Whatever follows the last comma becomes the next field, so a line without commas is field 0
    // alone.
    if (field < kAscFieldCount)
        fields[field++] = line.substr(start);
    for (; field < kAscFieldCount; ++field)
        fields[field] = {};
}

std::string cleanAscField(std::string_view raw) {
    std::string_view trimmed = trimSpaces(raw);
    if (trimmed.size() < 1 || trimmed.front() != '"' || trimmed.back() != '"')
        return std::string(trimmed); // no enclosing quotes: nothing else changes either
    return std::string(trimSpaces(dequoteAscField(trimmed)));
}

void parseASC(std::string_view bytes, const TextCodec& codec, const PoiSink& sink, Progress& progress) {
    progress.setMaximum(static_cast<long long>(bytes.size()));
    long long lineNumber = 0;
    std::array<std::string_view, kAscFieldCount> f;
    poitext::decodeInPieces(bytes, codec, true, [&](std::string_view text, std::size_t end) {
        // A piece holds whole lines: the line breaks are those splitLineViews knows.
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t brk = text.find_first_of("\r\n", start);
            // For the last line without a break, npos as the length takes the rest of the piece.
            const std::string_view line = text.substr(start, brk == std::string_view::npos ? brk : brk - start);
            // "\r\n" ends a line once; a lone "\r" or "\n" also ends one. For "a\r\nb", brk=1 and
            // the next line starts at 3.
            start = brk == std::string_view::npos ? text.size()
                    : text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? brk + 2
                                                                                         : brk + 1;
            // Comment lines are counted too, so the reported line numbers match the file.
            ++lineNumber;
            if (isAscCommentLine(line))
                continue;
            ascFields(line, f);
            for (std::string_view field : f)
                if (field.size() > poitext::kMaxFieldBytes)
                    poitext::fieldTooLongInLine(lineNumber);
            TPOIStruct poi;
            poi.Lon = cleanAscField(f[0]);
            poi.Lat = cleanAscField(f[1]);
            poi.POIName = cleanAscField(f[2]);
            poi.FCountry = cleanAscField(f[3]);
            poi.FRegion = cleanAscField(f[4]);
            poi.FCity = cleanAscField(f[5]);
            poi.FStreet = cleanAscField(f[6]);
            poi.FHouseNo = cleanAscField(f[7]);
            poi.FPhone = cleanAscField(f[8]);
            if (poi.POIName.empty())
                poi.POIName = kNoName;
            sink(poi);
        }
        // Progress moves to the byte offset where the piece ends, on the same scale as the
        // maximum.
        progress.setPosition(static_cast<long long>(end));
    }, 256 * 1024, poitext::kMaxLineBytes, [&] { poitext::lineTooLong(lineNumber + 1); });
}

} // namespace ardelon
