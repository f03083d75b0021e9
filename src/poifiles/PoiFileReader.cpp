/*
 * Maps format names and file extensions to a PoiFileKind through one table, hands a file's bytes
 * to the reader for its kind, and keeps the preview's last file. readPoiFile maps the file and
 * wraps the caller's Progress in ReleasingProgress, so the bytes a reader has passed are given
 * back while it runs. PoiFileReader::setFileName reads into a fresh list and replaces its list,
 * name and table mapping only after a read succeeds. remapColumns swaps the table options in for
 * one such read and then restores them.
 */
#include "poifiles/PoiFileReader.h"

#include "settings/Preferences.h"
#include "common/Error.h"
#include "common/IniFile.h"
#include "common/NamedValues.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "osm/OsmReader.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiReaders.h"
#include "poifiles/PoiTables.h"

#include <algorithm>

namespace ardelon {

namespace {

// Every format a POI file is read in: its kind and its name (which is also its extension).
struct PoiFormatRow {
    PoiFileKind kind;
    const char* name;
    // The upper-case name is what poiFileKindName returns, for messages.
    const char* upperName;
};
// Every lookup walks this table in order. Unknown has no row, so the name lookups give "" for it.
constexpr PoiFormatRow kPoiFormats[] = {
    {PoiFileKind::Asc, "asc", "ASC"},
    {PoiFileKind::Gpx, "gpx", "GPX"},
    {PoiFileKind::Kml, "kml", "KML"},
    {PoiFileKind::Ov2, "ov2", "OV2"},
    {PoiFileKind::Csv, "csv", "CSV"},
    {PoiFileKind::Tsv, "tsv", "TSV"},
    {PoiFileKind::Xlsx, "xlsx", "XLSX"},
    {PoiFileKind::Ods, "ods", "ODS"},
    {PoiFileKind::Osm, "osm", "OSM"},
};

} // namespace

// The match ignores case, so "CSV" and "csv" both give Csv.
PoiFileKind poiFormatFromName(std::string_view name) {
    for (const PoiFormatRow& row : kPoiFormats)
        if (equalsNoCase(name, row.name))
            return row.kind;
    return PoiFileKind::Unknown;
}

const char* poiFormatName(PoiFileKind kind) {
    for (const PoiFormatRow& row : kPoiFormats)
        if (row.kind == kind)
            return row.name;
    return "";
}

std::vector<std::string> poiFormatNames() {
    std::vector<std::string> names;
    for (const PoiFormatRow& row : kPoiFormats)
        names.emplace_back(row.name);
    return names;
}

// Extracts are checked first because the text after the last dot of "a.osm.pbf" is "pbf", which
// the table does not hold.
PoiFileKind poiFileKind(std::string_view filename) {
    if (osm::isOsmExtractName(filename))
        return PoiFileKind::Osm;
    // The extension is what follows the last dot of the last path component.
    std::size_t slash = filename.find_last_of('/');
    // Only '/' separates path components. For example, "dir/a.b/file" gives the base "file", which
    // has no dot and so is Unknown.
    std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    std::size_t dot = base.rfind('.');
    if (dot == std::string_view::npos)
        return PoiFileKind::Unknown;
    // "pois.CSV" gives "CSV" and so Csv. A name ending in a dot gives an empty extension, which
    // matches no row.
    return poiFormatFromName(base.substr(dot + 1));
}

// An empty format means the extension decides; any other format text overrides the extension.
PoiFileKind poiFormatOfPath(std::string_view path, std::string_view format) {
    return format.empty() ? poiFileKind(path) : poiFormatFromName(format);
}

const char* poiFileKindName(PoiFileKind kind) {
    for (const PoiFormatRow& row : kPoiFormats)
        if (row.kind == kind)
            return row.upperName;
    return "";
}

PoiFileEncodings PoiFileEncodings::fromPreferences(const Preferences& preferences) {
    PoiFileEncodings e;
    e.asc = preferences.codec(keys::EncAsc);
    e.gpx = preferences.codec(keys::EncGpx);
    e.kml = preferences.codec(keys::EncKml);
    // The ansi codec is built from the preference's code page rather than from a stored codec key.
    e.ansi = TextCodec(TextEncoding::Ansi, preferences.ansiCodePage());
    return e;
}

// The extract's own options come first. Columns are written only when some column has a field, so
// a mapping that is empty or all None is left out and a later read guesses again. For example,
// {Name, None, Lat, Lon} is written as "name,,lat,lon".
std::string PoiFileEncodings::batchOptions() const {
    std::string out = osm.toBatchOptions();
    appendNamedValue(out, "fields", table.fields);
    std::string columns;
    for (std::size_t c = 0; c < table.columns.size(); ++c)
        columns.append(c ? "," : "").append(poiFieldKey(table.columns[c]));
    if (std::any_of(table.columns.begin(), table.columns.end(), [](PoiField f) { return f != PoiField::None; }))
        appendNamedValue(out, "columns", columns);
    appendNamedValue(out, "sheet", table.sheet);
    return out;
}

void PoiFileEncodings::applyBatchOptions(std::string_view options) {
    // The extract filter is reset, so it always comes only from the line. Table options the line
    // does not name keep their value.
    osm = {};
    for (auto& [name, value] : parseNamedValues(options)) {
        if (osm.takeBatchOption(name, value))
            continue;
        if (name == "fields") {
            table.fields = std::move(value);
        } else if (name == "sheet") {
            table.sheet = std::move(value);
        } else if (name == "columns") {
            table.columns.clear();
            std::size_t start = 0;
            // The test uses <= so that a trailing empty piece still counts as a column. For
            // example, "name,,lat," gives Name, None, Lat, None, and an empty value gives one None
            // column.
            while (start <= value.size()) {
                std::size_t comma = value.find(',', start);
                if (comma == std::string::npos)
                    comma = value.size();
                // Keys that poiFieldForKey does not know become None, which keeps the column count
                // and positions intact.
                table.columns.push_back(poiFieldForKey(std::string_view(value).substr(start, comma - start)));
                start = comma + 1;
            }
        }
    }
}

// CSV and TSV share one reader, which gets a tab delimiter for TSV. Table readers take the table
// options; CSV also takes the ansi codec for text without a byte-order mark.
void readPoiData(PoiFileKind kind, std::string_view bytes, const PoiFileEncodings& encodings, const PoiSink& sink,
                 Progress& progress) {
    switch (kind) {
    case PoiFileKind::Asc:
        parseASC(bytes, encodings.asc, sink, progress);
        return;
    case PoiFileKind::Ov2:
        parseOV2(bytes, encodings.ansi, sink, progress);
        return;
    case PoiFileKind::Gpx:
        parseGPX(bytes, encodings.gpx, encodings.ansi, sink, progress);
        return;
    case PoiFileKind::Kml:
        parseKML(bytes, encodings.kml, sink, progress);
        return;
    case PoiFileKind::Csv:
        parseCSV(bytes, encodings.ansi, encodings.table, sink, progress);
        return;
    case PoiFileKind::Tsv:
        parseCSV(bytes, encodings.ansi, encodings.table, sink, progress, '\t');
        return;
    case PoiFileKind::Xlsx:
        parseXLSX(bytes, encodings.table, sink, progress);
        return;
    case PoiFileKind::Ods:
        parseODS(bytes, encodings.table, sink, progress);
        return;
    case PoiFileKind::Osm:
        osm::readOsmExtractData(bytes, encodings.osm, sink, progress);
        return;
    case PoiFileKind::Unknown:
        break;
    }
    // Unknown breaks out of the switch to reach this throw; every other case returns.
    throw Error(tr("Unknown file extension!"));
}

namespace {

// The readers report how far they are in the file's bytes; what lies before that point
// has been read and is handed back.
class ReleasingProgress : public Progress {
public:
    // Forwards every call to the shown progress. A setPosition also releases the mapped bytes
    // before that position, which relies on the readers reporting byte offsets. Position 0
    // releases nothing.
    ReleasingProgress(Progress& shown, MappedFile& file) : m_shown(shown), m_file(file) {}
    void setMaximum(long long maximum) override { m_shown.setMaximum(maximum); }
    void setPosition(long long position) override {
        m_shown.setPosition(position);
        if (position > 0)
            m_file.release(static_cast<std::size_t>(position));
    }
    void step(long long by) override { m_shown.step(by); }
    void setText(const std::string& text) override { m_shown.setText(text); }

private:
    Progress& m_shown;
    MappedFile& m_file;
};

} // namespace

void informIfNoPoiData(PoiFileKind kind, std::size_t count, Prompter& prompter) {
    // Only GPX and KML are named here, and only when no record came out.
    if (count == 0 && (kind == PoiFileKind::Gpx || kind == PoiFileKind::Kml))
        prompter.information(fmt(tr("No %s data parsed. Wrong encoding or format?"), poiFileKindName(kind)));
}

std::size_t readPoiFile(const std::string& filename, const PoiFileEncodings& encodings, const PoiSink& sink,
                        Progress& progress) {
    return readPoiFile(filename, poiFileKind(filename), encodings, sink, progress);
}

std::size_t readPoiFile(const std::string& filename, PoiFileKind kind, const PoiFileEncodings& encodings,
                        const PoiSink& sink, Progress& progress) {
    if (kind == PoiFileKind::Unknown)
        throw Error(tr("Unknown file extension!"));
    // An extract is read from its file by libosmium (twice, by its own threads).
    if (kind == PoiFileKind::Osm)
        return osm::readOsmExtract(filename, encodings.osm, sink, progress);
    MappedFile file(filename);
    ReleasingProgress releasing(progress, file);
    std::size_t count = 0;
    readPoiData(
        kind, file.bytes(), encodings,
        [&](TPOIStruct& poi) {
            // The count is taken before the sink runs because the sink may move the record's texts
            // out.
            ++count;
            sink(poi);
        },
        releasing);
    return count;
}

void PoiFileReader::setFileName(const std::string& filename, Progress& progress, Prompter& prompter) {
    PoiFileKind kind = poiFileKind(filename);
    if (kind == PoiFileKind::Unknown)
        throw Error(tr("Unknown file extension!"));
    // Parse into a list of our own and take it only when the whole file has been read.
    PoiList fresh;
    // The copy lets this read carry its own info pointer without changing m_encodings.
    PoiFileEncodings encodings = m_encodings;
    auto info = std::make_shared<PoiTableInfo>();
    encodings.table.info = info;
    try {
        progress.setText(tr("Parsing..."));
        progress.setPosition(0);
        // This reads the file's kind from the extension a second time, with the same result as
        // above.
        readPoiFile(filename, encodings, appendingTo(fresh), progress);
    } catch (...) {
        // Progress is finished on both paths; on failure none of the members have been touched
        // yet.
        progress.finish();
        throw;
    }
    progress.finish();
    m_list = std::move(fresh);
    m_fileName = filename;
    const bool table = kind == PoiFileKind::Csv || kind == PoiFileKind::Tsv || kind == PoiFileKind::Xlsx ||
                       kind == PoiFileKind::Ods;
    // Only table kinds keep the mapping; for other files tableInfo() returns null.
    m_tableInfo = table ? std::move(info) : nullptr;
    // After the progress window has gone, so the message is not hidden behind it.
    informIfNoPoiData(kind, m_list.size(), prompter);
}

void PoiFileReader::remapColumns(std::vector<PoiField> columns, Progress& progress, Prompter& prompter) {
    // Nothing happens when no file has been read or the last file was not a table.
    if (!m_tableInfo || m_fileName.empty())
        return;
    const std::string file = m_fileName;
    PoiTableOptions saved = m_encodings.table;
    m_encodings.table.columns = std::move(columns);
    // --fields is cleared so that only the given per-column mapping shapes this read.
    m_encodings.table.fields.clear();
    try {
        setFileName(file, progress, prompter);
    } catch (...) {
        // The saved options are restored on both paths, so the new mapping lasts for this one
        // read. The reader's list, name and table info are left as that read set them.
        m_encodings.table = std::move(saved);
        throw;
    }
    m_encodings.table = std::move(saved);
}

void PoiFileReader::getAscFormat(std::vector<std::string>& output) const {
    appendAscFormat(m_list, output);
}

void PoiFileReader::getAscNewFormat(std::vector<std::string>& output) const {
    appendAscNewFormat(m_list, output);
}

void importPOI2List(PoiFileReader& reader, const std::string& filename, std::vector<std::string>& list,
                    Progress& progress, Prompter& prompter, const std::function<void()>& showPreview) {
    reader.setFileName(filename, progress, prompter);
    if (showPreview)
        showPreview();
    // The lines come from whatever the reader now holds, which can be another file if the preview
    // chose one.
    reader.getAscFormat(list);
}

} // namespace ardelon
