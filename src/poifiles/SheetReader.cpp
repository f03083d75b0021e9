/*
 * Reads the chosen sheet of an XLSX or ODS workbook as rows of cell text and hands each row, with
 * its sheet row number, to a PoiTableBuilder. ZipParts opens the archive from memory and streams
 * named parts through XmlStream into handlers built on XmlHandler; NamedHandler gives its
 * subclasses the local name of the element that ends. For XLSX, parseXLSX reads the workbook,
 * relations, shared strings and styles parts first, because the worksheet handler looks up shared
 * strings and date styles as each cell ends. For ODS, parseODS needs only content.xml, where
 * OdsHandler picks the table and expands repeated rows and cells. Both refuse archives that unpack
 * beyond a budget and sheets beyond the column and row limits below.
 */
#include "poifiles/PoiTables.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "poifiles/PoiText.h"
#include "poifiles/PoiXml.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>

// XLSX and ODS: a zip of XML parts. The parts are unpacked piece by piece straight into
// the streaming XML parser, so only what a row needs is ever held - and the shared
// strings of an XLSX, which any row may refer to.
namespace ardelon {

using namespace poixml;

namespace {

// The most columns a spreadsheet program makes (XFD), and rows (Excel's limit).
constexpr std::size_t kMaxColumns = 16384;
// 1 << 20 is 1,048,576; the XLSX handler compares it to the count of rows read, the ODS handler to
// the row number reached.
constexpr long long kMaxRows = 1 << 20;
// Unpacked bytes allowed per packed byte, and at least: beyond that the archive is a
// zip bomb, not a table. Sheets of real data pack 5 to 20 times.
constexpr std::uint64_t kMaxExpansion = 200;
// The floor matters for small files: one packed into 100 KB would get only about 20 MB from the
// factor of 200, but gets 64 MiB; a 1 MB file gets 200 MB.
constexpr std::uint64_t kMinBudget = 64ull << 20;
// All shared strings together.
constexpr std::size_t kMaxSharedBytes = 256u << 20;

// zip_discard closes the archive without writing anything back, which suits one opened read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// One open archive over the caller's bytes. The budget of unpacked bytes is shared by every part
// streamed through the same object, so in parseXLSX the workbook, relations, shared strings,
// styles and worksheet parts all count against it together.
class ZipParts {
public:
    explicit ZipParts(std::string_view bytes)
        : m_budget(std::max<std::uint64_t>(kMinBudget, kMaxExpansion * bytes.size())) {
        zip_error_t error;
        zip_error_init(&error);
        // The final 0 tells libzip not to free the buffer, so `bytes` must outlive this object.
        // Once zip_open_from_source succeeds the archive owns the source; only on failure is it
        // freed here.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source)
            m_zip.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
        if (!m_zip) {
            if (source)
                zip_source_free(source);
            // The message is copied before zip_error_fini releases the error's resources.
            std::string text = zip_error_strerror(&error);
            zip_error_fini(&error);
            throw Error(tr("Not a spreadsheet file:") + " " + text);
        }
        zip_error_fini(&error);
    }

    // Lets callers skip optional parts; stream() and parse() throw for a part that is absent.
    bool has(const std::string& name) { return zip_name_locate(m_zip.get(), name.c_str(), 0) >= 0; }

