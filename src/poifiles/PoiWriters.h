#pragma once

#include "common/TextCodec.h"
#include "poifiles/TPOIStruct.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Writing POIs in every format the program reads records from, record by record into a
// buffer the caller empties now and then, so a file of any size is written in pieces.
// ASC, GPX 1.1 (addresses as Garmin's waypoint extension), KML 2.2, CSV (UTF-8, a header
// row, RFC 4180) and TomTom OV2 (type 2 records, names in the ANSI code page).
namespace ardelon {

enum class PoiWriteFormat { Asc, Gpx, Kml, Csv, Ov2 };

// By name ("gpx", any case) or by a file name's extension; empty for anything else.
std::optional<PoiWriteFormat> poiWriteFormatNamed(std::string_view name);
std::optional<PoiWriteFormat> poiWriteFormatOf(std::string_view filename);
// "asc", "gpx", ...
const char* poiWriteFormatExtension(PoiWriteFormat format);

class PoiFileWriter {
public:
    // `ansi`: the code page of OV2 names. ASC text stays UTF-8 here; whoever writes the
    // buffer out encodes it (the ASC encoding of the settings).
    explicit PoiFileWriter(PoiWriteFormat format, TextCodec ansi = TextCodec(TextEncoding::Ansi));

    void begin(std::string& out);
    // Appends one record. GPX, KML, CSV and OV2 leave out a record without a position on
    // the earth (it cannot be written there) and return false for it.
    bool add(std::string& out, const TPOIStruct& poi);
    void end(std::string& out);

    PoiWriteFormat format() const { return m_format; }
    std::size_t written() const { return m_written; }
    std::size_t skipped() const { return m_skipped; }

private:
    PoiWriteFormat m_format;
    TextCodec m_ansi;
    std::size_t m_written = 0, m_skipped = 0;
};

// Writes a whole list to `path` through the safe writer; ASC in `ascCodec` with CR LF.
// Returns the number of records written.
std::size_t writePoiFile(const std::string& path, PoiWriteFormat format, const PoiList& pois,
                         const TextCodec& ascCodec = TextCodec(TextEncoding::Ansi),
                         const TextCodec& ansi = TextCodec(TextEncoding::Ansi));

} // namespace ardelon
