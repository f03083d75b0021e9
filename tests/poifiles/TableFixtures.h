/*
 * Builds spreadsheet files in memory for the table-reader tests. zipOf packs named parts into a
 * zip archive returned as a string, using libzip. xlsxOf and odsOf assemble the minimal XML parts
 * of an XLSX workbook or an ODS document and hand them to zipOf. xmlText escapes markup characters
 * for the shared strings, and libzip failures surface as std::runtime_error.
 */
#pragma once

// Small spreadsheets made on the spot: a zip of the XML parts a reader needs.
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// libzip writes the archive into target, an empty in-memory buffer source. zip_source_keep adds a
// reference so zip_close does not free it and the bytes can still be read afterwards.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open_from_source");
    for (const auto& [name, data] : parts) {
        // With its last argument set to 1, zip_source_buffer takes the malloc'd copy and frees it.
        // The extra byte keeps the request non-zero for an empty part.
        void* copy = std::malloc(data.size() + 1);
        std::memcpy(copy, data.data(), data.size());
        zip_source_t* source = zip_source_buffer(zip, copy, data.size(), 1);
        // ZIP_FL_OVERWRITE lets a later part with the same name replace an earlier one.
        if (zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add");
    }
    if (zip_close(zip) < 0)
        throw std::runtime_error("zip_close");
    std::string out;
    // After zip_close the buffer holds the finished archive. Seeking to the end gives its size,
    // and seeking back to the start lets one read copy all of it.
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(size));
    zip_source_read(target, out.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(target);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

// Escapes only &, < and >, which is enough for element text: "a<&" becomes "a&lt;&amp;".
inline std::string xmlText(const std::string& s) {
    std::string out;
    for (char c : s)
        out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : c == '>' ? std::string("&gt;")
                                                                                           : std::string(1, c);
    return out;
}

// Sheets (name, rows of <c> elements) and the shared strings; style 1 is a date.
inline std::string xlsxOf(const std::vector<std::pair<std::string, std::vector<std::string>>>& sheets,
                          const std::vector<std::string>& shared) {
    std::vector<std::pair<std::string, std::string>> parts;
    std::string workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
                           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Sheet i gets sheetId and rId i+1, and its relationship points rId i+1 at the
    // worksheets/sheet{i+1}.xml part written below. Rows are numbered from 1, while cell
    // references come from the caller.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (std::size_t r = 0; r < sheets[i].second.size(); ++r)
            sheet += "<row r=\"" + std::to_string(r + 1) + "\">" + sheets[i].second[r] + "</row>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheet + "</sheetData></worksheet>"});
    }
    parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
    std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                          "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (std::size_t i = 0; i < shared.size(); ++i)
        strings += i % 2 ? "<si><r><t>" + xmlText(shared[i]) + "</t></r></si>" : "<si><t>" + xmlText(shared[i]) + "</t></si>";
    parts.push_back({"xl/sharedStrings.xml", strings + "</sst>"});
    // A cell with s="1" refers to the second xf, whose number format 14 is SpreadsheetML's
    // built-in date format.
    parts.push_back({"xl/styles.xml", "<styleSheet><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>"
                                      "</cellXfs></styleSheet>"});
    return zipOf(parts);
}

inline std::string odsOf(const std::string& tables) {
    // The package holds a mimetype part and content.xml. The caller's table elements go inside
    // office:spreadsheet.
    return zipOf({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                  {"content.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                   "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
                       tables + "</office:spreadsheet></office:body></office:document-content>"}});
}
