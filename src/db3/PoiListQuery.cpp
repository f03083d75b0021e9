#include "db3/PoiListQuery.h"

#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/PoiNumberText.h"
#include "common/Error.h"
#include "common/Translator.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

namespace ardelon {

namespace {

// Names are stored as BLOBs, and an SQLite built with LIKE_DOESNT_MATCH_BLOBS (Debian's
// is) never matches a BLOB with LIKE: the name is read as the text it holds.
constexpr std::string_view kSearchCondition = " where cast(name as text) like :search";

// The list's order is the order of import. Without it the rows come in whatever order
// the index SQLite picks gives, which for the duplicate search's index is the order of
// the position codes. The template's indexes on (Category_ID, PoiPartition_ID) and
// (PoiPartition_ID) deliver exactly this order without a sort; a file without them still
// lists in this order, only more slowly.
constexpr std::string_view kListOrder = "order by PCR.PoiPartition_ID, PBA.Poi_ID";

// Column positions of a list query, looked up by name because PBA.* differs between
// schema versions.
struct Columns {
    int poiId = -1, name = -1, partitionId = -1, nameStringId = -1, coordinate = -1;
};

Columns columnsOf(sqlite3_stmt* st) {
    Columns c;
    const int n = sqlite3_column_count(st);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st, i);
        if (!name)
            continue;
        if (sqlite3_stricmp(name, "Poi_ID") == 0 && c.poiId < 0)
            c.poiId = i;
        else if (sqlite3_stricmp(name, "PoiPartition_ID") == 0 && c.partitionId < 0)
            c.partitionId = i;
        else if (sqlite3_stricmp(name, "Name_String_ID") == 0 && c.nameStringId < 0)
            c.nameStringId = i;
        else if (sqlite3_stricmp(name, "Coordinate64") == 0)
            c.coordinate = i;
        // The last "name" column: in the 1.05 query that is the name from the string
        // table, which follows PBA.* (a POI row of such a file may still carry an
        // unused Name column of its own).
        else if (sqlite3_stricmp(name, "Name") == 0)
            c.name = i;
    }
    return c;
}

// ---- the search as SQLite's LIKE does it --------------------------------------------------

// One character of a text as SQLite's LIKE reads it: a lead byte takes every continuation
// byte after it, and what is no character (an overlong form, a surrogate) reads as U+FFFD.
uint32_t readChar(const unsigned char*& p, const unsigned char* end) {
    static constexpr unsigned char kLead[64] = {
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
        0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00};
    uint32_t c = *p++;
    if (c >= 0xc0) {
        c = kLead[c - 0xc0];
        while (p < end && (*p & 0xc0) == 0x80)
            c = (c << 6) + (0x3f & *p++);
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
            c = 0xFFFD;
    }
    return c;
}