    // Hands the part's bytes on piece by piece; `parsed(done, total)` after each.
    void stream(const std::string& name, const std::function<void(std::string_view)>& piece,
                const std::function<void(std::uint64_t, std::uint64_t)>& parsed = {}) {
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.c_str(), 0);
        if (index < 0)
            throw Error(fmt(tr("The spreadsheet has no part %s"), quoteShort(name)));
        zip_stat_t st;
        zip_stat_init(&st);
        // The size stated in the archive is used only for progress; it is 0 when the stat fails or
        // lacks a size.
        const std::uint64_t total =
            zip_stat_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
                ? st.size
                : 0;
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file)
            throw Error(tr("Unzip error:") + " " + zip_strerror(m_zip.get()));
        // Reads of 256 KiB bound the memory held per part, whatever the part's size.
        std::vector<char> buffer(256 * 1024);
        std::uint64_t done = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
            if (n < 0)
                throw Error(tr("Unzip error:") + " " + zip_file_strerror(file.get()));
            if (n == 0)
                break;
            // Counted as it is unpacked: the sizes in the directory may lie.
            m_unpacked += static_cast<std::uint64_t>(n);
            if (m_unpacked > m_budget)
                throw Error(fmt(tr("The spreadsheet unpacks to more than %lld MB; it is refused"),
                                static_cast<long long>(m_budget >> 20)));
            done += static_cast<std::uint64_t>(n);
            piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
            // Passing max(total, done) keeps done/total at most 1 when the stated size is too
            // small or missing; a piece has always arrived before this call, so total is never 0
            // here.
            if (parsed)
                parsed(done, std::max(total, done));
        }
    }

    // A whole XML part through a handler.
    void parse(const std::string& name, XmlHandler& handler,
               const std::function<void(std::uint64_t, std::uint64_t)>& parsed = {}) {
        XmlStream xml(handler);
        bool first = true;
        stream(
            name,
            [&](std::string_view piece) {
                // A byte order mark can only open a part, so it is looked for in the first piece
                // alone; later pieces are fed unchanged.
                if (first && piece.substr(0, 3) == "\xEF\xBB\xBF")
                    piece.remove_prefix(3);
                first = false;
                xml.feed(piece);
            },
            parsed);
        // Throws for a part that ends in the middle of its document, after all its pieces have
        // been fed.
        xml.finish();
    }

private:
    std::unique_ptr<zip_t, ZipCloser> m_zip;
    std::uint64_t m_budget;
    std::uint64_t m_unpacked = 0;
};

// Matches an attribute by its full name or by its local name, so "id" finds "r:id"; the first
// match in document order wins, and a missing one gives null.
const char* attribute(const char** attributes, const char* wanted) {
    for (const char** a = attributes; a[0]; a += 2)
        if (std::strcmp(a[0], wanted) == 0 || std::strcmp(localName(a[0]), wanted) == 0)
            return a[1];
    return nullptr;
}

// "2024-03-01", with the time when there is one: an Excel date number (days since
// 1899-12-30) as text.
std::string serialDateText(double serial) {
    // A value that is not finite, is negative or is above that bound gives an empty string, which
    // the caller replaces with the raw number text.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    long long days = static_cast<long long>(std::floor(serial));
    // The fraction of the day becomes whole seconds: 0.75 gives 64800, printed as 18:00:00. A
    // fraction so close to 1 that it rounds to 86400 moves to the next day at midnight, which is
    // then printed without a time.
    long long seconds = std::llround((serial - static_cast<double>(days)) * 86400.0);
    if (seconds >= 86400)
        ++days, seconds -= 86400;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    long long z = days - 25569 + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
    char buf[160];
    // Seconds of exactly 0 print the date alone, so a pure date keeps its "YYYY-MM-DD" form.
    if (seconds)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", y, m, d);
    return buf;
}

// Whether a number format shows a date or time: letters d, m, y, h, s outside quotes
// and brackets (colours, conditions).
bool isDateFormat(std::string_view code) {
    bool quoted = false, bracket = false;
    // Examples: "yyyy-mm-dd" is a date at its first y; "[Red]0.00" is not, as the letters sit
    // inside brackets; "0\d" is not, as the backslash skips the escaped letter; a letter inside
    // double quotes is literal text and is skipped too.
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '\\')
            ++i;
        else if (c == '[')
            bracket = true;
        else if (c == ']')
            bracket = false;
        else if (!bracket && std::strchr("dmyhsDMYHS", c))
            return true;
    }
    return false;
}

// "BC" -> 54 (0-based column index); npos for anything else.
std::size_t columnOfReference(const char* ref) {
    // Letters count in bijective base 26: "BC" is 2·26+3 = 55, minus 1 gives 54. Parsing stops at
    // the first character that is not an upper-case letter, so the digits of "BC12" are ignored; a
    // reference that starts with anything else gives npos.
    std::size_t column = 0;
    const char* p = ref;
    for (; *p >= 'A' && *p <= 'Z'; ++p) {
        column = column * 26 + static_cast<std::size_t>(*p - 'A' + 1);
        // Stopping once past kMaxColumns+1 keeps a long run of letters from overflowing; the
        // caller then refuses any result at or above kMaxColumns.
        if (column > kMaxColumns + 1)
            return std::string::npos;
    }
    return p == ref ? std::string::npos : column - 1;
}

