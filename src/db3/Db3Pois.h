#pragma once

#include "db3/BatchList.h"
#include "poifiles/TPOIStruct.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ardelon {

class Db3Database;
class PoiFileReader;
class Progress;
class Settings;

// What an import did: POIs written, existing POIs removed as duplicates, and records
// left out because they have no position (see poiPosition).
struct InsertCounts {
    int inserted = 0;
    int replaced = 0;
    int skipped = 0;
};

// The display and alert properties of a category's POIs, as the add-POIs dialog shows
// them: the zoom level in metres (stored times 100), the priority, and the alert
// distance in metres (0 = no alert, stored as NULL).
struct PartitionProperties {
    int zoom = 4000;
    int priority = 3;
    int alertDistance = 0;
};

struct CategoryPartition {
    int partitionId = 0;
    PartitionProperties properties;
};

// The add-POIs dialog's choices.
// Hands records one by one to `put`, in order: from a list, or from a file as it is read.
using PoiFeed = std::function<void(const std::function<void(const TPOIStruct&)>& put)>;

struct AddPoisRequest {
    PartitionProperties properties; // used only when a new partition is made
    bool deleteCurrent = false;     // "Delete current POIs before add!"
    bool checkDuplicates = false;   // "Check for duplicate coordinates" (off with deleteCurrent)
    // What the batch list keeps after the file's path, so a rebuild reads the file the same
    // way (an OpenStreetMap extract's query, OsmQuery::toBatchOptions); "" for other files.
    std::string batchOptions;
};

struct AddPoisResult {
    bool done = false; // false when there was nothing to import
    int partitionId = 0;
    int removed = 0;   // POIs deleted first ("Delete current POIs before add!")
    InsertCounts counts;
};

// The detail panel's texts of one POI (stored UTF-8 bytes; empty where the string row
// is missing), and its position.
struct PoiDetail {
    long long poiId = 0;
    std::string houseNumber, street, village, name, city, region, country, isoCountry, phoneNumber;
    std::optional<double> lat, lon;
};

// One line of the batch list as the batch dialog shows it.
struct BatchRow {
    std::string line;              // the list line as read
    std::optional<int> categoryId; // none: the category does not exist (the "x" rows)
    std::string categoryName;      // UTF-8, in the tree's language
    int imageBlobId = 0;           // the category's picture in the tree's icon set
    std::string file;              // the POI file's path
    std::string options;           // what the line holds after the path (an extract's query)
    std::string status;            // "Ready.", "File not found!", ..., "Done."
    bool checked = false;
    InsertCounts counts; // after the run
};

// Writing, deleting, listing and extracting the POIs of the open database, with the
// flows of the DB3 page's POI commands. Every question and message goes through the
// database's Prompter and every long loop reports to a Progress, so the GUI and the
// command line run the very same steps.
class Db3Pois {
public:
    Db3Pois(Db3Database& db, const Settings& settings);

    // ---- insertion ---------------------------------------------------------------------

    // Writes every record of `pl` into the partition: name and address strings, the
    // position code, the POI row and its address row. A record without a position on
    // the earth (a coordinate that is no number, or out of range) is skipped. With
    // `removeDupl`, POIs of the partition within the duplicate square around a new POI
    // are deleted first (records of the same list count too, so the last of several in
    // one square stays).
    // With `startTR` the whole list is one transaction, committed at the end; without,
    // the caller's transaction holds it. A failure throws Error naming the record; an
    // own transaction is rolled back then, so nothing of the list stays.
    InsertCounts db3InsertPois(int partitionId, const PoiList& pl, bool removeDupl, Progress* gauge,
                               bool startTR);

    // The duplicate square's half-size in metres ("Preferences\JvSpinEditDuplRange_Value").
    double duplicateRange() const;
    // Deletes the partition's POIs in the square around (lat, lon) whose half-size is
    // `range` metres (the exact position for a range of 0 or less). Returns how many.
    int removeDuplicates(int partitionId, double lat, double lon, double range);

    // ---- deletion ----------------------------------------------------------------------

    // Deletes one POI with its strings and address row. With `startTR` in its own
    // transaction, which also updates the stored counts. True when the POI existed.
    bool db3DeletePOI(long long poiId, bool startTR);
    // Deletes every POI of the category with its strings. Unless `lite`, also the
    // partition and its link, then the counts are updated and the category's lines
    // leave the batch list (the batch rebuild uses lite: the partition stays for the
    // new POIs and the list stays as it is).
    void DB3DeletePOIs(int categoryId, bool lite);

