#pragma once

#include "db3/Db3Sql.h"
#include "poifiles/TPOIStruct.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace ardelon {

class Db3Database;

// One row of a category's POI list.
struct PoiListRow {
    long long poiId = 0;                   // Poi_ID
    std::string name;                      // Name: the stored UTF-8 bytes
    long long partitionId = 0;             // PoiPartition_ID
    std::optional<long long> nameStringId; // Name_String_ID
    long long coordinate = 0;              // Coordinate64
    double lat = 0;                        // LAT, decoded from the coordinate
    double lon = 0;                        // LON
};

// The POI record of a list row, as the map and the preview take it: Lon and Lat in the
// shortest general form with "." as separator, the name; every other field empty.
TPOIStruct currentPoiRecord(const PoiListRow& row);

// The orders a POI list can be shown in: the order of import (the default), or by one of
// its columns.
enum class PoiListOrder { Import, Name, Latitude, Longitude };

// The POI list of the DB3 page: the list query the open file's POI schema version
// selects, for one category, filtered by the search box.
//
// A category may hold 100,000 POIs, and a view needs only the rows on screen: count()
// gives the number of rows, fetch() any window of them, both over the same query text.
// Rows come in the order of import (by partition, then Poi_ID) unless another order is
// set; every order is the query's own (ORDER BY), so a window of a sorted list is read
// like any other and nothing is sorted in memory. No statement stays open
// between calls, so a view never holds a lock on the file.
//
// Costs on 100,000 POIs: without a search count() and any window take milliseconds.
// With a search every row's name is read: the first window of matches is found at once,
// but counting them all reads the whole category (about 0.1 s; 2 s for two million), so
// a view that filters should show the first window and count afterwards or fetch on as
// it scrolls, and a large category is better searched in a PoiNameIndex.
class PoiListQuery {
public:
    explicit PoiListQuery(Db3Database& db) : m_db(db) {}

    void setCategory(int categoryId) { m_categoryId = categoryId; }
    int category() const { return m_categoryId; }

    // The search box's text. Empty shows the whole category; otherwise the list keeps
    // the names that begin with the text (SQL LIKE: "%" stands for any run of
    // characters, "_" for one, ASCII letters match either case). The text is bound as
    // a parameter, so quotes or any other character are only ever searched for. The
    // filter stays when the category changes, until the text changes.
    void setSearchText(std::string text) { m_search = std::move(text); }
    const std::string& searchText() const { return m_search; }

    // The order of the rows; ties keep the order of the POI ids.
    void setOrder(PoiListOrder order, bool descending = false) {
        m_order = order;
        m_descending = descending;
    }
    PoiListOrder order() const { return m_order; }
    bool descending() const { return m_descending; }
    // The ORDER BY clause of the current order.
    std::string orderClause() const;

    // The list query with its search line in place, and the text as it runs: those lines
    // followed by the order of import.
    std::vector<std::string> lines() const;
    std::string sql() const;

    // Rows of the current category that pass the search.
    long long count();
    // The same count, given up (nullopt) when it would take longer than `budget`: a
    // category of millions is counted in the background instead of holding up the list.
    std::optional<long long> countWithin(std::chrono::milliseconds budget);
    // Rows [offset, offset + limit) of the list; limit < 0 for all from offset.
    std::vector<PoiListRow> fetch(long long offset, long long limit);
    // Every row in order; the callback returns false to stop.
    void forEach(const std::function<bool(const PoiListRow&)>& visit);

private:
    void run(const std::string& sql, bool windowed, long long offset, long long limit,
             const std::function<bool(const PoiListRow&)>& visit);

    Db3Database& m_db;
    int m_categoryId = 0;
    std::string m_search;
    PoiListOrder m_order = PoiListOrder::Import;
    bool m_descending = false;
};

// Whether a POI name passes the list's search for `searchText`, exactly as the query's
// condition decides it (cast(name as text) like searchText || '%'): "%" any run of
// characters, "_" one character, ASCII letters in either case, every other character
// only itself; the text ends at a NUL as SQLite's does. A null name passes no search.
bool poiNameMatches(std::string_view name, std::string_view searchText);

// A copy in memory of one category's list, so that a keystroke in the search box (and a
// change of order) is answered without reading millions of rows again: the rows in the
// order of import, and their positions sorted by name as the list's name order sorts
// them. A search's literal beginning is a binary search in the name order, and only the
// rows in that range are matched one by one.
//
// About 110 bytes a POI: two million POIs take some 220 MB. The copy is only right while
// the file does not change; whoever holds one drops it when POIs are added or deleted.
class PoiNameIndex {
public:
    // Reads the list of `categoryId` over `connection`, a connection of the reader's
    // own (the index is read in a worker thread while the program goes on with its
    // connection). nullptr when `cancel` turned true on the way; errors throw.
    static std::unique_ptr<PoiNameIndex> read(sqlite3* connection, PoiQueryKind kind, int categoryId,
                                              const std::atomic<bool>& cancel);

    size_t size() const { return m_rows.size(); }
    // The positions of the rows that pass `searchText`, in the given order (the same
    // order and the same rows as PoiListQuery's). `within`: the list of a text that
    // this one begins with, in the same order; a keystroke then matches only its rows
    // (a name that passes "ab" passes "a" too).
    std::vector<uint32_t> select(std::string_view searchText, PoiListOrder order, bool descending,
                                 const std::vector<uint32_t>* within = nullptr) const;
    // The row at a position.
    PoiListRow row(uint32_t at) const;

private:
    struct Entry {
        long long poiId = 0;
        long long partitionId = 0;
        long long coordinate = 0;
        long long nameStringId = 0;
        uint32_t nameAt = 0, nameSize = 0;
        bool hasNameStringId = false;
        bool nameNull = false;
    };
    std::string_view name(const Entry& e) const { return {m_names.data() + e.nameAt, e.nameSize}; }
    bool nameLess(uint32_t a, uint32_t b) const;
    // By the decoded degrees, ties by POI id (as the query's order by position).
    void sortByPosition(std::vector<uint32_t>& positions, bool byLatitude) const;

    std::vector<Entry> m_rows;      // in the order of import
    std::string m_names;            // every name's bytes, one after the other
    std::string m_folded;           // the same with ASCII letters in lower case
    std::vector<uint32_t> m_byName; // positions in the list's name order
    std::vector<uint32_t> m_nameRank; // a position's place in the name order
    std::vector<uint32_t> m_byLat, m_byLon; // positions by latitude, by longitude
};

// The number of rows of `categoryId`'s list over a connection of the caller's own (the
// count of a worker thread).
long long countPoiList(sqlite3* connection, PoiQueryKind kind, int categoryId);

// The count label's text: the category's number of POIs, and while a search filters the
// list, how many of them match ("5 of 51"). `number` writes each number (the window gives
// the user's locale: "1.234 von 5.678"); plain digits without it.
std::string poiCountText(long long total, std::optional<long long> matching,
                         const std::function<std::string(long long)>& number = {});

// The search line that replaces the list query's marker line: the marker alone without
// a search text, or the marker followed by the name condition on :search.
std::string poiSearchLine(std::string_view searchText);
// The list query's lines with the marker line (the first line that holds "bsearchline"
// after its first character) replaced by poiSearchLine(searchText).
std::vector<std::string> withSearchLine(const std::vector<std::string>& lines, std::string_view searchText);

} // namespace ardelon