// The inverse of columnOfReference: 54 becomes 55, whose (55-1) mod 26 = 2 gives 'C' and leaves
// 54/26 = 2, then 1 gives 'B', so "BC"; 0 gives "A".
std::string columnName(std::size_t column) {
    std::string name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (column - 1) % 26));
    return name;
}

[[noreturn]] void beyondLastColumn(long long row, const std::string& column) {
    throw Error(fmt(tr("Row %lld, column %s: beyond the last column a sheet can have"), row,
                    quoteShort(column, 20)));
}

// ---- XLSX -------------------------------------------------------------------------------

struct SheetEntry {
    // `relation` holds the sheet's relationship id, looked up in the workbook's relations part to
    // find the worksheet part.
    std::string name, relation;
};

class WorkbookHandler : public XmlHandler {
public:
    // Sheets in document order; a missing name or id is kept as an empty string, so each entry
    // still stands for its sheet.
    std::vector<SheetEntry> sheets;
    bool startElement(const char* name, const char** attributes, int) override {
        if (std::strcmp(localName(name), "sheet") == 0) {
            const char* n = attribute(attributes, "name");
            // Finds the prefixed relationship-id attribute through its local name "id"; "sheetId"
            // does not match.
            const char* id = attribute(attributes, "id");
            sheets.push_back({n ? n : "", id ? id : ""});
        }
        return false;
    }
    void endElement(int, ElementText*) override {}
};

class RelationsHandler : public XmlHandler {
public:
    // A repeated Id keeps the last Target; a Relationship lacking either attribute is ignored.
    std::unordered_map<std::string, std::string> targets;
    bool startElement(const char* name, const char** attributes, int) override {
        if (std::strcmp(localName(name), "Relationship") == 0) {
            const char* id = attribute(attributes, "Id");
            const char* target = attribute(attributes, "Target");
            if (id && target)
                targets[id] = target;
        }
        return false;
    }
    void endElement(int, ElementText*) override {}
};

// Tracks element names by depth, so endElement knows what ends.
class NamedHandler : public XmlHandler {
public:
    // m_names is indexed by depth and grows as deeper elements appear. A slot is overwritten only
    // by the next element at that depth, which starts after the previous one has ended, so
    // endElement always finds the name of the element it ends.
    bool startElement(const char* name, const char** attributes, int depth) override {
        if (static_cast<std::size_t>(depth) >= m_names.size())
            m_names.resize(static_cast<std::size_t>(depth) + 1);
        m_names[static_cast<std::size_t>(depth)] = localName(name);
        return start(m_names[static_cast<std::size_t>(depth)], attributes);
    }
    void endElement(int depth, ElementText* text) override {
        end(m_names[static_cast<std::size_t>(depth)], text);
    }

protected:
    virtual bool start(const std::string& local, const char** attributes) = 0;
    virtual void end(const std::string& local, ElementText* text) = 0;

private:
    std::vector<std::string> m_names;
};

// All shared strings in one text, found by where each ends: a sheet of 100,000 unique
// names costs their text and four bytes each, not a string object apiece.
class SharedStrings : public NamedHandler {
public:
    std::size_t size() const { return m_ends.size(); }
    // `i` must be below size(): each entry begins where the previous one ends, the first at 0.
    // Example: texts "ab" and "" give ends 2 and 2, so at(1) is the empty view from 2 to 2.
    std::string_view at(std::size_t i) const {
        const std::size_t begin = i ? m_ends[i - 1] : 0;
        return std::string_view(m_text).substr(begin, m_ends[i] - begin);
    }

protected:
    bool start(const std::string& local, const char**) override {
        if (local == "si") {
            m_inItem = true;
        } else if (local == "rPh") {
            // m_phonetic counts open rPh elements, so no t inside one is collected, however deep.
            ++m_phonetic; // reading aids for Japanese text: not part of the value
        } else if (local == "t" && m_inItem && m_phonetic == 0) {
            // Several t elements in one si (runs of rich text) are all collected and appended in
            // order, forming one string.
            return true;
        }
        return false;
    }
    void end(const std::string& local, ElementText* text) override {
        if (text) {
            m_text += text->text;
        } else if (local == "rPh") {
            --m_phonetic;
        } else if (local == "si") {
            // The offsets count too: a million empty strings are memory as well.
            if (m_text.size() + 4 * m_ends.size() > kMaxSharedBytes)
                throw Error(tr("The spreadsheet's shared strings are too large"));
            // The 256 MiB cap checked just above keeps every end offset within the 32-bit range of
            // m_ends.
            m_ends.push_back(static_cast<std::uint32_t>(m_text.size()));
            m_inItem = false;
        }
    }

private:
    std::string m_text;
    std::vector<std::uint32_t> m_ends;
    bool m_inItem = false;
    int m_phonetic = 0;
};

