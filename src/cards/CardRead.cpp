/*
 * Reads the personal-POI packages on a card. It finds each metainfo file, parses its sections into
 * a CardPackage, and locates the package folder, database and update file. Unless only headers are
 * wanted, it also reads categories, POI counts and icons. readHighCategories handles the layout
 * with XML description files plus a POI database, readTsdCategories the layout kept entirely in
 * one SQLite database, and readRns510 the loose DB3 copies. ReadOnlyDb opens SQLite files through
 * a read-only, immutable file: URI and turns each SQLite failure into an Error. File access
 * refuses links, because readSmall, isRegular and isFolder all use symlink_status, and problems
 * are collected into the caller's vector rather than stopping the scan.
 */
#include "cards/CardRead.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mibexport/PackageLayout.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>

namespace ardelon::card {

namespace pk = package;

// symlink_status makes a link to a file count as not regular; a status error gives false rather
// than throwing.
bool isRegular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

bool isFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// The link and regular-file checks come before reading; the read itself and its size limit are
// left to readFileBytes.
std::string readSmall(const fs::path& p, std::size_t limit) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_symlink(st))
        throw Error(fmt(tr("'%s' is a link; links on a card are not followed."), quoteShort(p.string(), 160)));
    if (!fs::is_regular_file(st))
        throw Error(fmt(tr("'%s' is not a regular file."), quoteShort(p.string(), 160)));
    return readFileBytes(p.string(), limit);
}

// Returns every regular file below folder in sorted path order. When odd is given, it receives all
// other non-folder entries, such as links or FIFOs. A folder that is missing or is a link yields
// an empty list without error, while an iteration error throws after the loop.
std::vector<fs::path> regularFiles(const fs::path& folder, std::vector<fs::path>* odd) {
    std::vector<fs::path> out;
    std::error_code ec;
    if (!isFolder(folder))
        return out;
    // The iterator does not descend into linked folders; links themselves are set aside.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // An entry whose status cannot be read is neither a folder nor a regular file, so it falls
        // into odd.
        std::error_code fec;
        const fs::file_status st = it->symlink_status(fec);
        if (fs::is_directory(st))
            continue;
        if (fs::is_regular_file(st))
            out.push_back(it->path());
        else if (odd)
            odd->push_back(it->path());
    }
    if (ec)
        throw Error(fmt(tr("%s \"%s\": %s"), tr("Cannot read folder"), folder.string(), ec.message()));
    // Sorting makes the result independent of the order the directory listing returns.
    std::sort(out.begin(), out.end());
    return out;
}

// ---- read-only databases ---------------------------------------------------------------------

namespace {

// The path as a file: URI (RFC 3986 percent-encoding of everything but unreserved
// characters and "/"), so "?", "#" or "%" in a folder name stay part of the name.
std::string fileUri(const std::string& path) {
    std::string out = "file:";
    static const char* hex = "0123456789ABCDEF";
    // fs::absolute gives the URI a full path. Every byte outside the kept set becomes %XX in
    // upper-case hex, e.g. a space becomes %20 and '#' becomes %23.
    for (unsigned char c : fs::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // mode=ro opens the file read-only, and immutable=1 tells SQLite the file cannot change, so it
    // takes no locks and does no change detection.
    return out + "?mode=ro&immutable=1";
}

} // namespace

// The regular-file test refuses a link before SQLite sees the path. If open fails, the handle
// SQLite may still return is closed and set to null.
ReadOnlyDb::ReadOnlyDb(const std::string& path) : m_path(path) {
    if (!isRegular(path))
        throw Error(fmt(tr("'%s' is not a regular file."), quoteShort(path, 160)));
    const int rc = sqlite3_open_v2(fileUri(path).c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_errstr(rc) is the fallback when open returned no handle to ask for a message.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw Error(fmt(tr("'%s' is no readable database: %s"), quoteShort(path, 160), message));
    }
}

// Closing a null handle is a no-op in SQLite.
ReadOnlyDb::~ReadOnlyDb() { sqlite3_close_v2(m_db); }

// Prepares sql and calls row once per result row, with the statement positioned on that row. The
// statement is finalized on every path: the normal end, an SQLite error (rethrown as Error) and an
// exception thrown by row, which passes on unchanged.
void ReadOnlyDb::query(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3_stmt* st = nullptr;
    auto fail = [&] {
        // The error message is taken from the handle before the statement is finalized.
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_finalize(st);
        throw Error(fmt(tr("'%s' is no readable database: %s"), quoteShort(m_path, 160), message));
    };
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        fail();
    while (true) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail();
        try {
            row(st);
        } catch (...) {
            sqlite3_finalize(st);
            throw;
        }
    }
    sqlite3_finalize(st);
}