uint32_t foldAscii(uint32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// LIKE without an escape character over [s, sEnd) and [p, pEnd).
bool likeMatch(const unsigned char* p, const unsigned char* pEnd, const unsigned char* s, const unsigned char* sEnd) {
    while (p < pEnd) {
        const uint32_t c = readChar(p, pEnd);
        if (c == '%') {
            // A run of "%" and "_": every "_" still takes one character.
            while (p < pEnd && (*p == '%' || *p == '_')) {
                if (*p++ == '_') {
                    if (s >= sEnd)
                        return false;
                    readChar(s, sEnd);
                }
            }
            if (p >= pEnd)
                return true;
            // A plain ASCII character next: only where the text has it can the rest match.
            const bool plain = *p < 0x80;
            const unsigned char next = foldByte(*p);
            for (;;) {
                if (plain)
                    while (s < sEnd && foldByte(*s) != next)
                        ++s;
                if (likeMatch(p, pEnd, s, sEnd))
                    return true;
                if (s >= sEnd)
                    return false;
                readChar(s, sEnd);
            }
        }
        if (s >= sEnd)
            return false;
        const uint32_t d = readChar(s, sEnd);
        if (c == '_')
            continue;
        if (c != d && !(c < 0x80 && d < 0x80 && foldAscii(c) == foldAscii(d)))
            return false;
    }
    return s >= sEnd;
}

// The text SQLite's LIKE sees: up to the first NUL.
std::string_view untilNul(std::string_view text) {
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The name order's comparison (collate nocase): ASCII letters folded, bytes unsigned; a
// NUL in both names at one place ends the comparison of bytes, then the shorter is first.
int compareNocase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = foldByte(static_cast<unsigned char>(a[i]));
        const unsigned char y = foldByte(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            break;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A statement of a connection of the caller's own, finalized on the way out.
struct OwnStatement {
    sqlite3_stmt* st = nullptr;
    OwnStatement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            throw Error(sqlite3_errmsg(db));
    }
    ~OwnStatement() { sqlite3_finalize(st); }
    OwnStatement(const OwnStatement&) = delete;
    OwnStatement& operator=(const OwnStatement&) = delete;
    void bindCategory(int categoryId) {
        const int at = sqlite3_bind_parameter_index(st, ":Category_ID");
        if (at > 0)
            sqlite3_bind_int(st, at, categoryId);
    }
};

} // namespace

bool poiNameMatches(std::string_view name, std::string_view searchText) {
    const std::string_view s = untilNul(name);
    // The query binds the text followed by "%", and LIKE reads that up to a NUL.
    const std::string bound = std::string(searchText) + '%';
    const std::string_view pattern = untilNul(bound);
    const auto* p = reinterpret_cast<const unsigned char*>(pattern.data());
    const auto* t = reinterpret_cast<const unsigned char*>(s.data());
    return likeMatch(p, p + pattern.size(), t, t + s.size());
}

long long countPoiList(sqlite3* connection, PoiQueryKind kind, int categoryId) {
    OwnStatement q(connection, "select count(*) from (\n" +
                                   db3sql::joinLines(withSearchLine(poiListQueryLines(kind), {})) + "\n)");
    q.bindCategory(categoryId);
    const int rc = sqlite3_step(q.st);
    if (rc == SQLITE_ROW)
        return sqlite3_column_int64(q.st, 0);
    if (rc != SQLITE_DONE)
        throw Error(sqlite3_errmsg(connection));
    return 0;
}

std::unique_ptr<PoiNameIndex> PoiNameIndex::read(sqlite3* connection, PoiQueryKind kind, int categoryId,
                                                 const std::atomic<bool>& cancel) {
    auto index = std::make_unique<PoiNameIndex>();
    // Read in runs of a partition's POIs, each a short read of its own: the program may
    // write to the file meanwhile (it waits only for the run being read), and the index
    // is dropped after such a change anyway.
    std::vector<long long> partitions;
    {
        OwnStatement p(connection, "select PoiPartition_ID from PoiPartition_Category_Relation "
                                   "where Category_ID=:Category_ID order by PoiPartition_ID");
        p.bindCategory(categoryId);
        int rc;
        while ((rc = sqlite3_step(p.st)) == SQLITE_ROW)
            partitions.push_back(sqlite3_column_int64(p.st, 0));
        if (rc != SQLITE_DONE)
            throw Error(sqlite3_errmsg(connection));
    }
    constexpr int kRun = 50000;
    std::vector<std::string> lines = poiListQueryLines(kind);
    for (auto& line : lines)
        if (line.find("bsearchline") != std::string::npos && line.find("bsearchline") > 0) {
            line = std::string(db3sql::kSearchMarker) + " where PCR.PoiPartition_ID=:partition and PBA.Poi_ID>:after";
            break;
        }
    OwnStatement q(connection, db3sql::joinLines(lines) + "\norder by PBA.Poi_ID limit " + std::to_string(kRun));
    const Columns c = columnsOf(q.st);
    for (const long long partition : partitions) {
        long long after = std::numeric_limits<long long>::min();
        for (;;) {
            sqlite3_reset(q.st);
            q.bindCategory(categoryId);
            sqlite3_bind_int64(q.st, sqlite3_bind_parameter_index(q.st, ":partition"), partition);
            sqlite3_bind_int64(q.st, sqlite3_bind_parameter_index(q.st, ":after"), after);
            int rows = 0;
            int rc;
            while ((rc = sqlite3_step(q.st)) == SQLITE_ROW) {
                ++rows;
                if ((index->m_rows.size() & 0xfff) == 0 && cancel.load(std::memory_order_relaxed))
                    return nullptr;
                Entry e;
                e.poiId = c.poiId >= 0 ? sqlite3_column_int64(q.st, c.poiId) : 0;
                e.partitionId = c.partitionId >= 0 ? sqlite3_column_int64(q.st, c.partitionId) : 0;
                e.coordinate = c.coordinate >= 0 ? sqlite3_column_int64(q.st, c.coordinate) : 0;
                if (c.nameStringId >= 0 && sqlite3_column_type(q.st, c.nameStringId) != SQLITE_NULL) {
                    e.hasNameStringId = true;
                    e.nameStringId = sqlite3_column_int64(q.st, c.nameStringId);
                }
                e.nameAt = static_cast<uint32_t>(index->m_names.size());
                if (c.name < 0 || sqlite3_column_type(q.st, c.name) == SQLITE_NULL) {
                    e.nameNull = true;
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.st, c.name));
                    const int bytes = sqlite3_column_bytes(q.st, c.name);
                    e.nameSize = static_cast<uint32_t>(bytes);
                    if (text)
                        index->m_names.append(text, static_cast<size_t>(bytes));
                }
                index->m_rows.push_back(e);
                after = e.poiId;
            }
            if (rc != SQLITE_DONE)
                throw Error(sqlite3_errmsg(connection));
            if (rows < kRun)
                break;
        }
    }
    sqlite3_reset(q.st);
    index->m_rows.shrink_to_fit();
    index->m_names.shrink_to_fit();
    index->m_folded.resize(index->m_names.size());
    std::transform(index->m_names.begin(), index->m_names.end(), index->m_folded.begin(),
                   [](char ch) { return static_cast<char>(foldByte(static_cast<unsigned char>(ch))); });
    // Sorted by the first sixteen folded bytes first: most comparisons then stay in the
    // array being sorted instead of reaching into millions of names.
    struct Keyed {
        uint64_t hi, lo;
        uint32_t at;
    };
    std::vector<Keyed> keyed(index->m_rows.size());
    for (uint32_t i = 0; i < keyed.size(); ++i) {
        const Entry& e = index->m_rows[i];
        uint64_t key[2] = {0, 0};
        if (!e.nameNull) {
            const std::string_view n(index->m_folded.data() + e.nameAt, e.nameSize);
            for (size_t k = 0; k < 16 && k < n.size(); ++k) {
                // A NUL ends what the name order compares byte for byte.
                const auto b = static_cast<unsigned char>(n[k]);
                if (b == 0)
                    break;
                key[k / 8] |= static_cast<uint64_t>(b) << (56 - 8 * (k % 8));
            }
        }
        keyed[i] = {key[0], key[1], i};
    }
    if (cancel.load())
        return nullptr;
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        const bool nullA = index->m_rows[a.at].nameNull, nullB = index->m_rows[b.at].nameNull;
        if (nullA == nullB && !nullA && (a.hi != b.hi || a.lo != b.lo))
            return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo;
        return index->nameLess(a.at, b.at);
    });
    index->m_byName.resize(keyed.size());
    index->m_nameRank.resize(keyed.size());
    for (uint32_t i = 0; i < keyed.size(); ++i) {
        index->m_byName[i] = keyed[i].at;
        index->m_nameRank[keyed[i].at] = i;
    }
    // The orders by position of the whole list, so that a click on those captions
    // does not sort millions of rows each time.
    for (const bool lat : {true, false}) {
        if (cancel.load())
            return nullptr;
        std::vector<uint32_t>& all = lat ? index->m_byLat : index->m_byLon;
        all.resize(index->m_rows.size());
        std::iota(all.begin(), all.end(), 0u);
        index->sortByPosition(all, lat);
    }
    if (cancel.load())
        return nullptr;
    return index;
}