class StylesHandler : public NamedHandler {
public:
    // dateStyles[i] tells whether the i-th xf of cellXfs, the index a cell's s attribute names,
    // shows a date; xf elements of other lists are ignored, since m_inXfs is set only inside
    // cellXfs.
    std::vector<bool> dateStyles; // per cell style index

protected:
    bool start(const std::string& local, const char** attributes) override {
        if (local == "numFmt") {
            const char* id = attribute(attributes, "numFmtId");
            const char* code = attribute(attributes, "formatCode");
            // A custom format counts as a date only if its numFmt element comes before the xf that
            // uses it, as each xf is decided when it starts.
            if (id && code && isDateFormat(code))
                m_customDates.push_back(std::atoi(id));
        } else if (local == "cellXfs") {
            m_inXfs = true;
        } else if (local == "xf" && m_inXfs) {
            const char* id = attribute(attributes, "numFmtId");
            const int n = id ? std::atoi(id) : 0;
            // Those id ranges are the built-in number formats this code treats as dates or times
            // without any numFmt element.
            const bool builtinDate = (n >= 14 && n <= 22) || (n >= 45 && n <= 47);
            dateStyles.push_back(builtinDate ||
                                 std::find(m_customDates.begin(), m_customDates.end(), n) != m_customDates.end());
        }
        return false;
    }
    void end(const std::string& local, ElementText*) override {
        if (local == "cellXfs")
            m_inXfs = false;
    }

private:
    std::vector<int> m_customDates;
    bool m_inXfs = false;
};

// Builds one row of cell texts at a time: each c fills its column slot when it ends, and each row
// end hands the vector to the builder. The shared strings and date styles it refers to must be
// complete before the sheet is parsed.
class WorksheetHandler : public NamedHandler {
public:
    WorksheetHandler(const SharedStrings& shared, const std::vector<bool>& dateStyles,
                     PoiTableBuilder& builder)
        : m_shared(shared), m_dateStyles(dateStyles), m_builder(builder) {}

    void finish() {}

protected:
    bool start(const std::string& local, const char** attributes) override {
        if (local == "row") {
            const char* r = attribute(attributes, "r");
            // Without an r attribute the row number follows the previous row's; the first such row
            // is 1.
            m_row = r ? std::atoll(r) : m_row + 1;
            m_cells.clear();
            m_column = std::string::npos;
        } else if (local == "c") {
            const char* ref = attribute(attributes, "r");
            const std::size_t next = m_column == std::string::npos ? 0 : m_column + 1;
            // Without an r attribute the cell sits right after the previous cell of the row, or in
            // column 0 for the first; a column at or beyond kMaxColumns, or a reference that names
            // none, is refused.
            m_column = ref ? columnOfReference(ref) : next;
            if (m_column == std::string::npos || m_column >= kMaxColumns)
                beyondLastColumn(m_row, ref ? ref : columnName(next));
            const char* t = attribute(attributes, "t");
            // A cell without t is numeric, the only type whose value may become a date.
            m_type = t ? t : "n";
            const char* s = attribute(attributes, "s");
            const long style = s ? std::atol(s) : 0;
            // A style index that is negative or beyond the styles read is no date.
            m_date = style >= 0 && static_cast<std::size_t>(style) < m_dateStyles.size() &&
                     m_dateStyles[static_cast<std::size_t>(style)];
            m_value.clear();
            m_inlineText.clear();
        } else if (local == "v") {
            return true;
        } else if (local == "t" && m_type == "inlineStr") {
            return true;
        }
        return false;
    }