// Looks the name up in sqlite_master without regard to case, so "ppoicategorytable" finds
// pPoiCategoryTable. Only tables count, not views, and the name is bound as a parameter instead of
// being pasted into the SQL.
bool ReadOnlyDb::hasTable(const std::string& name) {
    bool found = false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, "select 1 from sqlite_master where type='table' and name=?1 collate nocase", -1,
                           &st, nullptr) != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(m_db);
        sqlite3_finalize(st);
        throw Error(fmt(tr("'%s' is no readable database: %s"), quoteShort(m_path, 160), message));
    }
    // SQLITE_TRANSIENT makes SQLite copy the text before bind returns.
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    found = rc == SQLITE_ROW;
    const bool bad = rc != SQLITE_ROW && rc != SQLITE_DONE;
    const std::string message = bad ? sqlite3_errmsg(m_db) : "";
    sqlite3_finalize(st);
    if (bad)
        throw Error(fmt(tr("'%s' is no readable database: %s"), quoteShort(m_path, 160), message));
    return found;
}

std::vector<std::string> ReadOnlyDb::columns(const std::string& table) {
    std::vector<std::string> out;
    // The name comes from this program, never from the card.
    query("pragma table_info(" + table + ")", [&](sqlite3_stmt* st) { out.push_back(columnText(st, 1)); });
    return out;
}

// Reads the value as raw bytes through the blob accessor, so text is not converted and keeps any
// embedded NUL. NULL and zero-length values give an empty string.
std::string columnText(sqlite3_stmt* st, int i) {
    const void* p = sqlite3_column_blob(st, i);
    const int n = sqlite3_column_bytes(st, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

// ---- the description files of MIB2 High ----------------------------------------------------

namespace {

// Replaces the five predefined entities and decimal or hex character references with their UTF-8
// form. Anything else is copied as a bare '&' and scanning resumes after it: no ';' within ten
// characters, an unknown name, a reference that does not parse, 0, or a value of 0x110000 or
// above. For example, "a&#x41;&foo;" becomes "aA&foo;".
std::string xmlUnescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string_view ent = s.substr(i + 1, semi - i - 1);
        unsigned long cp = 0;
        bool known = true;
        if (ent == "amp") cp = '&';
        else if (ent == "lt") cp = '<';
        else if (ent == "gt") cp = '>';
        else if (ent == "quot") cp = '"';
        else if (ent == "apos") cp = '\'';
        else if (ent.size() > 1 && ent[0] == '#') {
            try {
                cp = ent[1] == 'x' || ent[1] == 'X' ? std::stoul(std::string(ent.substr(2)), nullptr, 16)
                                                    : std::stoul(std::string(ent.substr(1)), nullptr, 10);
            } catch (...) {
                known = false;
            }
            known = known && cp > 0 && cp < 0x110000;
        } else
            known = false;
        if (!known) {
            out += s[i];
            continue;
        }
        appendUtf8(out, static_cast<char32_t>(cp));
        i = semi;
    }
    return out;
}

// The value of attribute `name` in the tag text `tag` ("" when it has none).
std::string attribute(std::string_view tag, std::string_view name) {
    // The leading space keeps name from matching the tail of a longer attribute, such as "id"
    // inside "catid=". Single-quoted or unclosed values give "".
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos)
        return {};
    const size_t start = at + key.size();
    const size_t end = tag.find('"', start);
    return end == std::string_view::npos ? std::string() : xmlUnescape(tag.substr(start, end - start));
}

