#pragma once

#include "common/Progress.h"
#include "common/TextCodec.h"
#include "poifiles/PoiColumns.h"
#include "poifiles/PoiReaders.h"

#include <string_view>

// The readers of tables of POIs: CSV and TSV text, XLSX and ODS spreadsheets. Like the
// other readers they hand records one by one to a sink; the column mapping comes from
// PoiTableBuilder (guessed, or given in `options`). Errors name the row and column.
namespace ardelon {

// CSV or TSV (RFC 4180 quoting, line breaks inside quoted fields). The encoding is
// detected: a byte-order mark, UTF-16 by its zero bytes, UTF-8 when the bytes are valid
// UTF-8, else `ansi` (the code page of the settings). The delimiter (";" "," tab "|") is
// detected unless given.
void parseCSV(std::string_view bytes, const TextCodec& ansi, const PoiTableOptions& options, const PoiSink& sink,
              Progress& progress, char delimiter = 0);

// The first sheet of an XLSX workbook, or the one `options.sheet` names; streamed from
// the zip, so a large sheet is never held as a document. Shared and inline strings,
// numbers and dates come as text.
void parseXLSX(std::string_view bytes, const PoiTableOptions& options, const PoiSink& sink, Progress& progress);
// The same for an OpenDocument spreadsheet.
void parseODS(std::string_view bytes, const PoiTableOptions& options, const PoiSink& sink, Progress& progress);

// The detections parseCSV makes, for tests and tools. `bomSize`: the bytes of a UTF-8
// mark to skip (a UTF-16 mark is dropped by the decoding itself).
TextCodec detectCsvEncoding(std::string_view bytes, const TextCodec& ansi, std::size_t& bomSize);
char detectCsvDelimiter(std::string_view text);

} // namespace ardelon
