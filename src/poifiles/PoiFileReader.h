#pragma once

#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "poifiles/PoiColumns.h"
#include "osm/OsmQuery.h"
#include "poifiles/PoiReaders.h"
#include "poifiles/TPOIStruct.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

class Preferences;

// Osm: an OpenStreetMap extract (".osm.pbf" or ".osm"), read through its tag filter.
enum class PoiFileKind { Unknown, Asc, Gpx, Kml, Ov2, Csv, Tsv, Xlsx, Ods, Osm };

// The kind a file name's extension selects (".asc", ".gpx", ".kml", ".ov2", ".csv", ".tsv",
// ".xlsx", ".ods", any case).
PoiFileKind poiFileKind(std::string_view filename);
// "ASC", "GPX", "KML", "OV2", "CSV", "TSV", "XLSX", "ODS", or "" for Unknown.
const char* poiFileKindName(PoiFileKind kind);

// The format names a command line takes ("asc", "gpx", "kml", "ov2"), one row a format in
// PoiFileReader.cpp: a new reader is one enum value, one row and one case of readPoiData.
// Unknown for a name that is no format (any case is accepted).
PoiFileKind poiFormatFromName(std::string_view name);
// The lower-case name of a kind ("" for Unknown), and every name in table order.
const char* poiFormatName(PoiFileKind kind);
std::vector<std::string> poiFormatNames();
// The kind a file is read as: the named format when one is given, else its extension.
PoiFileKind poiFormatOfPath(std::string_view path, std::string_view format = {});

// The encodings the readers decode with. Taken from the preferences in the program;
// tests and tools set them directly.
struct PoiFileEncodings {
    TextCodec asc{TextEncoding::Ansi};
    TextCodec gpx{TextEncoding::Ansi};
    TextCodec kml{TextEncoding::Utf8};
    // OV2 names, and GPX files that do not declare UTF-8 while the setting says UTF-8.
    TextCodec ansi{TextEncoding::Ansi};
    // Tables (CSV, TSV, XLSX, ODS): the column mapping and the sheet. Text tables without a
    // byte-order mark that are not UTF-8 are read in `ansi`.
    PoiTableOptions table;
    // What to take from an OpenStreetMap extract (the tag filter, the cut); extracts
    // carry UTF-8 and need no encoding, but they cannot be read without a filter.
    osm::OsmQuery osm;

    static PoiFileEncodings fromPreferences(const Preferences& preferences);

    // What a batch-list line keeps after the file's path so that a rebuild reads the file
    // as it was read: the extract's filter (tags, bbox, polygon), a table's --fields, its
    // whole column mapping as chosen in the preview (columns="name,,lat,lon": one field
    // key per column, empty for a column not used) and its sheet.
    std::string batchOptions() const;
    // Takes those options from a line; what a line does not name keeps its value.
    void applyBatchOptions(std::string_view options);
};

// Reads the bytes of a file of the given kind into `sink`, record by record. Throws Error
// for an unknown kind or malformed XML.
void readPoiData(PoiFileKind kind, std::string_view bytes, const PoiFileEncodings& encodings, const PoiSink& sink,
                 Progress& progress);
inline void readPoiData(PoiFileKind kind, std::string_view bytes, const PoiFileEncodings& encodings, PoiList& list,
                        Progress& progress) {
    readPoiData(kind, bytes, encodings, appendingTo(list), progress);
}

// A GPX or KML file that gave no POI is worth a word (it may have been read in the wrong
// encoding): tells `prompter` so when `count` is 0.
void informIfNoPoiData(PoiFileKind kind, std::size_t count, Prompter& prompter);

// Reads a POI file (the kind from its extension) record by record into `sink`. The file is
// mapped and handed back as it is read, so memory stays small whatever its size; only
// what the sink keeps stays. Errors as PoiFileReader::setFileName, without its
// information: the caller sees an empty file from the count returned.
std::size_t readPoiFile(const std::string& filename, const PoiFileEncodings& encodings, const PoiSink& sink,
                        Progress& progress);
// The same, read as `kind` whatever the extension says.
std::size_t readPoiFile(const std::string& filename, PoiFileKind kind, const PoiFileEncodings& encodings,
                        const PoiSink& sink, Progress& progress);

// The POI file behind the preview dialog: the file read last and its records. A read
// either succeeds and replaces both, or throws Error and changes neither, so a window
// that shows the list keeps showing the previous file when a new one cannot be read.
class PoiFileReader {
public:
    explicit PoiFileReader(PoiFileEncodings encodings = {}) : m_encodings(std::move(encodings)) {}

    void setEncodings(PoiFileEncodings encodings) { m_encodings = std::move(encodings); }
    const PoiFileEncodings& encodings() const { return m_encodings; }

    // Reads a POI file; the kind comes from the extension. Unknown extension:
    // Error "Unknown file extension!". Unreadable file or malformed XML: Error with the
    // reason. GPX or KML without a POI: an information through `prompter`, then an
    // empty list and a normal return.
    void setFileName(const std::string& filename, Progress& progress, Prompter& prompter);
    // The file read last ("" before the first read).
    const std::string& GetFileName() const { return m_fileName; }

    // The records of the file read last. Callers may use the list as scratch space (the
    // category extraction fills it with records of its own); the next read replaces it.
    PoiList& getPoiStruct() { return m_list; }
    const PoiList& getPoiStruct() const { return m_list; }

    // One ASC line per record, appended to `output`: basic (lon, lat, "name") and extended
    // (lon, lat and the seven quoted text fields).
    void getAscFormat(std::vector<std::string>& output) const;
    void getAscNewFormat(std::vector<std::string>& output) const;

    void clear() {
        m_list.clear();
        m_fileName.clear();
        m_tableInfo.reset();
    }

    // For a table file read last: its columns and the mapping used; null for other files.
    const PoiTableInfo* tableInfo() const { return m_tableInfo.get(); }
    // Reads the table file read last again with another mapping (one field per column).
    void remapColumns(std::vector<PoiField> columns, Progress& progress, Prompter& prompter);

private:
    PoiFileEncodings m_encodings;
    PoiList m_list;
    std::string m_fileName;
    std::shared_ptr<PoiTableInfo> m_tableInfo;
};

// Reads a POI file into the shared reader, lets the person look at it when `showPreview`
// is given (the preview window may pick another file), and appends the basic ASC lines
// of whatever the reader then holds to `list`.
void importPOI2List(PoiFileReader& reader, const std::string& filename, std::vector<std::string>& list,
                    Progress& progress, Prompter& prompter, const std::function<void()>& showPreview = {});

} // namespace ardelon
