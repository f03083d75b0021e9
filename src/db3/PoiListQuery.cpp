#include "db3/PoiListQuery.h"

#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/PoiNumberText.h"
#include "common/Translator.h"

#include <sqlite3.h>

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

Columns columnsOf(const sqlite::Statement& st) {
    Columns c;
    const int n = st.columnCount();
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(st.handle(), i);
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

} // namespace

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

std::string poiCountText(long long total, std::optional<long long> matching) {
    if (!matching)
        return std::to_string(total);
    return fmt(tr("%lld of %lld"), *matching, total);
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
    const Columns c = columnsOf(q);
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