void PoiNameIndex::sortByPosition(std::vector<uint32_t>& positions, bool byLatitude) const {
    struct Keyed {
        double degrees;
        long long poiId;
        uint32_t at;
    };
    std::vector<Keyed> keyed(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const Entry& e = m_rows[positions[i]];
        const LatLon p = decodeCoordinate(e.coordinate);
        keyed[i] = {byLatitude ? p.lat : p.lon, e.poiId, positions[i]};
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.degrees != b.degrees ? a.degrees < b.degrees : a.poiId < b.poiId;
    });
    for (size_t i = 0; i < positions.size(); ++i)
        positions[i] = keyed[i].at;
}

bool PoiNameIndex::nameLess(uint32_t a, uint32_t b) const {
    const Entry& x = m_rows[a];
    const Entry& y = m_rows[b];
    // Null names first, as the query's order puts them.
    if (x.nameNull != y.nameNull)
        return x.nameNull;
    if (!x.nameNull) {
        const int c = compareNocase(name(x), name(y));
        if (c != 0)
            return c < 0;
    }
    return x.poiId < y.poiId;
}

std::vector<uint32_t> PoiNameIndex::select(std::string_view searchText, PoiListOrder order, bool descending,
                                           const std::vector<uint32_t>* within) const {
    const std::string_view search = untilNul(searchText);
    std::vector<uint32_t> out;
    if (within) {
        // A longer text keeps a part of the list before, in its order.
        for (uint32_t at : *within)
            if (!m_rows[at].nameNull && poiNameMatches(name(m_rows[at]), searchText))
                out.push_back(at);
        return out;
    }
    if (searchText.empty()) {
        if (order == PoiListOrder::Name) {
            out = m_byName;
        } else {
            out.resize(m_rows.size());
            std::iota(out.begin(), out.end(), 0u);
        }
    } else {
        // The names that begin with the search's literal ASCII beginning are one run of
        // the name order; only they are matched one by one.
        size_t literal = 0;
        while (literal < search.size() && search[literal] != '%' && search[literal] != '_' &&
               static_cast<unsigned char>(search[literal]) < 0x80)
            ++literal;
        std::string prefix(search.substr(0, literal));
        for (char& ch : prefix)
            ch = static_cast<char>(foldByte(static_cast<unsigned char>(ch)));
        // -1: the name sorts before every name that begins with the prefix, 0: it begins
        // with it, 1: after them.
        auto side = [&](uint32_t at) {
            const Entry& e = m_rows[at];
            if (e.nameNull)
                return -1;
            const std::string_view n = name(e);
            const size_t k = std::min(n.size(), prefix.size());
            for (size_t i = 0; i < k; ++i) {
                const unsigned char x = foldByte(static_cast<unsigned char>(n[i]));
                const unsigned char y = static_cast<unsigned char>(prefix[i]);
                if (x != y)
                    return x < y ? -1 : 1;
            }
            return n.size() < prefix.size() ? -1 : 0;
        };
        const auto first = std::partition_point(m_byName.begin(), m_byName.end(),
                                                [&](uint32_t at) { return side(at) < 0; });
        const auto last =
            std::partition_point(first, m_byName.end(), [&](uint32_t at) { return side(at) == 0; });
        // A plain beginning without a NUL: the whole run matches.
        const bool onlyPrefix = literal == searchText.size();
        // The longest plain ASCII run of the search: every match holds it, in either case.
        std::string_view run;
        for (size_t i = 0; i < search.size();) {
            size_t j = i;
            while (j < search.size() && search[j] != '%' && search[j] != '_' &&
                   static_cast<unsigned char>(search[j]) < 0x80)
                ++j;
            if (j - i > run.size())
                run = search.substr(i, j - i);
            i = j + 1;
        }
        if (!onlyPrefix && run.size() > prefix.size() && static_cast<size_t>(last - first) > m_rows.size() / 64) {
            // A search inside the names: the names that hold the run are found in one pass
            // over all names, and only they are matched one by one.
            std::string needle(run);
            for (char& ch : needle)
                ch = static_cast<char>(foldByte(static_cast<unsigned char>(ch)));
            size_t from = 0;
            for (;;) {
                const void* hit = memmem(m_folded.data() + from, m_folded.size() - from, needle.data(), needle.size());
                if (!hit)
                    break;
                from = static_cast<size_t>(static_cast<const char*>(hit) - m_folded.data());
                // The row whose name holds byte `from`: the last that starts at or before it.
                const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), static_cast<uint32_t>(from),
                                                 [](uint32_t at, const Entry& e) { return at < e.nameAt; });
                const auto at = static_cast<uint32_t>(it - m_rows.begin() - 1);
                const Entry& e = m_rows[at];
                if (from + needle.size() > static_cast<size_t>(e.nameAt) + e.nameSize) {
                    ++from; // across two names
                    continue;
                }
                if (!e.nameNull && poiNameMatches(name(e), searchText))
                    out.push_back(at);
                from = static_cast<size_t>(e.nameAt) + e.nameSize;
            }
            // In the order of import; the name order by the rank of each.
            if (order == PoiListOrder::Name)
                std::sort(out.begin(), out.end(), [&](uint32_t a, uint32_t b) { return m_nameRank[a] < m_nameRank[b]; });
        } else {
            for (auto it = first; it != last; ++it)
                if (onlyPrefix || poiNameMatches(name(m_rows[*it]), searchText))
                    out.push_back(*it);
            // In the name order already; the order of import is the order of the positions.
            if (order != PoiListOrder::Name)
                std::sort(out.begin(), out.end());
        }
    }
    if (order == PoiListOrder::Latitude || order == PoiListOrder::Longitude) {
        const std::vector<uint32_t>& all = order == PoiListOrder::Latitude ? m_byLat : m_byLon;
        if (out.size() == m_rows.size())
            out = all; // the whole list: sorted once when the index was read
        else
            sortByPosition(out, order == PoiListOrder::Latitude);
    }
    // Every order is total (the POI id decides ties): descending is its exact reverse.
    if (descending)
        std::reverse(out.begin(), out.end());
    return out;
}

