/*
 * Writes, edits, deletes and reads POIs through the prepared statements of db3sql, and keeps the
 * batch list file in step with imports. An import runs addPoisToCategory, then addFed, then
 * insertFed. addFed finds or creates the category's partition and may clear the old POIs, all
 * inside one transaction. insertFed pulls records from a PoiFeed callback, encodes each position,
 * and can replace nearby duplicates. For duplicates it uses a DuplicateRun index or a range query,
 * and it reuses the string rows of a duplicate that stores the very same record. Every deletion
 * removes string rows first, then address rows, then POI rows, because the string deletes find
 * their ids through the other two tables. Batch rebuild turns the list's lines into BatchRow
 * values, and runBatch imports each checked row again.
 */
#include "db3/Db3Pois.h"

#include "settings/Preferences.h"
#include "common/Error.h"
#include "common/FileSearch.h"
#include "common/MessageText.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Db3PoiSql.h"
#include "db3/DuplicateSquare.h"
#include "db3/PoiNumberText.h"
#include "poifiles/AscFormat.h"
#include "poifiles/PoiFileReader.h"
#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>
#include <sqlite3.h>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

namespace fs = std::filesystem;

namespace ardelon {

using namespace db3sql;

namespace {

// The whole text must be one decimal int. Empty text, trailing characters ("12x"), or a value
// outside int all give nullopt.
std::optional<int> parseId(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A list handed on record by record, as a file is.
PoiFeed feedOf(const PoiList& pl) {
    // The callable holds pl by reference, so the list must outlive every call of the feed. It
    // hands each record to put once, in list order.
    return [&pl](const std::function<void(const TPOIStruct&)>& put) {
        for (const TPOIStruct& p : pl)
            put(p);
    };
}

// Calls finish() on the way out, also when the work failed.
struct FinishGuard {
    // May be null, in which case the destructor does nothing.
    Progress* progress;
    ~FinishGuard() {
        if (progress)
            progress->finish();
    }
};

// Either a CR or an LF counts, so "a\rb" and "a\nb" are both refused by poiEditError.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A degrees text of the detail panel: a plain decimal number ("." as separator, blanks
// around it allowed), nothing else.
std::optional<double> parseDegrees(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // A leading '+' is refused here, so " +48.5" fails while " 48.5 " gives 48.5.
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    // Only digits, '.' and '-' pass. Exponents ("1e3"), "inf", "nan" and comma separators are
    // refused before from_chars sees the text.
    for (char c : text)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
            return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text, so "1.2.3" or "1-2" fails on the leftover
    // characters. A lone "-" fails in from_chars itself.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The address columns in the order of the detail panel, with the edit's field.
struct AddressColumn {
    const char* column;
    // Pointer to the PoiEdit member that holds this column's text, so editPoi can read both the
    // edited and the stored value through one table.
    std::string PoiEdit::*field;
};
// editPoi walks this table to compare each address text with its stored value and to write only
// the columns that differ.
const AddressColumn kAddressColumns[] = {
    {"HouseNumber_String_ID", &PoiEdit::houseNumber}, {"Street_String_ID", &PoiEdit::street},
    {"Village_String_ID", &PoiEdit::village},         {"City_String_ID", &PoiEdit::city},
    {"Region_String_ID", &PoiEdit::region},           {"Country_String_ID", &PoiEdit::country},
    {"IsoCountry_String_ID", &PoiEdit::isoCountry},   {"PhoneNumber_String_ID", &PoiEdit::phoneNumber},
};

} // namespace

std::string poiDegreesText(double degrees) {
    char buf[64];
    // Always seven decimals, e.g. 48.5 gives "48.5000000". poiEdit shows positions in this form,
    // and editPoi compares the edited texts against it.
    std::snprintf(buf, sizeof buf, "%.7f", degrees);
    return buf;
}

std::optional<std::string> poiPositionError(double lat, double lon) {
    // !isfinite also catches NaN, which would pass both comparisons because any comparison with
    // NaN is false. The bounds are inclusive, so -90 and 90 are accepted.
    if (!std::isfinite(lat) || lat < -90 || lat > 90)
        return tr("The latitude must be a number from -90 to 90.");
    if (!std::isfinite(lon) || lon < -180 || lon > 180)
        return tr("The longitude must be a number from -180 to 180.");
    return std::nullopt;
}

std::optional<std::string> poiEditError(const PoiEdit& edit) {
    if (edit.name.empty())
        return tr("A POI needs a name.");
    // Every text of the edit is checked, not just the name. A line break anywhere refuses the
    // whole edit.
    for (const std::string* text : {&edit.name, &edit.houseNumber, &edit.street, &edit.village, &edit.city,
                                    &edit.region, &edit.country, &edit.isoCountry, &edit.phoneNumber})
        if (hasLineBreak(*text))
            return tr("A POI's texts cannot contain a line break.");
    // A text that does not parse gets the same message as one out of range.
    const std::optional<double> lat = parseDegrees(edit.lat);
    if (!lat)
        return tr("The latitude must be a number from -90 to 90.");
    const std::optional<double> lon = parseDegrees(edit.lon);
    if (!lon)
        return tr("The longitude must be a number from -180 to 180.");
    return poiPositionError(*lat, *lon);
}

// Both references are kept, so the database and the settings must outlive this object.
Db3Pois::Db3Pois(Db3Database& db, const Settings& settings) : m_db(db), m_settings(settings) {}

// ---- insertion ------------------------------------------------------------------------------

double Db3Pois::duplicateRange() const {
    // Read from the preferences on each call and passed to DuplicateSquare::around as the square's
    // size.
    return static_cast<double>(Preferences(m_settings).number(keys::DuplRange));
}

// What an import with the duplicate check keeps: the partition's POIs by position, in
// step with the POIs the import writes and deletes, so a POI's duplicates are found
// without a query of its own.
struct DuplicateRun {
    // Codes of the partition's POIs keyed by id. insertFed adds and removes entries as it writes
    // and deletes, so later records of the same import see those changes.
    DuplicateIndex nearby;

    // Loads every POI of the partition once: column 0 is Poi_ID and column 1 the position code.
    // The statement is reset afterwards so the cached statement can be used again.
    DuplicateRun(sqlite::Database& db, int partitionId, double range) : nearby(range) {
        auto& q = db.cached(kPartitionPoiCodes);
        q.bindInt(1, partitionId);
        while (q.step())
            nearby.add(q.int64(0), q.int64(1));
        q.reset();
    }
};

InsertCounts Db3Pois::db3InsertPois(int partitionId, const PoiList& pl, bool removeDupl, Progress* gauge,
                                    bool startTR) {
    // Finishes the gauge even when insertFed throws.
    FinishGuard finish{gauge};
    if (gauge) {
        gauge->setPosition(0);
        // Positions are zero-based record indices, so a list of 10 ends at 9. An empty list sets
        // -1.
        gauge->setMaximum(static_cast<long long>(pl.size()) - 1);
    }
    return insertFed(
        partitionId,
        feedOf(pl),
        pl.size(), removeDupl, gauge, startTR);
}

InsertCounts Db3Pois::insertFed(int partitionId, const PoiFeed& feed, std::optional<std::size_t> total,
                                bool removeDupl, Progress* gauge, bool startTR) {
    auto& db = m_db.connection();
    // With startTR false the caller's transaction holds the writes. Otherwise commit is reached
    // only after every record of the feed succeeded.
    std::optional<sqlite::Transaction> transaction;
    if (startTR)
        transaction.emplace(db);

    // Prepared once, bound by position for every record.
    auto& address = db.cached(kInsertPoiAddress);
    // Parameter indices are looked up once, and the loop binds by position for every record.
    const int aPoi = address.index(":poiid");
    const int aCity = address.index(":City_String_ID");
    const int aPhone = address.index(":PhoneNumber_String_ID");
    const int aCountry = address.index(":Country_String_ID");
    const int aStreet = address.index(":Street_String_ID");
    const int aVillage = address.index(":Village_String_ID");
    const int aRegion = address.index(":Region_String_ID");
    const int aIso = address.index(":IsoCountry_String_ID");
    const int aHouse = address.index(":HouseNumber_String_ID");
    const bool v105 = m_db.isPoiVersion105();
    auto& base = db.cached(v105 ? kInsertPoiBase105 : kInsertPoiBase);
    const int bPid = base.index(":pid");
    const int bSid = base.index(":sid");
    const int bCoord = base.index(":coord");
    // Stays 0 and is never bound in a 1.05 schema, whose statement has no :name.
    const int bName = v105 ? 0 : base.index(":name");
    const double range = removeDupl ? duplicateRange() : 0.0;
    // Exists only when the duplicate check is on. A null run also keeps findDuplicates on its
    // query path.
    std::optional<DuplicateRun> run;
    if (removeDupl)
        run.emplace(db, partitionId, range);

    // The address parts in the order their string rows are written.
    struct Part {
        int param;
        std::string TPOIStruct::*field;
    };
    // This order (city, phone, country, street, village, region, ISO country, house number)
    // matches columns 4 to 19 of kDuplicateRowSelect and the texts of storedStrings. That is why
    // same->address[k] belongs to parts[k].
    const Part parts[] = {{aCity, &TPOIStruct::FCity},       {aPhone, &TPOIStruct::FPhone},
                          {aCountry, &TPOIStruct::FCountry}, {aStreet, &TPOIStruct::FStreet},
                          {aVillage, &TPOIStruct::FVillage}, {aRegion, &TPOIStruct::FRegion},
                          {aIso, &TPOIStruct::FIsoCountry},  {aHouse, &TPOIStruct::FHouseNo}};

    InsertCounts counts;
    std::size_t i = 0;
    feed([&](const TPOIStruct& p) {
        // Counts every record, skipped ones included, so the gauge and error messages give the
        // record's place in the input.
        const std::size_t index = i++;
        const std::optional<PoiPosition> at = poiPosition(p);
        // A record whose position cannot be read writes nothing at all, not even its strings, and
        // only raises the skipped count.
        if (!at) {
            ++counts.skipped;
            return;
        }
        const double lat = at->lat, lon = at->lon;
        if (gauge)
            gauge->setPosition(static_cast<long long>(index));
        try {
            const int64_t code = encodeCoordinate(lat, lon);
            std::vector<std::pair<int64_t, int64_t>> duplicates; // (code, id)
            std::optional<StoredStrings> same;
            long long sameId = 0;
            if (run) {
                // Pairs are (code, id). The first duplicate with exactly this code whose stored
                // rows match the record is the one reused.
                duplicates = findDuplicates(partitionId, DuplicateSquare::around(lat, lon, range), &*run);
                for (const auto& [dupCode, dupId] : duplicates)
                    if (dupCode == code && (same = storedStrings(dupId, p, code, v105))) {
                        sameId = dupId;
                        break;
                    }
            }
            int nameId = 0;
            if (same) {
                // A duplicate that stores exactly this record keeps its string rows: its
                // POI and address rows are written again, so the POI takes the id and
                // place a new one would, and nothing a list, an export or the unit shows
                // differs from deleting it and writing the record anew.
                for (const auto& [dupCode, dupId] : duplicates)
                    if (dupId == sameId)
                        deletePoiRows(dupId);
                    else
                        db3DeletePOI(dupId, false);
                nameId = same->name;
            } else {
                // No duplicate matched, so the name gets a new string row and every duplicate is
                // deleted in full.
                nameId = m_db.DB3InsertString(p.POIName);
                for (const auto& [dupCode, dupId] : duplicates)
                    db3DeletePOI(dupId, false);
            }
            // Keeps the index in step with the deletions, so a later record of this import cannot
            // find these ids again.
            for (const auto& [dupCode, dupId] : duplicates)
                run->nearby.remove(dupId, dupCode);
            // Counts every duplicate, the reused one included. Two duplicates, one of them
            // identical, add 2 here and 1 to inserted.
            counts.replaced += static_cast<int>(duplicates.size());
            base.bindInt(bPid, partitionId).bindInt(bSid, nameId).bindInt(bCoord, code);
            if (!v105)
                base.bindBlob(bName, p.POIName);
            base.exec();
            // Read right after the POI row's insert: the address insert below would change the
            // last insert id.
            const int poiId = m_db.DB3getLatsInsertID();
            address.bindInt(aPoi, poiId);
            for (size_t k = 0; k < std::size(parts); ++k) {
                const Part& part = parts[k];
                const std::string& text = p.*part.field;
                // An empty text stores NULL and writes no string row. storedStrings required NULL
                // for empty texts, so reused ids line up part for part.
                if (text.empty())
                    address.bindNull(part.param);
                else
                    address.bindInt(part.param, same ? same->address[k] : m_db.DB3InsertString(text));
            }
            address.exec();
            if (run)
                run->nearby.add(poiId, code);
        } catch (const Error& e) {
            // Record numbers are 1-based. With a known total the message reads, for example,
            // "Storing POI 3 of 10".
            if (total)
                throw Error(fmt(tr("Storing POI %d of %d ('%s') failed: %s"), static_cast<int>(index + 1),
                                static_cast<int>(*total), quoteShort(p.POIName), std::string(e.what())));
            throw Error(fmt(tr("Storing POI %d ('%s') failed: %s"), static_cast<int>(index + 1),
                            quoteShort(p.POIName), std::string(e.what())));
        }
        // Counted only after both rows were written.
        ++counts.inserted;
    });
    if (transaction)
        transaction->commit();
    return counts;
}

int Db3Pois::removeDuplicates(int partitionId, double lat, double lon, double range) {
    // Without a run every search goes to the database.
    return removeDuplicates(partitionId, lat, lon, range, nullptr);
}

// Deletes every POI found in the square with its strings and removes it from the run's index.
// Returns how many were deleted.
int Db3Pois::removeDuplicates(int partitionId, double lat, double lon, double range, DuplicateRun* run) {
    const auto duplicates = findDuplicates(partitionId, DuplicateSquare::around(lat, lon, range), run);
    for (const auto& [code, id] : duplicates) {
        db3DeletePOI(id, false);
        if (run)
            run->nearby.remove(id, code);
    }
    return static_cast<int>(duplicates.size());
}

std::vector<std::pair<int64_t, int64_t>> Db3Pois::findDuplicates(int partitionId, const DuplicateSquare& square,
                                                                  DuplicateRun* run) {
    // Pairs are (code, id), while the range query returns id in column 0 and code in column 1. The
    // push below swaps them.
    std::optional<std::vector<std::pair<int64_t, int64_t>>> duplicates; // (code, id)
    if (run)
        duplicates = run->nearby.find(square);
    // Also reached when the index gives no answer (nullopt). The database is then searched one
    // code range of the square at a time.
    if (!duplicates) {
        duplicates.emplace();
        auto& q = m_db.connection().cached(kDuplicateRange);
        for (const auto& [from, to] : square.ranges) {
            q.bindInt(1, partitionId).bindInt(2, from).bindInt(3, to);
            while (q.step())
                if (square.holds(q.int64(1)))
                    duplicates->push_back({q.int64(1), q.int64(0)});
            q.reset();
        }
    }
    return std::move(*duplicates);
}

std::optional<Db3Pois::StoredStrings> Db3Pois::storedStrings(long long poiId, const TPOIStruct& p, int64_t code,
                                                             bool v105) {
    // Built once. withName appends ", B.Name" to the column list, which makes the name copy column
    // 20.
    static const std::string withName = std::string(kDuplicateRowSelect) + ", B.Name" + kDuplicateRowFrom;
    static const std::string without = std::string(kDuplicateRowSelect) + kDuplicateRowFrom;
    auto& q = m_db.connection().cached(v105 ? without : withName);
    q.bindInt(":id", poiId);
    sqlite3_stmt* h = q.handle();
    // A text is the same when it is stored as the import stores it: a BLOB of its bytes.
    auto sameBytes = [h](int col, const std::string& text) {
        // Only a BLOB of exactly these bytes matches. A TEXT value with the same bytes does not.
        if (sqlite3_column_type(h, col) != SQLITE_BLOB || static_cast<size_t>(sqlite3_column_bytes(h, col)) != text.size())
            return false;
        // For an empty text the byte count is already known to be 0. sqlite3_column_blob returns
        // NULL for a zero-length BLOB, so memcmp is skipped.
        return text.empty() || std::memcmp(sqlite3_column_blob(h, col), text.data(), text.size()) == 0;
    };
    auto isInteger = [h](int col) { return sqlite3_column_type(h, col) == SQLITE_INTEGER; };
    // A string id goes back into the POI as the import's int: a larger one is written anew.
    auto isStringId = [&](int col) {
        // StoredStrings keeps ints, and insertFed binds them as such. An id outside int range
        // makes the record be written anew instead.
        if (!isInteger(col))
            return false;
        const sqlite3_int64 id = sqlite3_column_int64(h, col);
        return id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max();
    };
    const std::string* texts[] = {&p.FCity, &p.FPhone,  &p.FCountry,    &p.FStreet,
                                  &p.FVillage, &p.FRegion, &p.FIsoCountry, &p.FHouseNo};
    std::optional<StoredStrings> out;
    // No row, a name string that differs, another coordinate, a missing address row (column 3 not
    // an integer) or a differing name copy each give nullopt.
    if (q.step() && isStringId(0) && sameBytes(1, p.POIName) && isInteger(2) && q.int64(2) == code &&
        isInteger(3) && (v105 || sameBytes(20, p.POIName))) {
        StoredStrings s;
        s.name = q.int32(0);
        // The name and at most eight address strings: kept on the stack, one duplicate per POI.
        std::array<long long, 9> ids{q.int64(0)};
        size_t idCount = 1;
        bool same = true;
        // The loop stops at the first part that differs.
        for (int k = 0; k < 8 && same; ++k) {
            // k=0 gives column 4 (city id) and 5 (its value). k=7 gives 18 and 19 (house number).
            const int col = 4 + 2 * k;
            if (texts[k]->empty()) {
                // An empty text matches only a duplicate that has no string for that part.
                same = q.isNull(col);
            } else {
                same = isStringId(col) && sameBytes(col + 1, *texts[k]);
                s.address[static_cast<size_t>(k)] = q.int32(col);
                ids[idCount++] = q.int64(col);
            }
        }
        // Strings shared within the POI would come apart when written anew.
        std::sort(ids.begin(), ids.begin() + idCount);
        // Sorting puts equal ids next to each other. A name and a city both on string 7 sort to
        // [7,7,...], and adjacent_find then refuses the reuse.
        if (same && std::adjacent_find(ids.begin(), ids.begin() + idCount) == ids.begin() + idCount)
            out = s;
    }
    // Reset on every path, so the cached statement is free for the next duplicate.
    q.reset();
    return out;
}

// Removes the POI and its address row but keeps its string rows, which insertFed gives to the
// record written in its place.
void Db3Pois::deletePoiRows(long long poiId) {
    auto& db = m_db.connection();
    db.cached(kDeletePoiAddress).bindInt(":Poi_ID", poiId).exec();
    db.cached(kDeletePoiBase).bindInt(":Poi_ID", poiId).exec();
}

// ---- deletion -------------------------------------------------------------------------------

bool Db3Pois::db3DeletePOI(long long poiId, bool startTR) {
    // With startTR false the caller owns the transaction and the count update.
    auto& db = m_db.connection();
    bool existed = false;
    {
        std::optional<sqlite::Transaction> transaction;
        if (startTR)
            transaction.emplace(db);
        // The strings go first: their delete finds the ids through the POI and address rows, which
        // the next two statements remove.
        db.cached(kDeletePoiStrings).bindInt(":Poi_ID", poiId).exec();
        db.cached(kDeletePoiAddress).bindInt(":Poi_ID", poiId).exec();
        db.cached(kDeletePoiBase).bindInt(":Poi_ID", poiId).exec();
        // changes() covers only the last statement, the POI row's delete. existed is therefore
        // true when a POI row had this id.
        existed = db.changes() > 0;
        // The stored count changes with the rows it counts, in the same commit.
        if (transaction) {
            m_db.DB3UpdateDatabaseCounts(false, true);
            transaction->commit();
        }
    }
    return existed;
}

// Same order as a single delete: strings, addresses, POI rows. Unless lite, it then deletes the
// partitions before their links, since the partition delete finds its ids through the link table.
void Db3Pois::deleteCategoryPois(int categoryId, bool lite) {
    auto& db = m_db.connection();
    db.cached(kDeleteCategoryPoiStrings).bindInt(":Category_ID", categoryId).exec();
    db.cached(kDeleteCategoryPoiAddresses).bindInt(":Category_ID", categoryId).exec();
    db.cached(kDeleteCategoryPois).bindInt(":Category_ID", categoryId).exec();
    if (!lite) {
        db.cached(kDeleteCategoryPartitions).bindInt(":Category_ID", categoryId).exec();
        db.cached(kDeleteCategoryPartitionLinks).bindInt(":Category_ID", categoryId).exec();
    }
}

// Lite keeps the partition and its link, updates no counts and leaves the batch list alone.
void Db3Pois::DB3DeletePOIs(int categoryId, bool lite) {
    {
        sqlite::Transaction transaction(m_db.connection());
        deleteCategoryPois(categoryId, lite);
        if (!lite)
            m_db.DB3UpdateDatabaseCounts(false, true);
        transaction.commit();
    }
    if (lite)
        return;
    // Runs after the commit. A batch list failure is reported as a change already made to the
    // database.
    updateBatchList([&](BatchList& list) { return list.removeCategory(categoryId) > 0; });
}

// One transaction for all ids. Only ids whose POI row existed are counted, and the stored counts
// are updated once at the end.
int Db3Pois::deletePois(const std::vector<long long>& poiIds) {
    int deleted = 0;
    sqlite::Transaction transaction(m_db.connection());
    for (long long id : poiIds)
        if (db3DeletePOI(id, false))
            ++deleted;
    m_db.DB3UpdateDatabaseCounts(false, true);
    transaction.commit();
    return deleted;
}

// ---- editing one POI ----------------------------------------------------------------------------

std::optional<PoiEdit> Db3Pois::poiEdit(long long poiId) {
    // Left joins keep a POI without an address row. Columns: name, house number, street, village,
    // city, region, country, ISO country, phone, coordinate.
    auto& q = m_db.connection().cached(
        "select S_N.Value, S_HN.Value, S_S.Value, S_V.Value, S_C.Value, S_R.Value, S_Co.Value, S_IC.Value, "
        "S_P.Value, cast(PBA.Coordinate as int64) from Poi_BaseAttributes PBA\n"
        " left join Poi_AddressAttributes PAA on PAA.Poi_ID=PBA.Poi_ID\n"
        " left join String_BaseAttributes S_N on S_N.String_ID=PBA.Name_String_ID\n"
        " left join String_BaseAttributes S_HN on S_HN.String_ID=PAA.HouseNumber_String_ID\n"
        " left join String_BaseAttributes S_S on S_S.String_ID=PAA.Street_String_ID\n"
        " left join String_BaseAttributes S_V on S_V.String_ID=PAA.Village_String_ID\n"
        " left join String_BaseAttributes S_C on S_C.String_ID=PAA.City_String_ID\n"
        " left join String_BaseAttributes S_R on S_R.String_ID=PAA.Region_String_ID\n"
        " left join String_BaseAttributes S_Co on S_Co.String_ID=PAA.Country_String_ID\n"
        " left join String_BaseAttributes S_IC on S_IC.String_ID=PAA.IsoCountry_String_ID\n"
        " left join String_BaseAttributes S_P on S_P.String_ID=PAA.PhoneNumber_String_ID\n"
        "where PBA.Poi_ID=:id");
    q.bindInt(":id", poiId);
    // An unknown id gives nullopt. The statement is reset first so the cached statement stays
    // usable.
    if (!q.step()) {
        q.reset();
        return std::nullopt;
    }
    PoiEdit e;
    e.name = q.text(0);
    e.houseNumber = q.text(1);
    e.street = q.text(2);
    e.village = q.text(3);
    e.city = q.text(4);
    e.region = q.text(5);
    e.country = q.text(6);
    e.isoCountry = q.text(7);
    e.phoneNumber = q.text(8);
    const LatLon p = decodeCoordinate(q.int64(9));
    // Turned into panel text here, so editPoi can tell an untouched position from an edited one by
    // comparing texts.
    e.lat = poiDegreesText(p.lat);
    e.lon = poiDegreesText(p.lon);
    q.reset();
    return e;
}

bool Db3Pois::editPoi(long long poiId, const PoiEdit& edit) {
    // Invalid input is reported through the prompter and returns false. An id that does not exist
    // throws instead.
    if (const std::optional<std::string> why = poiEditError(edit)) {
        m_db.prompter().error(*why);
        return false;
    }
    const std::optional<PoiEdit> before = poiEdit(poiId);
    if (!before)
        throw Error(fmt(tr("POI %lld not found!"), poiId));
    auto& db = m_db.connection();
    // These statements are prepared per call and not cached, since their SQL is built from a table
    // and a column name.
    auto optionalId = [&](const std::string& sql) {
        sqlite::Statement q(db, sql);
        q.bindInt(":id", poiId);
        std::optional<long long> id;
        if (q.step() && !q.isNull(0))
            id = q.int64(0);
        return id;
    };
    // A text goes into its string row; an emptied one loses it, as a POI written
    // without that text never had one.
    auto setText = [&](const std::string& table, const std::string& column, const std::string& text) {
        const std::optional<long long> sid =
            optionalId("select " + column + " from " + table + " where Poi_ID=:id");
        if (text.empty()) {
            if (sid) {
                db.cached("delete from String_BaseAttributes where String_ID=:sid").bindInt(":sid", *sid).exec();
                sqlite::Statement(db, "update " + table + " set " + column + "=NULL where Poi_ID=:id")
                    .bindInt(":id", poiId)
                    .exec();
            }
        } else if (sid) {
            m_db.DB3UpdStringsTable(static_cast<int>(*sid), text);
        } else {
            const int newId = m_db.DB3InsertString(text);
            sqlite::Statement(db, "update " + table + " set " + column + "=:sid where Poi_ID=:id")
                .bindInt(":sid", newId)
                .bindInt(":id", poiId)
                .exec();
        }
    };

    sqlite::Transaction transaction(db);
    // Only fields that differ from the stored values are written. poiEditError refuses an empty
    // name, so the name's string row is never deleted here.
    if (edit.name != before->name) {
        setText("Poi_BaseAttributes", "Name_String_ID", edit.name);
        // Every version but 1.05 keeps a copy of the name in the POI row.
        if (!m_db.isPoiVersion105())
            db.cached("update Poi_BaseAttributes set Name=:name where Poi_ID=:id")
                .bindBlob(":name", edit.name)
                .bindInt(":id", poiId)
                .exec();
    }
    // The address row is created only once the first address field actually changes.
    bool hasAddress = optionalId("select Poi_ID from Poi_AddressAttributes where Poi_ID=:id").has_value();
    for (const AddressColumn& a : kAddressColumns) {
        if (edit.*a.field == (*before).*a.field)
            continue;
        if (!hasAddress) {
            db.cached("insert into Poi_AddressAttributes (Poi_ID) values (:id)").bindInt(":id", poiId).exec();
            hasAddress = true;
        }
        setText("Poi_AddressAttributes", a.column, edit.*a.field);
    }
    // A position left as poiEdit showed it (e.g. "48.5000000") compares equal, and the stored code
    // is not encoded again. Both texts passed poiEditError, so the dereferences hold.
    if (edit.lat != before->lat || edit.lon != before->lon) {
        const double lat = *parseDegrees(edit.lat), lon = *parseDegrees(edit.lon);
        db.cached("update Poi_BaseAttributes set Coordinate=:c where Poi_ID=:id")
            .bindInt(":c", encodeCoordinate(lat, lon))
            .bindInt(":id", poiId)
            .exec();
    }
    transaction.commit();
    return true;
}

bool Db3Pois::movePoi(long long poiId, double lat, double lon) {
    // Returns false after an error message for an invalid position. Otherwise it returns whether a
    // row had this id.
    if (const std::optional<std::string> why = poiPositionError(lat, lon)) {
        m_db.prompter().error(*why);
        return false;
    }
    auto& db = m_db.connection();
    db.cached("update Poi_BaseAttributes set Coordinate=:c where Poi_ID=:id")
        .bindInt(":c", encodeCoordinate(lat, lon))
        .bindInt(":id", poiId)
        .exec();
    return db.changes() > 0;
}

std::optional<std::string> Db3Pois::askNewPoiName(std::optional<int> categoryId) {
    // canAddPois warns when the category has child categories.
    if (!categoryId || !canAddPois(categoryId))
        return std::nullopt;
    std::string name;
    if (!m_db.prompter().askText(tr("Add POI here"), tr("Name of the new POI:"), name))
        return std::nullopt;
    PoiEdit edit;
    edit.name = name;
    // "0" passes as a position, so only the name rules (not empty, no line break) can refuse the
    // name.
    edit.lat = edit.lon = "0";
    if (const std::optional<std::string> why = poiEditError(edit)) {
        m_db.prompter().error(*why);
        return std::nullopt;
    }
    return name;
}

std::optional<long long> Db3Pois::addPoiAtFlow(std::optional<int> categoryId, double lat, double lon) {
    // The position is checked before the user is asked for a name. A value from askNewPoiName
    // implies categoryId is set.
    if (const std::optional<std::string> why = poiPositionError(lat, lon)) {
        m_db.prompter().error(*why);
        return std::nullopt;
    }
    const std::optional<std::string> name = askNewPoiName(categoryId);
    if (!name)
        return std::nullopt;
    return addPoi(*categoryId, lat, lon, *name);
}

long long Db3Pois::addPoi(int categoryId, double lat, double lon, const std::string& name) {
    // Unlike the flows, an invalid position throws here instead of prompting.
    if (const std::optional<std::string> why = poiPositionError(lat, lon))
        throw Error(*why);
    auto& db = m_db.connection();
    sqlite::Transaction transaction(db);
    int partitionId = 0;
    if (const std::optional<CategoryPartition> existing = categoryPartition(categoryId)) {
        partitionId = existing->partitionId;
    } else {
        // A category without a partition gets one with default properties. The zoom is stored
        // times 100, e.g. zoom 3 as 300, and categoryPartition divides it back. There is no alert
        // distance, and the icon is 0 when the category row has none.
        const PartitionProperties defaults;
        auto& insert = db.cached(kInsertPartition);
        insert.bindInt(":iid", categoryIcon(categoryId).value_or(0))
            .bindInt(":mapz", static_cast<long long>(defaults.zoom) * 100)
            .bindInt(":mapp", defaults.priority)
            .bindNull(":ad");
        insert.exec();
        partitionId = m_db.DB3getLatsInsertID();
        db.cached(kInsertPartitionLink).bindInt(":pid", partitionId).bindInt(":cid", categoryId).exec();
    }
    TPOIStruct p;
    p.POIName = name;
    // The position goes through the same text fields an import uses, rounded to seven decimals,
    // and insertFed reads it back with poiPosition.
    p.Lat = poiDegreesText(lat);
    p.Lon = poiDegreesText(lon);
    PoiList one{p};
    // No duplicate check and no own transaction, so the insert joins this function's transaction.
    insertFed(partitionId, feedOf(one), one.size(), false, nullptr, false);
    // The address row is written last, under the new POI's id.
    const long long poiId = db.lastInsertRowId();
    m_db.DB3UpdateDatabaseCounts(false, true);
    transaction.commit();
    return poiId;
}

std::optional<PoiBounds> Db3Pois::poiBounds() {
    // The integer codes are passed to the SQL functions ardelon_lat and ardelon_lon, so the bounds
    // come out in degrees.
    auto& q = m_db.connection().cached(
        "select min(ardelon_lat(C)), min(ardelon_lon(C)), max(ardelon_lat(C)), max(ardelon_lon(C)), count(*) "
        "from (select cast(Coordinate as int64) C from Poi_BaseAttributes)");
    std::optional<PoiBounds> out;
    // Without POIs the count is 0 and nullopt is returned.
    if (q.step() && q.int64(4) > 0) {
        PoiBounds b;
        b.south = q.real(0);
        b.west = q.real(1);
        b.north = q.real(2);
        b.east = q.real(3);
        b.count = q.int64(4);
        out = b;
    }
    q.reset();
    return out;
}

bool Db3Pois::deletePoiFlow(std::optional<long long> poiId) {
    // Returns true once a delete was run, whether or not a POI had that id.
    if (!poiId)
        return false;
    db3DeletePOI(*poiId, true);
    return true;
}

bool Db3Pois::deletePoisFlow(int categoryId) {
    // Asks the user first. Declining changes nothing and returns false.
    if (!m_db.prompter().confirm(tr("Delete all pois for this category?")))
        return false;
    DB3DeletePOIs(categoryId, false);
    return true;
}

// ---- adding POIs ------------------------------------------------------------------------------

bool Db3Pois::canAddPois(std::optional<int> categoryId) {
    if (!categoryId)
        return false;
    if (m_db.hasChildCategories(*categoryId)) {
        m_db.prompter().warning(tr("Cannot add POIs to parent category!"));
        return false;
    }
    return true;
}

std::optional<CategoryPartition> Db3Pois::categoryPartition(int categoryId) {
    auto& q = m_db.connection().cached(kQueryCategoryPartition);
    q.bindInt(":cid", categoryId);
    std::optional<CategoryPartition> out;
    // Only the first row is read. The integer division maps 350 to zoom 3, and a NULL alert
    // distance becomes 0.
    if (q.step()) {
        CategoryPartition p;
        p.properties.zoom = static_cast<int>(q.int64(0) / 100);
        p.properties.priority = q.int32(1);
        p.properties.alertDistance = q.isNull(2) ? 0 : q.int32(2);
        p.partitionId = q.int32(3);
        out = p;
    }
    q.reset();
    return out;
}

std::optional<int> Db3Pois::categoryIcon(int categoryId) {
    auto& q = m_db.connection().cached(kQueryCategoryIcon);
    q.bindInt(":id", categoryId);
    std::optional<int> icon;
    // nullopt when no category row has this id.
    if (q.step())
        icon = q.int32(0);
    q.reset();
    return icon;
}

bool Db3Pois::validateAddPoisDialog(const std::string& poiFile) {
    // A missing or non-regular file is reported with the prompter and refuses the dialog.
    if (!isRegularFile(poiFile)) {
        m_db.prompter().information(tr("Fill all required values!"));
        return false;
    }
    return true;
}

AddPoisResult Db3Pois::addPoisToCategory(int categoryId, int iconId, const AddPoisRequest& request,
                                         const PoiList& pl, const std::string& poiFile, Progress* gauge) {
    // An empty list returns a default result without touching the database.
    if (pl.empty())
        return {};
    if (gauge) {
        gauge->setPosition(0);
        gauge->setMaximum(static_cast<long long>(pl.size()) - 1);
    }
    return addFed(
        categoryId, iconId, request,
        feedOf(pl),
        pl.size(), poiFile, gauge);
}

// Without a total or gauge: error messages give record numbers only, and no progress is shown.
AddPoisResult Db3Pois::addPoisToCategory(int categoryId, int iconId, const AddPoisRequest& request,
                                         const PoiFeed& feed, const std::string& poiFile) {
    return addFed(categoryId, iconId, request, feed, std::nullopt, poiFile, nullptr);
}

AddPoisResult Db3Pois::addFed(int categoryId, int iconId, const AddPoisRequest& request, const PoiFeed& feed,
                              std::optional<std::size_t> total, const std::string& poiFile, Progress* gauge) {
    AddPoisResult result;
    const std::optional<CategoryPartition> existing = categoryPartition(categoryId);
    // With deleteCurrent the old partition goes too, so a new one is made, and the duplicate check
    // is off since nothing old remains to compare.
    const bool reuse = existing && !request.deleteCurrent;
    const bool removeDupl = request.checkDuplicates && !request.deleteCurrent;

    auto& db = m_db.connection();
    try {
        // The old POIs go in the same transaction as the new ones arrive: a failed
        // import must not leave the category emptied.
        sqlite::Transaction transaction(db);
        if (request.deleteCurrent) {
            // Counted before the delete, which takes the partition and its link with the POIs.
            result.removed = m_db.countCategoryPois(categoryId);
            deleteCategoryPois(categoryId, false);
        }
        int partitionId = reuse ? existing->partitionId : 0;
        if (!reuse) {
            auto& insert = db.cached(kInsertPartition);
            insert.bindInt(":iid", iconId)
                .bindInt(":mapz", static_cast<long long>(request.properties.zoom) * 100)
                .bindInt(":mapp", request.properties.priority);
            // An alert distance of 0 or less stores NULL.
            if (request.properties.alertDistance > 0)
                insert.bindInt(":ad", request.properties.alertDistance);
            else
                insert.bindNull(":ad");
            insert.exec();
            partitionId = m_db.DB3getLatsInsertID();
            db.cached(kInsertPartitionLink).bindInt(":pid", partitionId).bindInt(":cid", categoryId).exec();
        }
        {
            // Scoped so the gauge finishes before the commit and before any prompts.
            FinishGuard finish{gauge};
            result.counts = insertFed(partitionId, feed, total, removeDupl, gauge, false);
        }
        // A file without a record changes nothing: the transaction is rolled back.
        if (result.counts.inserted + result.counts.skipped == 0)
            return AddPoisResult{};
        m_db.DB3UpdateDatabaseCounts(false, true);
        transaction.commit();
        result.partitionId = partitionId;
    } catch (const Error& e) {
        // Any Error inside the import, the deletion of old POIs included, is rethrown with a note
        // that nothing was imported.
        throw Error(fmt(tr("%s\nNothing was imported; the database is as it was."), std::string(e.what())));
    }
    result.done = true;

    std::string file;
    if (!poiFile.empty()) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(poiFile, ec);
        // The batch list stores an absolute, normalized path. If that cannot be built, the path is
        // kept as given.
        file = ec ? poiFile : absolute.lexically_normal().string();
    }
    updateBatchList([&](BatchList& list) {
        bool changed = request.deleteCurrent && list.removeCategory(categoryId) > 0;
        if (!file.empty())
            changed = list.add(categoryId, file, request.batchOptions) || changed;
        return changed;
    });

    // Tells how many of all records read were skipped, e.g. "2 of 50".
    if (result.counts.skipped > 0)
        m_db.prompter().warning(
            fmt(tr("%d of %d POIs were skipped because their coordinates could not be read."),
                result.counts.skipped, result.counts.inserted + result.counts.skipped));
    return result;
}

// ---- batch list and rebuild ----------------------------------------------------------------------

std::string Db3Pois::batchListPath() const {
    return BatchList::pathFor(m_db.fileName());
}

BatchList Db3Pois::batchList() const {
    return BatchList(batchListPath(), Preferences(m_settings).ansiCodePage());
}

// The list is saved only when change returns true. Any Error from loading, changing or saving is
// rethrown with a note that the database was already changed.
void Db3Pois::updateBatchList(const std::function<bool(BatchList&)>& change) {
    BatchList list = batchList();
    try {
        list.load();
        if (change(list))
            list.save();
    } catch (const Error& e) {
        throw Error(fmt(tr("The database was changed, but the batch list '%s' could not be updated: %s"),
                        list.path(), std::string(e.what())));
    }
}

bool Db3Pois::batchRebuildAvailable() {
    BatchList list = batchList();
    if (list.exists())
        return true;
    // Without a batch list file the user is told so and false is returned.
    m_db.prompter().information(tr("File '") + list.path() + tr("' not found!\r\nAdd some POIs 1st."));
    return false;
}

bool Db3Pois::batchDuplicates() const {
    return Preferences(m_settings).boolean(keys::DuplBatch);
}

// Each line becomes one row. Its name part must parse as a category id, and the category is looked
// up for the current image set and language.
std::vector<BatchRow> Db3Pois::loadBatchRows() {
    BatchList list = batchList();
    list.load();
    std::vector<BatchRow> rows;
    rows.reserve(list.lines().size());
    auto& q = m_db.connection().cached(kQueryBatchCategory);
    for (const auto& line : list.lines()) {
        BatchRow row;
        row.line = line;
        row.file = BatchList::dequote(BatchList::valueOf(line));
        row.options = BatchList::optionsOf(BatchList::valueOf(line));
        const std::optional<int> id = parseId(BatchList::nameOf(line));
        bool found = false;
        if (id) {
            q.bindInt(":ImageSet_ID", m_db.currentImageSetId())
                .bindInt(":Language_ID", m_db.currentLanguageId())
                .bindInt(":cat_id", *id);
            if (q.step()) {
                found = true;
                row.imageBlobId = q.int32(0);
                row.categoryName = q.text(1);
            }
            q.reset();
        }
        // Only rows whose category was found get an id, and they are checked when their file
        // exists.
        if (found) {
            row.categoryId = id;
            row.checked = isRegularFile(row.file);
            row.status = row.checked ? tr("Ready.") : tr("File not found!");
        } else {
            row.status = tr("Category not found!");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool Db3Pois::canCheckBatchRow(const BatchRow& row) {
    // A row can be checked only with a known category and an existing file.
    return row.categoryId && isRegularFile(row.file);
}

void Db3Pois::runBatch(std::vector<BatchRow>& rows, bool removeDupl, PoiFileReader& reader, Progress& gauge,
                       const std::function<void(size_t)>& onRow) {
    const PoiFileEncodings baseEncodings = reader.encodings();
    auto& db = m_db.connection();
    auto notify = [&](size_t i) {
        if (onRow)
            onRow(i);
    };
    // A category named on several lines is cleared only at its first imported line, so later lines
    // add to it.
    std::set<int> cleared;
    for (size_t i = 0; i < rows.size(); ++i) {
        BatchRow& row = rows[i];
        notify(i);
        if (!row.checked) {
            row.status = tr("Skipped.");
            notify(i);
            continue;
        }
        // Unchecked before the work, so a row is run at most once and shows unchecked afterwards.
        row.checked = false;
        if (!row.categoryId) {
            row.status = tr("Category not found!");
            notify(i);
            continue;
        }
        if (!isRegularFile(row.file)) {
            row.status = tr("File not found!");
            notify(i);
            continue;
        }
        const int categoryId = *row.categoryId;
        std::optional<int> partitionId;
        {
            auto& q = db.cached(kQueryPartitionOfCategory);
            q.bindInt(":Category_ID", categoryId);
            if (q.step())
                partitionId = q.int32(0);
            q.reset();
        }
        // A category without a partition link is skipped, since lite clearing and the import both
        // need that partition.
        if (!partitionId) {
            row.status = "PoiPartition_ID not found!";
            notify(i);
            continue;
        }
        // An extract is read again with the query its line keeps, a table with its mapping;
        // what one line says never carries over to the next.
        PoiFileEncodings encodings = baseEncodings;
        encodings.applyBatchOptions(row.options);
        reader.setEncodings(std::move(encodings));
        // Read before anything is deleted: a file that cannot be read stops the run
        // with the category untouched.
        reader.setFileName(row.file, gauge, m_db.prompter());
        // One transaction per row: the clearing, the import and the count update commit together.
        sqlite::Transaction transaction(db);
        if (!cleared.count(categoryId)) {
            row.status = tr("Clearing old POIs...");
            notify(i);
            deleteCategoryPois(categoryId, true);
        }
        row.status = tr("Importing POIs...");
        notify(i);
        row.counts = db3InsertPois(*partitionId, reader.getPoiStruct(), removeDupl, &gauge, false);
        m_db.DB3UpdateDatabaseCounts(false, true);
        transaction.commit();
        cleared.insert(categoryId);
        row.status = tr("Done.");
        notify(i);
    }
    // Summed over every row. Rows that did not import add their counts as stored.
    int skipped = 0, total = 0;
    for (const auto& row : rows) {
        skipped += row.counts.skipped;
        total += row.counts.inserted + row.counts.skipped;
    }
    if (skipped > 0)
        m_db.prompter().warning(fmt(
            tr("%d of %d POIs were skipped because their coordinates could not be read."), skipped, total));
    m_db.prompter().information(tr("Batch job finished!"));
}

// ---- details and extraction ----------------------------------------------------------------------

std::optional<PoiDetail> Db3Pois::poiDetail(long long poiId) {
    // The query text comes from the database object, so columns are read by name and not by
    // position.
    auto& q = m_db.connection().cached(m_db.poiDetailQuery());
    q.bindInt(":ID", poiId);
    if (!q.step()) {
        q.reset();
        return std::nullopt;
    }
    PoiDetail d;
    d.poiId = q.int64(q.column("Poi_ID"));
    d.houseNumber = q.text(q.column("HouseNumber"));
    d.street = q.text(q.column("Street"));
    d.village = q.text(q.column("Village"));
    d.name = q.text(q.column("Name"));
    d.city = q.text(q.column("City"));
    d.region = q.text(q.column("Region"));
    d.country = q.text(q.column("Country"));
    d.isoCountry = q.text(q.column("IsoCountry"));
    d.phoneNumber = q.text(q.column("PhoneNumber"));
    q.reset();

    auto& c = m_db.connection().cached(kQueryPoiCoordinate);
    c.bindInt(":ID", poiId);
    // A missing or NULL coordinate leaves lat and lon as PoiDetail sets them.
    if (c.step() && !c.isNull(0)) {
        const LatLon p = decodeCoordinate(c.int64(0));
        d.lat = p.lat;
        d.lon = p.lon;
    }
    c.reset();
    return d;
}

std::string Db3Pois::categoryDisplayName(int categoryId) {
    // A category the tree shows uses its name there. Otherwise the name is read for the current
    // language, and a missing category throws.
    if (const CategoryRow* row = m_db.findCategory(categoryId))
        return row->catname;
    auto& q = m_db.connection().cached(kQueryCategoryName);
    q.bindInt(":Language_ID", m_db.currentLanguageId()).bindInt(":cat_id", categoryId);
    std::optional<std::string> name;
    if (q.step())
        name = q.text(0);
    q.reset();
    if (!name)
        throw Error(fmt(tr("Category %d not found!"), categoryId));
    return *name;
}

std::string Db3Pois::extractFileName(int categoryId) {
    // The category name is cleaned for UTF-8 and for use as a file name, then given the .asc
    // extension.
    return sanitizeFileName(sanitizeUtf8(categoryDisplayName(categoryId))) + ".asc";
}

void Db3Pois::extractPois(int categoryId, PoiList& list) {
    // The list is cleared first, so it holds only this category's POIs.
    list.clear();
    auto& q = m_db.connection().cached(kQueryPoiList);
    q.bindInt(":Category_ID", categoryId);
    const int cName = q.column("Name");
    const int cHouse = q.column("HouseNumber");
    const int cStreet = q.column("Street");
    const int cCity = q.column("City");
    const int cRegion = q.column("Region");
    const int cCountry = q.column("Country");
    const int cPhone = q.column("PhoneNumber");
    const int cCoord = q.column("Coordinate64");
    try {
        while (q.step()) {
            TPOIStruct p;
            const LatLon pos = decodeCoordinate(q.int64(cCoord));
            p.Lon = formatExtractDegrees(pos.lon);
            p.Lat = formatExtractDegrees(pos.lat);
            p.POIName = cleanAscText(sanitizeUtf8(q.text(cName)));
            p.FCountry = sanitizeUtf8(q.text(cCountry));
            p.FRegion = sanitizeUtf8(q.text(cRegion));
            p.FCity = sanitizeUtf8(q.text(cCity));
            p.FStreet = sanitizeUtf8(q.text(cStreet));
            p.FHouseNo = sanitizeUtf8(q.text(cHouse));
            p.FPhone = sanitizeUtf8(q.text(cPhone));
            list.push_back(std::move(p));
        }
    } catch (...) {
        // Reset before rethrowing, so the cached statement is not left mid-step.
        q.reset();
        throw;
    }
    q.reset();
}

std::optional<std::string> Db3Pois::extractPoisFlow(std::optional<int> categoryId, const std::string& target,
                                                    PoiList& list, std::optional<PoiWriteFormat> format) {
    if (!categoryId)
        return std::nullopt;
    if (m_db.countCategoryPois(*categoryId) == 0) {
        m_db.prompter().warning(tr("Category has no POIs!"));
        return std::nullopt;
    }
    std::error_code ec;
    std::string path = target;
    // An empty target or a folder gets a file named after the category. A file target takes its
    // format from its own name unless a format was given. Asc is the default.
    const bool folder = target.empty() || fs::is_directory(target, ec);
    if (!format && !folder)
        format = poiWriteFormatOf(target);
    const PoiWriteFormat chosen = format.value_or(PoiWriteFormat::Asc);
    if (folder) {
        path = (fs::path(target.empty() ? "." : target) / extractFileName(*categoryId)).string();
        if (chosen != PoiWriteFormat::Asc)
            path = path.substr(0, path.size() - 3) + poiWriteFormatExtension(chosen);
    }
    const fs::path absolute = fs::absolute(path, ec);
    // If the path cannot be made absolute, it is used as it stands.
    if (!ec)
        path = absolute.lexically_normal().string();
    extractPois(*categoryId, list);
    if (chosen == PoiWriteFormat::Asc) {
        std::vector<std::string> lines;
        appendAscNewFormat(list, lines);
        // Asc lines are saved with CR LF line ends in the codec of the EncAsc preference.
        saveLinesCrLf(path, lines, Preferences(m_settings).codec(keys::EncAsc));
    } else {
        const Preferences prefs(m_settings);
        // Other formats get both the EncAsc codec and an ANSI codec for the preferred code page.
        writePoiFile(path, chosen, list, prefs.codec(keys::EncAsc), TextCodec(TextEncoding::Ansi, prefs.ansiCodePage()));
    }
    m_db.prompter().information(tr("Saved as") + ": '" + path + "'");
    return path;
}

} // namespace ardelon