    void end(const std::string& local, ElementText* text) override {
        // Collected text is appended rather than assigned, so an inline string made of several t
        // runs joins them; only v text goes to m_value.
        if (text) {
            (local == "v" ? m_value : m_inlineText) += text->text;
            return;
        }
        if (local == "c") {
            std::string cell;
            if (m_type == "s") {
                char* endPtr = nullptr;
                // The value must be all decimal digits and name an existing entry; an empty value
                // or trailing text such as "12x" is refused with the row and column.
                const unsigned long long index = std::strtoull(m_value.c_str(), &endPtr, 10);
                if (m_value.empty() || *endPtr != '\0' || index >= m_shared.size())
                    throw Error(fmt(tr("Row %lld, column %s: shared string %s does not exist"), m_row,
                                    columnName(m_column), quoteShort(m_value, 20)));
                cell.assign(m_shared.at(index));
            } else if (m_type == "inlineStr") {
                cell = std::move(m_inlineText);
            } else if (m_type == "b") {
                // Any boolean value other than "1" reads as FALSE.
                cell = m_value == "1" ? "TRUE" : "FALSE";
            } else if (m_date && m_type == "n" && !m_value.empty()) {
                cell = serialDateText(std::strtod(m_value.c_str(), nullptr));
                // serialDateText gives empty text for a number out of its range, so the cell keeps
                // its raw number text.
                if (cell.empty())
                    cell = m_value;
            } else {
                // Formula strings, errors and plain numbers keep the text of v as stored.
                cell = std::move(m_value);
            }
            // Columns skipped by cell references are left as empty strings, so m_cells[i] always
            // holds column i.
            if (m_cells.size() <= m_column)
                m_cells.resize(m_column + 1);
            m_cells[m_column] = std::move(cell);
        } else if (local == "row") {
            // m_rows counts the rows seen, not the numbers in their r attributes.
            if (++m_rows > kMaxRows)
                throw Error(fmt(tr("Row %lld: more rows than a sheet can have"), m_row));
            m_builder.addRow(m_cells, m_row);
            m_cells.clear();
        }
    }

private:
    const SharedStrings& m_shared;
    const std::vector<bool>& m_dateStyles;
    PoiTableBuilder& m_builder;
    std::vector<std::string> m_cells;
    long long m_row = 0, m_rows = 0;
    std::size_t m_column = std::string::npos;
    std::string m_type, m_value, m_inlineText;
    bool m_date = false;
};

// Sheet names joined by ", " and shortened by quoteShort for the error message.
std::string sheetList(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return quoteShort(out, 200);
}

// ---- ODS --------------------------------------------------------------------------------

class OdsHandler : public NamedHandler {
public:
    // An empty sheet name selects the first table.
    OdsHandler(const std::string& sheet, PoiTableBuilder& builder) : m_wanted(sheet), m_builder(builder) {}
    std::vector<std::string> sheets;
    bool found() const { return m_found; }
    // True so a cell paragraph's text includes the text of its spans, with white space kept.
    bool collectsNestedText() const override { return true; }

protected:
    bool start(const std::string& local, const char** attributes) override {
        if (local == "table") {
            const char* n = attribute(attributes, "name");
            sheets.push_back(n ? n : "");
            // Only the first table with the wanted name, or the first table at all, is read; later
            // ones are still listed in `sheets` for the error message. m_row restarts at 0 for
            // each table.
            m_inTable = !m_found && (m_wanted.empty() || sheets.back() == m_wanted);
            m_found = m_found || m_inTable;
            m_row = 0;
            return false;
        }
        if (!m_inTable)
            return false;
        if (local == "table-row") {
            const char* r = attribute(attributes, "number-rows-repeated");
            // A repeat count below 1, or one that is not a number, counts as 1.
            m_rowRepeat = r ? std::max(1LL, std::atoll(r)) : 1;
            m_cells.clear();
            m_pendingEmpty = 0;
        } else if (local == "table-cell" || local == "covered-table-cell") {
            const char* r = attribute(attributes, "number-columns-repeated");
            m_cellRepeat = r ? std::max(1LL, std::atoll(r)) : 1;
            const char* type = attribute(attributes, "value-type");
            m_value.clear();
            m_paragraphs = 0;
            m_fromAttribute = false;
            const std::string t = type ? type : "";
            const char* v = nullptr;
            // Typed cells take their value from an attribute rather than from the paragraphs
            // inside the cell; the p elements of such a cell are then not collected.
            if (t == "float" || t == "percentage" || t == "currency")
                v = attribute(attributes, "value");
            else if (t == "date")
                v = attribute(attributes, "date-value");
            else if (t == "time")
                v = attribute(attributes, "time-value");
            else if (t == "boolean")
                v = attribute(attributes, "boolean-value");
            if (v) {
                m_value = v;
                m_fromAttribute = true;
            }
            m_inCell = true;
        } else if (local == "p" && m_inCell && !m_fromAttribute) {
            return true;
        }
        return false;
    }