    // "Delete POI": nothing without a row. True when deleted.
    bool deletePoiFlow(std::optional<long long> poiId);
    // "Delete POIs": asks, then deletes the category's POIs and partition. True when done.
    bool deletePoisFlow(int categoryId);

    // ---- adding POIs from a file ----------------------------------------------------------

    // "Add POIs" may run for the category: false (with the warning) for a category with
    // child categories, or without a category.
    bool canAddPois(std::optional<int> categoryId);
    // The category's partition, whose properties an import keeps; none without one.
    std::optional<CategoryPartition> categoryPartition(int categoryId);
    // The category's icon id; none when the category does not exist.
    std::optional<int> categoryIcon(int categoryId);
    // The add-POIs dialog's OK: false (with the message) unless the POI file exists.
    bool validateAddPoisDialog(const std::string& poiFile);
    // The add-POIs flow after the dialog's OK, with the records read from `poiFile`:
    // with deleteCurrent the category's POIs and partition go first; a partition is made
    // unless one is kept; the records are inserted; the counts are updated; the file
    // joins the batch list. All database changes are one transaction: a failure leaves
    // the database as it was. Records left out are reported as a warning. An empty
    // list changes nothing.
    AddPoisResult addPoisToCategory(int categoryId, int iconId, const AddPoisRequest& request,
                                    const PoiList& pl, const std::string& poiFile, Progress* gauge);
    // The same with the records handed on by `feed` inside the transaction, typically
    // read from the file as they are stored: a file that turns out unreadable half-way
    // rolls everything back. A feed that gives no record changes nothing (done false).
    AddPoisResult addPoisToCategory(int categoryId, int iconId, const AddPoisRequest& request,
                                    const PoiFeed& feed, const std::string& poiFile);

    // ---- batch list and batch rebuild -------------------------------------------------

    std::string batchListPath() const;
    BatchList batchList() const;
    // "Batch POI rebuild...": false (with the message) when the database has no batch list.
    bool batchRebuildAvailable();
    // The batch dialog's rows, one per list line, with category, file and status.
    std::vector<BatchRow> loadBatchRows();
    // "Preferences\cbDuplBatch_Checked": the run's duplicate option.
    bool batchDuplicates() const;
    // Whether a row may be checked: its category and its file exist.
    static bool canCheckBatchRow(const BatchRow& row);
    // "Run batch!": each checked row's category is cleared once per run (its partition
    // stays), then the row's file is read and imported. `onRow` is told before a row is
    // processed and after each status change, so a view can follow. Each row is one
    // transaction that only begins once its file has been read: a file that cannot be
    // read or an SQL error stops the run with the category as it was; rows done stay done.
    void runBatch(std::vector<BatchRow>& rows, bool removeDupl, PoiFileReader& reader, Progress& gauge,
                  const std::function<void(size_t)>& onRow = {});

    // ---- details and extraction ------------------------------------------------------------

    // The detail query's row; none for a POI without an address row (or no POI).
    std::optional<PoiDetail> poiDetail(long long poiId);

    // The category's name in the tree's language (the tree's row, or the database for a
    // category the tree does not show). Throws when the category does not exist.
    std::string categoryDisplayName(int categoryId);
    // The extracted file's default name: the sanitised category name and ".asc".
    std::string extractFileName(int categoryId);
    // Fills `list` (cleared first) with the category's POIs as extended ASC records.
    void extractPois(int categoryId, PoiList& list);
    // "Extract POIs": nothing without a category; a warning for an empty category;
    // otherwise the POIs are written to `target` (a folder gets extractFileName() in it)
    // in the ASC encoding of the settings, and the full path is announced and returned.
    // `list` ends holding the extracted records.
    std::optional<std::string> extractPoisFlow(std::optional<int> categoryId, const std::string& target,
                                               PoiList& list);

private:
    InsertCounts insertFed(int partitionId, const PoiFeed& feed, std::optional<std::size_t> total, bool removeDupl,
                           Progress* gauge, bool startTR);
    AddPoisResult addFed(int categoryId, int iconId, const AddPoisRequest& request, const PoiFeed& feed,
                         std::optional<std::size_t> total, const std::string& poiFile, Progress* gauge);

    void deleteCategoryPois(int categoryId, bool lite);
    void updateBatchList(const std::function<bool(BatchList&)>& change);

    Db3Database& m_db;
    const Settings& m_settings;
};

} // namespace ardelon
