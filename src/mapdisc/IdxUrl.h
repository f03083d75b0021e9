#pragma once

#include "common/AppPaths.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"

#include <functional>
#include <string>
#include <vector>

namespace ardelon {
class PoiFileReader;
class Settings;
}

namespace ardelon::mapdisc {

// Where a disc's POI tables live: TABLES/0 (or LANG/TABLES/0) below the disc's TPD
// folder, and the same below the overlay's, into which every built table goes.
struct TableFolders {
    std::string tpdpath;      // the disc's tpd/UPI folder
    std::string fullLocalDir; // its counterpart in the overlay
    std::string tablesDir;    // "TABLES" or LANG + "\TABLES" (either separator), relative to both

    std::string discTables() const;    // tpdpath/tablesDir/0
    std::string overlayTables() const; // fullLocalDir/tablesDir/0
};

// The external IDX/URL converter and how it is fed.
struct ConverterSettings {
    std::string program;          // full path
    TextCodec codec{TextEncoding::Ascii}; // encoding of the converter's input temp.asc
    std::function<bool()> pump;   // keeps a window alive while the converter runs
};

// The converter the settings name: Asc2IdxUrlPath, or asc2idxurl beside the program
// when the setting is empty; temp.asc in the encoding of pEncIDXURL_ItemIndex.
ConverterSettings converterFromSettings(const Settings& settings, const AppPaths& paths);
// Throws Error naming the file when the converter is not an executable file.
void checkConverter(const ConverterSettings& converter);

// "%.4d.IDX" and "%.4d.URL" of a table pair.
std::string idxFileName(int idxi);
std::string urlFileName(int idxi); // the URL of pair idxi: idxi + 1

// Builds the table pair idxi.IDX / idxi+1.URL of category `cat` in the overlay from ASC
// lines. The converter runs in a fresh temporary folder holding temp.asc (an installed
// program's folder is not writable) and must leave files named idx and url there. When
// it cannot be started, fails or leaves no output, Error is thrown and the previous
// tables stay as they were.
void buildIDXURL(const TableFolders& folders, const ConverterSettings& converter, int idxi, int cat,
                 const std::vector<std::string>& datalist);
// The same from a POI file, read through `reader` (and shown when `showPreview` is set).
void buildIDXURL(const TableFolders& folders, const ConverterSettings& converter, int idxi, int cat,
                 const std::string& filename, PoiFileReader& reader, Progress& progress, Prompter& prompter,
                 const std::function<void()>& showPreview = {});

// The IDX number the category's TPD-SEV line names, or -1.
int categoryIdxNumber(const std::string& categoryText, int cat);
// Rebuilds the category's pair from a POI file, keeping its numbers; returns the IDX
// number, or -1 (nothing built) when the category text names no IDX table for it.
int rebuildIDXURL(const std::string& categoryText, const TableFolders& folders, const ConverterSettings& converter,
                  int cat, const std::string& filename, PoiFileReader& reader, Progress& progress,
                  Prompter& prompter, const std::function<void()>& showPreview = {});

// The highest table number in use in the disc's and the overlay's TABLES/0 folders (1 when
// there is none); a new category takes this plus 2.
int highestIdxNumber(const TableFolders& folders);

// The rebuild list file "poidata.<vol>.<lang>.lst": lines "id="path"" in the ANSI code
// page with CR LF line ends, read with byte-order-mark detection.
std::string rebuildListFileName(const std::string& vol, const std::string& lang);
struct RebuildListEntry {
    std::string id;    // the text before the first "="
    std::string value; // the rest, still in quotes
};
std::vector<RebuildListEntry> readRebuildList(const std::string& path);
// Sets the line of `id` (or appends one) to the POI file's path in double quotes.
void setRebuildListEntry(const std::string& path, int id, const std::string& poiFile);
std::string quoteListPath(const std::string& path);
std::string unquoteListPath(const std::string& value);

// One row of the multiple rebuild.
struct MultiRebuildRow {
    std::string id;
    std::string path; // as in the list, still in quotes
    bool ticked = true;
    std::string status;
};
std::vector<MultiRebuildRow> multiRebuildRows(const std::string& listPath);
// Rebuilds every ticked row in order, each row's tick cleared once tried; statuses
// "skipped", "building...", "file not found.", "ID not found.", "done.", or "failed: "
// with the reason when the converter failed. `rebuild` returns the IDX number or -1;
// `onRow` runs whenever a row changes (a window selects it and repaints). An id that is
// not a number throws Error and stops the run.
void runMultipleRebuild(std::vector<MultiRebuildRow>& rows,
                        const std::function<int(int id, const std::string& path)>& rebuild,
                        const std::function<void(size_t row)>& onRow = {});

} // namespace ardelon::mapdisc
