#pragma once

#include "db3/BatchList.h"
#include "poifiles/PoiWriters.h"
#include "poifiles/TPOIStruct.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ardelon {

class Db3Database;
struct DuplicateRun;
struct DuplicateSquare;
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

// The fields of one POI a person edits in the detail panel: its texts (stored UTF-8 bytes)
// and its position as the panel shows it (see poiDegreesText).
struct PoiEdit {
    std::string name, houseNumber, street, village, city, region, country, isoCountry, phoneNumber;
    std::string lat, lon;
};

// A position in the detail panel: degrees with seven decimals, about the step of the
// position code (a centimetre), so showing and storing again changes nothing.
std::string poiDegreesText(double degrees);
// Why an edit cannot be stored, as one translated line, or nothing when it can: a POI
// needs a name; no text may hold a line break (the unit shows each on one line, and the
// ASC lines an extraction writes would break); the latitude must be a number from -90 to
// 90 and the longitude one from -180 to 180 ("." as the decimal separator).
std::optional<std::string> poiEditError(const PoiEdit& edit);
// The same for a position alone (a marker dragged on the map).
std::optional<std::string> poiPositionError(double lat, double lon);

// Where the file's POIs lie, for fitting a map to them.
struct PoiBounds {
    double south = 0, west = 0, north = 0, east = 0;
    long long count = 0;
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
    // The same within an import: `run` knows the partition's POIs by position.
    int removeDuplicates(int partitionId, double lat, double lon, double range, DuplicateRun* run);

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

    // Deletes several POIs with their strings and address rows in one transaction, which
    // also updates the stored counts. Returns how many existed.
    int deletePois(const std::vector<long long>& poiIds);

    // ---- editing one POI ----------------------------------------------------------------

    // The POI's editable fields (empty address texts for a POI without an address row);
    // none when there is no such POI.
    std::optional<PoiEdit> poiEdit(long long poiId);
    // Stores an edited POI in one transaction. An edit poiEditError refuses is reported as
    // an error and changes nothing. A text that became empty loses its string row, a new
    // one gets a row (and the POI an address row if it had none); the position code is
    // written again only when the position text changed. True when stored.
    bool editPoi(long long poiId, const PoiEdit& edit);
    // A marker dragged on the map: the POI's position code becomes the new position's.
    // A point off the earth is reported and changes nothing. True when stored.
    bool movePoi(long long poiId, double lat, double lon);
    // "Add POI here", before anything is written: the name of the new POI, asked for.
    // Nothing without a category, for a category that cannot take POIs (see
    // canAddPois), when the question is cancelled or the name is refused (reported).
    std::optional<std::string> askNewPoiName(std::optional<int> categoryId);
    // "Add POI here": asks for the name, then addPoi. Nothing without a category, for a
    // category that cannot take POIs (see canAddPois), when the question is cancelled or
    // the name is refused (reported like an edit).
    std::optional<long long> addPoiAtFlow(std::optional<int> categoryId, double lat, double lon);
    // One POI with a name and a position in the category, in one transaction: the
    // category gets a partition with the add-POIs defaults if it has none, and the stored
    // counts are updated. Returns the new POI's id.
    long long addPoi(int categoryId, double lat, double lon, const std::string& name);
    // The extent of every POI of the file; none for a file without POIs.
    std::optional<PoiBounds> poiBounds();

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
    // `list` ends holding the extracted records. `format` (or else the extension of
    // `target`) may choose GPX, KML, CSV or OV2 instead of ASC.
    std::optional<std::string> extractPoisFlow(std::optional<int> categoryId, const std::string& target,
                                               PoiList& list, std::optional<PoiWriteFormat> format = {});

private:
    // The string ids of a POI that stores exactly what a record would.
    struct StoredStrings {
        int name = 0;
        std::array<int, 8> address{}; // in the order the import writes them; 0 for none
    };
    // The partition's POIs in the square as (code, id), in code order.
    std::vector<std::pair<int64_t, int64_t>> findDuplicates(int partitionId, const DuplicateSquare& square,
                                                            DuplicateRun* run);
    // The POI's string ids when its rows and strings hold exactly what the import writes
    // for the record at this code; none otherwise.
    std::optional<StoredStrings> storedStrings(long long poiId, const TPOIStruct& p, int64_t code, bool v105);
    // Deletes the POI and address rows, not the strings.
    void deletePoiRows(long long poiId);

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