    void end(const std::string& local, ElementText* text) override {
        if (text) {
            // Each further paragraph of a cell starts a new line: two p elements "a" and "b" give
            // "a\nb".
            if (m_paragraphs++)
                m_value += '\n';
            m_value += text->text;
            return;
        }
        if (!m_inTable)
            return;
        if (local == "table") {
            m_inTable = false;
        } else if (local == "table-cell" || local == "covered-table-cell") {
            m_inCell = false;
            // An empty cell only adds to m_pendingEmpty, capped per cell at kMaxColumns+1, so a
            // huge repeat count cannot make the gap grow without bound.
            if (m_value.empty()) {
                // Empty cells repeat to the sheet's edge: only those before a value count.
                m_pendingEmpty += static_cast<std::size_t>(std::min<long long>(m_cellRepeat, kMaxColumns + 1));
                return;
            }
            if (m_value.size() > poitext::kMaxFieldBytes)
                throw Error(fmt(tr("Row %lld, column %s: field longer than %d KiB"), m_row + 1,
                                columnName(m_cells.size() + m_pendingEmpty),
                                static_cast<int>(poitext::kMaxFieldBytes / 1024)));
            // Example: one value, then an empty cell repeated 1000 times, then a value repeated 3
            // times gives a width of 1 + 1000 + 3 = 1004; a width above kMaxColumns is refused,
            // naming the last column the row would reach, capped at one past the limit.
            const std::size_t width = m_cells.size() + m_pendingEmpty + static_cast<std::size_t>(std::min<long long>(m_cellRepeat, kMaxColumns + 1));
            if (width > kMaxColumns)
                beyondLastColumn(m_row + 1, columnName(std::min(width, kMaxColumns + 1) - 1));
            // The pending empty columns become empty strings here, before the value is copied once
            // per repeat.
            m_cells.resize(m_cells.size() + m_pendingEmpty);
            m_pendingEmpty = 0;
            for (long long k = 0; k < m_cellRepeat; ++k)
                m_cells.push_back(m_value);
        } else if (local == "table-row") {
            // m_row holds the last row number finished, so this row's first number is one more,
            // and a row repeated 5 times advances it by 5.
            const long long first = m_row + 1;
            m_row += m_rowRepeat;
            if (m_cells.empty())
                return; // rows of nothing, often a million of them to the sheet's end
            // Unlike the XLSX reader, this checks the row number reached, so empty rows before the
            // data count toward the limit.
            if (m_row > kMaxRows)
                throw Error(fmt(tr("Row %lld: more rows than a sheet can have"), first));
            for (long long k = 0; k < m_rowRepeat; ++k) {
                // Every copy but the last is copied; the last takes m_cells by move, which is why
                // m_cells is cleared afterwards.
                std::vector<std::string> copy = k + 1 < m_rowRepeat ? m_cells : std::move(m_cells);
                m_builder.addRow(copy, first + k);
            }
            m_cells.clear();
        }
    }

private:
    std::string m_wanted;
    PoiTableBuilder& m_builder;
    bool m_inTable = false, m_found = false, m_inCell = false, m_fromAttribute = false;
    long long m_row = 0, m_rowRepeat = 1, m_cellRepeat = 1;
    std::size_t m_pendingEmpty = 0;
    int m_paragraphs = 0;
    std::string m_value;
    std::vector<std::string> m_cells;
};

} // namespace