// Parses the whole string: "12" gives 12, while "12x", "" or an out-of-range value give fallback.
// Leading blanks are skipped by stoll, but trailing ones make it fail.
long long number(const std::string& s, long long fallback = -1) {
    try {
        size_t used = 0;
        const long long v = std::stoll(s, &used);
        return used == s.size() ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

// One <category> entry. name is the string id the strings files map to text (-1 when absent or not
// a number), and bitmap is the icon path before any comma.
struct HighCategory {
    long long name = -1;
    bool warnable = false;
    std::string bitmap;
};

// The <category> entries of the <categories> block of categories.pc.
std::vector<HighCategory> parseCategoriesPc(std::string_view text) {
    // Walks the <category tags from <categories onward while they start before </categories>. With
    // no closing tag, end is npos and every later tag counts; with no <categories, the result is
    // empty.
    std::vector<HighCategory> out;
    size_t pos = text.find("<categories");
    const size_t end = text.find("</categories>");
    while (pos != std::string_view::npos && pos < end) {
        pos = text.find("<category ", pos);
        if (pos == std::string_view::npos || pos > end)
            break;
        const size_t close = text.find('>', pos);
        if (close == std::string_view::npos)
            break;
        const std::string_view tag = text.substr(pos, close - pos);
        HighCategory c;
        c.name = number(attribute(tag, "name"));
        c.warnable = attribute(tag, "warnable") == "true";
        const size_t next = text.find("</category>", close);
        const size_t b = text.find("<bitmap", close);
        // A bitmap counts only if it starts before the next </category>. Only the text before the
        // first comma is kept, so "icons/fuel.png,1" gives "icons/fuel.png".
        if (b != std::string_view::npos && (next == std::string_view::npos || b < next)) {
            const size_t bs = text.find('>', b);
            const size_t be = text.find("</bitmap>", b);
            if (bs != std::string_view::npos && be != std::string_view::npos && bs < be) {
                std::string ref = xmlUnescape(text.substr(bs + 1, be - bs - 1));
                c.bitmap = ref.substr(0, ref.find(','));
            }
        }
        out.push_back(std::move(c));
        // The next search starts at this tag's '>'.
        pos = close;
    }
    return out;
}

// id -> text of one strings_<lang>.xml.
std::map<long long, std::string> parseStrings(std::string_view text) {
    // Maps each <string tag's id to the unescaped text of the first <text> before its </string>. A
    // string without such text is left out, and a later duplicate id overwrites an earlier one. A
    // missing or non-numeric id is stored under -1.
    std::map<long long, std::string> out;
    size_t pos = 0;
    while ((pos = text.find("<string ", pos)) != std::string_view::npos) {
        const size_t close = text.find('>', pos);
        if (close == std::string_view::npos)
            break;
        const long long id = number(attribute(text.substr(pos, close - pos), "id"));
        const size_t end = text.find("</string>", close);
        const size_t t = text.find("<text>", close);
        // When </string> is missing, any later <text> counts; 6 is the length of "<text>".
        if (t != std::string_view::npos && (end == std::string_view::npos || t < end)) {
            const size_t te = text.find("</text>", t);
            if (te != std::string_view::npos)
                out[id] = xmlUnescape(text.substr(t + 6, te - t - 6));
        }
        pos = close;
    }
    return out;
}

std::string findDate(std::string_view text) {
    // Returns the first ten-character run shaped as four digits, dash, two digits, dash, two
    // digits, without checking it as a calendar date. The bound keeps every index inside the text,
    // so text shorter than ten bytes gives "".
    for (size_t i = 0; i + 10 <= text.size(); ++i) {
        auto d = [&](size_t k) { return std::isdigit(static_cast<unsigned char>(text[i + k])) != 0; };
        if (d(0) && d(1) && d(2) && d(3) && text[i + 4] == '-' && d(5) && d(6) && text[i + 7] == '-' && d(8) && d(9))
            return std::string(text.substr(i, 10));
    }
    return {};
}

// Drops a leading UTF-8 byte-order mark so the metainfo parser sees the first header as the first
// bytes.
std::string stripBom(std::string bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    return bytes;
}

// Builds p.categories from categories.pc in the package folder and names them from every
// strings_<lang>.xml beside it. POIs are counted per type from p.database, and each listed icon is
// checked and loaded when withIcons is set. A missing or unreadable categories.pc ends the read
// with one problem and no categories. An unreadable strings file or database is reported while the
// rest still runs, with zero POIs when counting failed.
void readHighCategories(CardPackage& p, std::vector<CardProblem>& problems, bool withIcons) {
    const fs::path folder(p.folder);
    std::vector<HighCategory> cats;
    try {
        // Any exception from resolving, reading or parsing is reported against the categories.pc
        // path.
        auto pc = resolveBelow(folder, pk::kCategoriesPc);
        if (!pc) {
            problems.push_back({(folder / pk::kCategoriesPc).string(), tr("is missing")});
            return;
        }
        cats = parseCategoriesPc(readSmall(*pc));
    } catch (const std::exception& e) {
        problems.push_back({(folder / pk::kCategoriesPc).string(), e.what()});
        return;
    }
    // Every strings_<language>.xml beside it names the categories in that language.
    std::vector<std::pair<std::string, std::map<long long, std::string>>> languages;
    std::error_code ec;
    std::vector<fs::path> stringFiles;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        // Names must be longer than 12 characters ("strings_" is 8 and ".xml" is 4), so the
        // language part is never empty: "strings_de-DE.xml" gives "de-DE". A listing error just
        // yields no languages.
        if (name.size() > 12 && equalsNoCase(name.substr(0, 8), "strings_") &&
            equalsNoCase(name.substr(name.size() - 4), ".xml"))
            stringFiles.push_back(e.path());
    }
    // Sorting by path fixes the order of the other languages. The stable sort below then moves
    // only de-DE ahead and keeps that order for the rest.
    std::sort(stringFiles.begin(), stringFiles.end());
    for (const auto& f : stringFiles) {
        const std::string name = f.filename().string();
        try {
            languages.emplace_back(name.substr(8, name.size() - 12), parseStrings(readSmall(f)));
        } catch (const std::exception& e) {
            problems.push_back({f.string(), e.what()});
        }
    }
    // de-DE first: it is the name the export writes and the one an import takes.
    std::stable_sort(languages.begin(), languages.end(),
                     [](const auto& a, const auto& b) { return a.first == "de-DE" && b.first != "de-DE"; });
    // Counts POIs per category id from the type column. POIs whose type has no category add to no
    // count.
    std::map<long long, long long> counts;
    if (!p.database.empty()) {
        try {
            ReadOnlyDb db(p.database);
            // Counted here rather than with "group by": that sorts every row first and
            // made the report of a 100,000-POI card twice as slow as checking it.
            db.query("select type from poidata", [&](sqlite3_stmt* st) { ++counts[sqlite3_column_int64(st, 0)]; });
        } catch (const std::exception& e) {
            problems.push_back({p.database, e.what()});
        }
    }
    for (const auto& h : cats) {
        CardCategory c;
        c.id = h.name;
        c.warning = h.warnable;
        // A name is added only for languages whose file has this id, in the de-DE-first order.
        for (const auto& [lang, strings] : languages)
            if (auto it = strings.find(h.name); it != strings.end())
                c.names.emplace_back(lang, it->second);
        c.icon = h.bitmap;
        // count() is checked first so that operator[] does not insert an entry.
        c.pois = counts.count(h.name) ? counts[h.name] : 0;
        p.poiCount += c.pois;
        if (!c.icon.empty()) {
            std::string why;
            // resolveBelow fills why when it refuses the path; an empty why means the icon is
            // absent or is not a regular file.
            auto icon = resolveBelow(folder, c.icon, &why);
            if (!icon || !isRegular(*icon))
                problems.push_back({(folder / c.icon).string(), why.empty() ? tr("is listed in categories.pc but missing") : why});
            else if (withIcons)
                c.iconBytes = readSmall(*icon, kIconLimit);
        }
        p.categories.push_back(std::move(c));
    }
}

// Reads categories, icons and POI counts from the package's SQLite database alone. Any failure,
// including a missing pPoiCategoryTable, ends the read with one problem against the database, and
// the categories already pushed are kept.
void readTsdCategories(CardPackage& p, std::vector<CardProblem>& problems, bool withIcons) {
    const fs::path folder(p.folder);
    try {
        ReadOnlyDb db(p.database);
        if (!db.hasTable("pPoiCategoryTable"))
            throw Error(fmt(tr("'%s' has no table pPoiCategoryTable."), quoteShort(p.database, 160)));
        // Other tools add columns; only the known ones are read, when they are there.
        const auto cols = db.columns("pPoiCategoryTable");
        auto has = [&](const char* c) {
            return std::any_of(cols.begin(), cols.end(), [&](const std::string& x) { return equalsNoCase(x, c); });
        };
        // Missing optional columns become constants. Without warning and catScaleLevel, the query
        // is "select catId, categoryDefaultName, 0, activationRadius, null from pPoiCategoryTable
        // order by catId". The null column then reads as NULL and leaves that field of the
        // category unset.
        std::string sql = "select catId, ";
        sql += has("categoryDefaultName") ? "categoryDefaultName" : "''";
        sql += has("warning") ? ", warning" : ", 0";
        sql += has("activationRadius") ? ", activationRadius" : ", null";
        sql += has("catScaleLevel") ? ", catScaleLevel" : ", null";
        sql += " from pPoiCategoryTable order by catId";
        db.query(sql, [&](sqlite3_stmt* st) {
            CardCategory c;
            c.id = sqlite3_column_int64(st, 0);
            c.names.emplace_back("default", columnText(st, 1));
            c.warning = sqlite3_column_int64(st, 2) != 0;
            if (sqlite3_column_type(st, 3) != SQLITE_NULL)
                c.activationRadius = sqlite3_column_int64(st, 3);
            if (sqlite3_column_type(st, 4) != SQLITE_NULL)
                c.scaleLevel = sqlite3_column_int64(st, 4);
            p.categories.push_back(std::move(c));
        });
        std::map<long long, std::pair<std::string, std::string>> icons; // catId -> (name, image)
        // emplace keeps the first row for each catId, and rows come ordered by iconSet and then
        // rowid, so the icon from the lowest icon set is used.
        if (db.hasTable("pPoiIconTable")) {
            const auto iconCols = db.columns("pPoiIconTable");
            const bool image = std::any_of(iconCols.begin(), iconCols.end(),
                                           [](const std::string& x) { return equalsNoCase(x, "iconImage"); });
            // Without an iconImage column, column 2 is NULL and columnText gives "", so the icon
            // is looked up as a file.
            db.query(std::string("select catId, iconName, ") + (image ? "iconImage" : "null") +
                         " from pPoiIconTable order by iconSet, rowid",
                     [&](sqlite3_stmt* st) {
                         icons.emplace(sqlite3_column_int64(st, 0),
                                       std::make_pair(columnText(st, 1), columnText(st, 2)));
                     });
        }
        std::map<long long, long long> counts;
        // The narrow table: counting reads it whole.
        const char* poiTable = db.hasTable("pPoiSystemTable") ? "pPoiSystemTable" : "pPoiAddressTable";
        db.query(std::string("select catId from ") + poiTable,
                 [&](sqlite3_stmt* st) { ++counts[sqlite3_column_int64(st, 0)]; });
        for (auto& c : p.categories) {
            c.pois = counts.count(c.id) ? counts[c.id] : 0;
            p.poiCount += c.pois;
            auto it = icons.find(c.id);
            if (it == icons.end())
                continue;
            // An image stored in the database takes precedence over the file name, and the icon
            // field then shows a marker instead of a path.
            if (!it->second.second.empty()) {
                c.icon = "(" + tr("in the database") + ")";
                if (withIcons)
                    c.iconBytes = it->second.second;
                continue;
            }
            // Icon files are looked up under icon/ in the package folder, e.g. iconName "fuel.png"
            // gives "icon/fuel.png".
            c.icon = "icon/" + it->second.first;
            std::string why;
            auto icon = resolveBelow(folder, c.icon, &why);
            if (!icon || !isRegular(*icon))
                problems.push_back({(folder / c.icon).string(), why.empty() ? tr("is named in pPoiIconTable but missing") : why});
            else if (withIcons)
                c.iconBytes = readSmall(*icon, kIconLimit);
        }
    } catch (const std::exception& e) {
        problems.push_back({p.database, e.what()});
    }
}

// One query yields each category's id, its name as text, and the number of POIs whose partition is
// linked to that category. The left join keeps categories without a name string, with an empty
// name. Every count adds to p.poiCount, but only categories with at least one POI are kept.
void readRns510(CardPackage& p, std::vector<CardProblem>& problems) {
    try {
        ReadOnlyDb db(p.database);
        db.query("select CBA.Category_ID, cast(SBA.Value as text), (select count(*) from Poi_BaseAttributes P join "
                 "PoiPartition_Category_Relation R on R.PoiPartition_ID=P.PoiPartition_ID where "
                 "R.Category_ID=CBA.Category_ID) from Category_BaseAttributes CBA left join String_BaseAttributes SBA "
                 "on SBA.String_ID=CBA.Name_String_ID order by 1",
                 [&](sqlite3_stmt* st) {
                     CardCategory c;
                     c.id = sqlite3_column_int64(st, 0);
                     c.names.emplace_back("default", columnText(st, 1));
                     c.pois = sqlite3_column_int64(st, 2);
                     p.poiCount += c.pois;
                     if (c.pois > 0)
                         p.categories.push_back(std::move(c));
                 });
    } catch (const std::exception& e) {
        problems.push_back({p.database, e.what()});
    }
}

} // namespace