PoiListRow PoiNameIndex::row(uint32_t at) const {
    const Entry& e = m_rows[at];
    PoiListRow r;
    r.poiId = e.poiId;
    r.name = std::string(name(e));
    r.partitionId = e.partitionId;
    if (e.hasNameStringId)
        r.nameStringId = e.nameStringId;
    r.coordinate = e.coordinate;
    const LatLon p = decodeCoordinate(e.coordinate);
    r.lat = p.lat;
    r.lon = p.lon;
    return r;
}

TPOIStruct currentPoiRecord(const PoiListRow& row) {
    TPOIStruct p;
    p.Lon = formatGeneralDegrees(row.lon);
    p.Lat = formatGeneralDegrees(row.lat);
    p.POIName = row.name;
    return p;
}

std::string poiSearchLine(std::string_view searchText) {
    std::string line(db3sql::kSearchMarker);
    if (!searchText.empty())
        line += kSearchCondition;
    return line;
}

std::vector<std::string> withSearchLine(const std::vector<std::string>& lines, std::string_view searchText) {
    std::vector<std::string> out = lines;
    for (auto& line : out) {
        const size_t at = line.find("bsearchline");
        if (at != std::string::npos && at > 0) {
            line = poiSearchLine(searchText);
            break;
        }
    }
    return out;
}