// Order matters: the relations map the chosen sheet's id to its part, and shared strings and
// styles are read before the worksheet because cells look them up as they end.
void parseXLSX(std::string_view bytes, const PoiTableOptions& options, const PoiSink& sink, Progress& progress) {
    progress.setMaximum(static_cast<long long>(bytes.size()));
    ZipParts zip(bytes);
    WorkbookHandler workbook;
    zip.parse("xl/workbook.xml", workbook);
    RelationsHandler relations;
    if (zip.has("xl/_rels/workbook.xml.rels"))
        zip.parse("xl/_rels/workbook.xml.rels", relations);
    std::vector<std::string> names;
    for (const SheetEntry& s : workbook.sheets)
        names.push_back(s.name);
    // With no sheet asked for, the first in the workbook is taken; otherwise the first with
    // exactly that name.
    const SheetEntry* chosen = nullptr;
    for (const SheetEntry& s : workbook.sheets)
        if (!chosen && (options.sheet.empty() || s.name == options.sheet))
            chosen = &s;
    if (!chosen)
        throw Error(options.sheet.empty() ? tr("The workbook has no sheet")
                                          : fmt(tr("No sheet %s in the workbook (sheets: %s)"),
                                                quoteShort(options.sheet), sheetList(names)));
    // Used when the relations part is missing or has no entry for the sheet's id.
    std::string part = "xl/worksheets/sheet1.xml";
    // A Target starting with '/' counts from the archive root, so the slash is dropped; any other
    // is taken relative to the xl folder, as "worksheets/sheet2.xml" becomes
    // "xl/worksheets/sheet2.xml".
    if (const auto it = relations.targets.find(chosen->relation); it != relations.targets.end())
        part = it->second.front() == '/' ? it->second.substr(1) : "xl/" + it->second;

    SharedStrings shared;
    if (zip.has("xl/sharedStrings.xml"))
        zip.parse("xl/sharedStrings.xml", shared);
    StylesHandler styles;
    if (zip.has("xl/styles.xml"))
        zip.parse("xl/styles.xml", styles);

    PoiTableBuilder builder(options, sink);
    builder.info().sheet = chosen->name;
    WorksheetHandler sheet(shared, styles.dateStyles, builder);
    const auto size = static_cast<long long>(bytes.size());
    // Progress follows the worksheet part alone, its unpacked share scaled to the packed file
    // size; the earlier parts move nothing.
    zip.parse(part, sheet, [&](std::uint64_t done, std::uint64_t total) {
        progress.setPosition(static_cast<long long>(static_cast<double>(size) * static_cast<double>(done) /
                                                    static_cast<double>(total)));
    });
    // Reached only after the whole sheet parsed; an exception from any part leaves options.info
    // unset.
    builder.finish();
    progress.setPosition(size);
    if (options.info)
        *options.info = builder.info();
}

// One pass over content.xml gathers every table name on the way, so the check for a missing sheet
// can only follow the whole parse.
void parseODS(std::string_view bytes, const PoiTableOptions& options, const PoiSink& sink, Progress& progress) {
    progress.setMaximum(static_cast<long long>(bytes.size()));
    ZipParts zip(bytes);
    PoiTableBuilder builder(options, sink);
    OdsHandler handler(options.sheet, builder);
    const auto size = static_cast<long long>(bytes.size());
    zip.parse("content.xml", handler, [&](std::uint64_t done, std::uint64_t total) {
        progress.setPosition(static_cast<long long>(static_cast<double>(size) * static_cast<double>(done) /
                                                    static_cast<double>(total)));
    });
    if (!handler.found())
        throw Error(options.sheet.empty() ? tr("The workbook has no sheet")
                                          : fmt(tr("No sheet %s in the workbook (sheets: %s)"),
                                                quoteShort(options.sheet), sheetList(handler.sheets)));
    // With no sheet asked for, the info names the first table, which is the one read.
    builder.info().sheet = options.sheet.empty() && !handler.sheets.empty() ? handler.sheets.front() : options.sheet;
    builder.finish();
    progress.setPosition(size);
    if (options.info)
        *options.info = builder.info();
}

} // namespace ardelon