// Looks for metainfo files at three fixed places below root, in order, and builds a CardPackage
// for each one found. It then adds one package per .db3 file directly in the base folder. With
// headerOnly, only the metainfo, folder, database and update-file lookups run; otherwise
// categories and counts are read too, with icon bytes when withIcons is set. A metainfo that
// cannot be read still yields a package holding only its unit and metainfo path.
std::vector<CardPackage> findPackages(const fs::path& root, std::vector<CardProblem>& problems, bool headerOnly,
                                      bool withIcons) {
    std::vector<CardPackage> out;
    struct Candidate {
        std::string rel;
        const char* unit;
    };
    const std::string base = pk::kBase;
    const Candidate candidates[] = {{"metainfo2.txt", "mib2_high"},
                                    {base + "/" + pk::kHighMeta, "mib2_high"},
                                    {base + "/" + pk::kTsdMeta, "mib2_tsd"}};
    // A refused or absent file leaves deMeta empty, and its why is not reported.
    std::optional<fs::path> deMeta;
    {
        std::string why;
        deMeta = resolveBelow(root, base + "/" + pk::kDeMeta, &why);
    }
    for (const auto& c : candidates) {
        std::string why;
        const auto meta = resolveBelow(root, c.rel, &why);
        if (!meta) {
            // Only a lookup that filled why is reported; one that found nothing and gave no reason
            // is skipped.
            if (!why.empty())
                problems.push_back({(root / c.rel).string(), why});
            continue;
        }
        CardPackage p;
        p.unit = c.unit;
        p.metainfo = meta->string();
        ParsedMetainfo parsed;
        try {
            parsed = parseMetainfo(stripBom(readSmall(*meta)));
        } catch (const std::exception& e) {
            problems.push_back({meta->string(), e.what()});
            out.push_back(std::move(p));
            continue;
        }
        std::string dirRel, fileRel, updateName = "Update.txt";
        // Only the first \Dir and the first \File section are used, and a later common section
        // overwrites vendor, variant and release. A section PersonalPOI\Package\0\default\Dir
        // gives dirRel PersonalPOI\Package\0\default. A non-empty FileName in the \File section
        // replaces Update.txt.
        for (const auto& s : parsed.sections) {
            if (equalsNoCase(s.name, "common")) {
                p.vendor = s.value("vendor").value_or("");
                p.variant = s.value("variant").value_or("");
                p.release = s.value("release").value_or("");
            } else if (s.name.size() > 4 && equalsNoCase(s.name.substr(s.name.size() - 4), "\\Dir") && dirRel.empty()) {
                dirRel = s.name.substr(0, s.name.size() - 4);
            } else if (s.name.size() > 5 && equalsNoCase(s.name.substr(s.name.size() - 5), "\\File") && fileRel.empty()) {
                fileRel = s.name.substr(0, s.name.size() - 5);
                if (auto n = s.value("FileName"); n && !n->empty())
                    updateName = *n;
            }
        }
        const bool tsd = std::string(c.unit) == "mib2_tsd";
        // Without these sections, the folder defaults depend on the unit.
        if (dirRel.empty())
            dirRel = tsd ? "personalpoi\\ppoidb\\1\\default" : "PersonalPOI\\Package\\0\\default";
        if (fileRel.empty())
            fileRel = tsd ? "personalpoi\\InfoFile\\1\\default" : "PersonalPOI\\InfoFile\\0\\default";
        // ours holds only for the exact vendor string this program writes.
        p.ours = p.vendor == "Ardelon";
        const fs::path metaFolder = meta->parent_path();
        why.clear();
        // The backslash paths are passed to resolveBelow relative to the metainfo's folder. When
        // that fails, the folder is still recorded with forward slashes so the report can name it,
        // and later steps find it is no folder and skip it.
        if (auto folder = resolveBelow(metaFolder, dirRel, &why); folder && isFolder(*folder)) {
            p.folder = folder->string();
            if (auto db = childNoCase(*folder, tsd ? "poidata.db3" : "poidata.db"))
                p.database = db->string();
        } else {
            p.folder = (metaFolder / dirRel).string();
            std::replace(p.folder.begin(), p.folder.end(), '\\', '/');
            problems.push_back({p.folder, why.empty() ? tr("the package folder is missing") : why});
        }
        // The update file is optional: when it is absent, the package gets no date and no problem.
        if (auto update = resolveBelow(metaFolder, fileRel + "/" + updateName); update && isRegular(*update)) {
            p.updateFile = update->string();
            try {
                p.date = findDate(readSmall(*update));
            } catch (const std::exception& e) {
                problems.push_back({update->string(), e.what()});
            }
        }
        // The extra metainfo goes with the non-TSD package found inside the base folder, not with
        // the one at the card's top level.
        if (c.rel != "metainfo2.txt" && !tsd && deMeta)
            p.extraMetainfo.emplace_back(deMeta->string(), true);
        if (!headerOnly && !p.folder.empty() && isFolder(p.folder)) {
            if (tsd) {
                // The TSD layout needs the database for everything. The other layout still reads
                // its categories without one, giving zero POIs.
                if (p.database.empty())
                    problems.push_back({(fs::path(p.folder) / "poidata.db3").string(), tr("is missing")});
                else
                    readTsdCategories(p, problems, withIcons);
            } else {
                if (p.database.empty())
                    problems.push_back({(fs::path(p.folder) / "poidata.db").string(), tr("is missing")});
                readHighCategories(p, problems, withIcons);
            }
        }
        out.push_back(std::move(p));
    }
    // RNS 510 copies: DB3 files directly in PersonalPOI.
    if (auto folder = childNoCase(root, base); folder && isFolder(*folder)) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(*folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.size() < 5 || !equalsNoCase(name.substr(name.size() - 4), ".db3") || !isRegular(e.path()))
                continue;
            CardPackage p;
            p.unit = "rns510";
            p.folder = e.path().string();
            p.database = e.path().string();
            if (!headerOnly)
                readRns510(p, problems);
            out.push_back(std::move(p));
        }
    }
    return out;
}

} // namespace ardelon::card
