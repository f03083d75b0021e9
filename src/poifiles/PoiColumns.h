#pragma once

#include "poifiles/PoiReaders.h"
#include "poifiles/TPOIStruct.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tables of POIs (CSV, spreadsheets): which column holds which field. The readers hand
// rows of cell texts to a PoiTableBuilder, which guesses the mapping from the header row
// (a table of aliases in several languages) or from the cells themselves, lets an
// explicit mapping override the guess, and turns each row into a record.
namespace ardelon {

// What a column can hold. LatLon is one column with both coordinates ("48.1,11.5" or
// "48.1 11.5", latitude first).
enum class PoiField {
    None,
    Name,
    Description,
    Lat,
    Lon,
    LatLon,
    Street,
    HouseNo,
    Zip,
    City,
    Village,
    Region,
    Country,
    IsoCountry,
    Phone,
};
inline constexpr PoiField kAllPoiFields[] = {
    PoiField::None,   PoiField::Name,    PoiField::Description, PoiField::Lat,    PoiField::Lon,
    PoiField::LatLon, PoiField::Street,  PoiField::HouseNo,     PoiField::Zip,    PoiField::City,
    PoiField::Village, PoiField::Region, PoiField::Country,     PoiField::IsoCountry, PoiField::Phone};

// The key used by --fields and shown in the mapping row ("name", "lat", "house", ...; "" for None).
const char* poiFieldKey(PoiField field);
// The field of a key poiFieldKey gives (None for an empty or unknown one).
PoiField poiFieldForKey(std::string_view key);
// The English caption (translated by the caller).
const char* poiFieldCaption(PoiField field);
// The field a header text names, by the alias table (any case, blanks, "_", "-" and "."
// ignored); None for a header nobody knows.
PoiField poiFieldForHeader(std::string_view header);

// A coordinate text: decimal degrees with "." or a decimal comma, or degrees, minutes and
// seconds ("48°8'15.2\"N", "N 48 8.25", "-11:34:30"), a hemisphere letter before or after
// (N S E W, and O for the German Ost). Empty when the text is none of these.
struct ParsedCoordinate {
    double degrees = 0;
    // 'N' for a latitude letter (N/S), 'E' for a longitude letter (E/W/O), 0 without one.
    char axis = 0;
    // Plain decimal degrees: the text can be passed on as it stands (after the comma fix).
    bool plain = false;
};
std::optional<ParsedCoordinate> parseCoordinate(std::string_view text);
// One cell with both coordinates, latitude first.
std::optional<std::pair<ParsedCoordinate, ParsedCoordinate>> parseCoordinatePair(std::string_view text);

// The mapping of one table and what was learnt while reading it.
struct PoiTableInfo {
    std::vector<std::string> headers; // header texts; without a header row, "1", "2", ...
    std::vector<PoiField> columns;    // the field of each column
    bool hasHeader = false;
    char delimiter = 0;               // CSV only
    std::string encoding;             // CSV only: "UTF-8", "UTF-16LE", ...
    std::string sheet;                // spreadsheets: the sheet read
};

// How a table is read, beyond its bytes.
struct PoiTableOptions {
    // "name=2,lat=5,lon=6,city=City": fields by column position (from 1) or header text;
    // the columns it names replace the guess, the others keep it.
    std::string fields;
    // A whole mapping (one field per column) instead of the guess; empty: guess.
    std::vector<PoiField> columns;
    // Spreadsheets: the sheet to read; empty: the first.
    std::string sheet;
    // Filled with the mapping used, when given.
    std::shared_ptr<PoiTableInfo> info;
    // Called with the mapping and the cells of each row just before its record goes to
    // the sink, for callers that look at columns no field takes (a recipe's rules).
    std::function<void(const PoiTableInfo&, const std::vector<std::string>&)> rowCells;
};

// A --fields text taken apart: field -> column (a position from 1, or a header text).
struct FieldAssignment {
    PoiField field;
    std::string column;
};
// Throws Error naming the piece that is not "key=column" or names no field.
std::vector<FieldAssignment> parseFieldAssignments(std::string_view text);

// Turns rows of cell texts into records. The first rows are held back until the mapping
// is decided (a few dozen), then every row goes straight on.
class PoiTableBuilder {
public:
    PoiTableBuilder(const PoiTableOptions& options, const PoiSink& sink);
    ~PoiTableBuilder();
    PoiTableBuilder(const PoiTableBuilder&) = delete;
    PoiTableBuilder& operator=(const PoiTableBuilder&) = delete;

    // One row; `row` counts from 1 in the file (for messages). Cells may be moved from.
    void addRow(std::vector<std::string>& cells, long long row);
    // The end of the table. Throws Error when no coordinate column can be found (the
    // message lists the headers seen) or --fields names a column that is not there.
    void finish();

    const PoiTableInfo& info() const { return m_info; }
    PoiTableInfo& info() { return m_info; }

private:
    void decide();
    void emitRow(std::vector<std::string>& cells);

    const PoiTableOptions& m_options;
    const PoiSink& m_sink;
    PoiTableInfo m_info;
    bool m_decided = false;
    std::vector<std::vector<std::string>> m_held;
    TPOIStruct m_poi;
};

// Formats decimal degrees for a record: up to eight decimals, no trailing zeros.
std::string formatDegrees(double degrees);

} // namespace ardelon