std::vector<std::string> PoiListQuery::lines() const {
    return withSearchLine(m_db.poiListQueryLines(), m_search);
}

std::string PoiListQuery::orderClause() const {
    const std::string dir = m_descending ? " desc" : "";
    switch (m_order) {
    case PoiListOrder::Import:
        if (!m_descending)
            return std::string(kListOrder);
        return "order by PCR.PoiPartition_ID desc, PBA.Poi_ID desc";
    case PoiListOrder::Name: {
        // The column the list shows as the name: the string row in 1.05 files, the
        // POI row's copy otherwise.
        const char* name = m_db.poiQueryKind() == PoiQueryKind::Poi1_5 ? "S_N.Value" : "PBA.Name";
        return std::string("order by cast(") + name + " as text) collate nocase" + dir + ", PBA.Poi_ID" + dir;
    }
    case PoiListOrder::Latitude:
        return "order by ardelon_lat(cast(PBA.Coordinate as int64))" + dir + ", PBA.Poi_ID" + dir;
    case PoiListOrder::Longitude:
        return "order by ardelon_lon(cast(PBA.Coordinate as int64))" + dir + ", PBA.Poi_ID" + dir;
    }
    return std::string(kListOrder);
}

std::string PoiListQuery::sql() const {
    return db3sql::joinLines(lines()) + "\n" + orderClause();
}

std::string poiCountText(long long total, std::optional<long long> matching,
                         const std::function<std::string(long long)>& number) {
    const auto text = [&number](long long n) { return number ? number(n) : std::to_string(n); };
    if (!matching)
        return text(total);
    return fmt(tr("%s of %s"), text(*matching), text(total));
}

long long PoiListQuery::count() {
    // Counted without the order: SQLite would keep it and walk the rows instead of
    // counting the index entries.
    auto& q = m_db.connection().cached("select count(*) from (\n" + db3sql::joinLines(lines()) + "\n)");
    q.bindInt(":Category_ID", m_categoryId);
    if (!m_search.empty())
        q.bindText(":search", m_search + "%");
    const long long n = q.step() ? q.int64(0) : 0;
    q.reset();
    return n;
}

std::optional<long long> PoiListQuery::countWithin(std::chrono::milliseconds budget) {
    if (budget.count() <= 0)
        return std::nullopt;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + budget;
    sqlite3* db = m_db.connection().handle();
    // Interrupts the count when its time is up (checked every few thousand steps).
    sqlite3_progress_handler(
        db, 4000,
        [](void* end) { return Clock::now() > *static_cast<const Clock::time_point*>(end) ? 1 : 0; },
        const_cast<Clock::time_point*>(&deadline));
    struct Off {
        sqlite3* db;
        ~Off() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
    } off{db};
    auto& q = m_db.connection().cached("select count(*) from (\n" + db3sql::joinLines(lines()) + "\n)");
    q.bindInt(":Category_ID", m_categoryId);
    if (!m_search.empty())
        q.bindText(":search", m_search + "%");
    const int rc = sqlite3_step(q.handle());
    const long long n = rc == SQLITE_ROW ? sqlite3_column_int64(q.handle(), 0) : 0;
    q.reset();
    if (rc == SQLITE_INTERRUPT)
        return std::nullopt;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        m_db.connection().fail();
    return n;
}

std::vector<PoiListRow> PoiListQuery::fetch(long long offset, long long limit) {
    std::vector<PoiListRow> rows;
    if (limit > 0)
        rows.reserve(static_cast<size_t>(std::min(limit, 4096LL)));
    run(sql() + "\nlimit :limit offset :offset", true, offset, limit, [&](const PoiListRow& r) {
        rows.push_back(r);
        return true;
    });
    return rows;
}

void PoiListQuery::forEach(const std::function<bool(const PoiListRow&)>& visit) {
    run(sql(), false, 0, -1, visit);
}

void PoiListQuery::run(const std::string& text, bool windowed, long long offset, long long limit,
                       const std::function<bool(const PoiListRow&)>& visit) {
    auto& q = m_db.connection().cached(text);
    q.bindInt(":Category_ID", m_categoryId);
    if (!m_search.empty())
        q.bindText(":search", m_search + "%");
    if (windowed) {
        q.bindInt(":limit", limit);
        q.bindInt(":offset", std::max(0LL, offset));
    }
    const Columns c = columnsOf(q.handle());
    PoiListRow r;
    try {
        while (q.step()) {
            r.poiId = c.poiId >= 0 ? q.int64(c.poiId) : 0;
            r.name = c.name >= 0 ? q.text(c.name) : std::string();
            r.partitionId = c.partitionId >= 0 ? q.int64(c.partitionId) : 0;
            if (c.nameStringId >= 0 && !q.isNull(c.nameStringId))
                r.nameStringId = q.int64(c.nameStringId);
            else
                r.nameStringId.reset();
            r.coordinate = c.coordinate >= 0 ? q.int64(c.coordinate) : 0;
            const LatLon p = decodeCoordinate(r.coordinate);
            r.lat = p.lat;
            r.lon = p.lon;
            if (!visit(r))
                break;
        }
    } catch (...) {
        q.reset();
        throw;
    }
    q.reset();
}

} // namespace ardelon
