#pragma once

#include "common/AppPaths.h"
#include "mapdisc/IdxUrl.h"
#include "mapdisc/MapDisc.h"

#include <optional>
#include <string>
#include <vector>

namespace ardelon {
class Prompter;
}

namespace ardelon::mapdisc {

// What the "New POI category" dialog offers when it opens.
struct NewCategoryProposal {
    int id = 0;                         // the first free id from the disc's firstNewId
    std::vector<std::string> iconNames; // icon names of the ICONDSC lines, sorted, each once
};

// Whether an id is free for a new category: no loaded icon and no category uses it.
bool isFreeCategoryId(const MapDisc& disc, int id);
// "Can't add poi here!" (nothing) for a top-level node; else the proposal.
std::optional<NewCategoryProposal> proposeNewCategory(const MapDisc& disc, const DiscNode* selected,
                                                      Prompter& prompter);

// The dialog's answers.
struct NewCategoryRequest {
    int id = 0;
    std::string name;
    bool group = false;
    bool iconFromFile = true;
    std::string iconFile;  // the PNG file, with "New from file"
    std::string iconName;  // with "New from file"
    std::string existingIcon;
    std::string maxMapScale = "4000";
    std::string poiFile;
    std::vector<std::string> dataList; // basic ASC lines of the POI file
    bool add2PoiList = true;
    bool alphaLink = true;
    bool brandLink = true;
};

// The program's folders (templates; the rebuild list) and the converter.
struct AddCategoryTools {
    AppPaths paths;
    ConverterSettings converter;
};

// The rebuild list file of the disc's current language, in the folder for the user's files
// (the program's folder unless the program is installed).
std::string rebuildListPath(const MapDisc& disc, const AppPaths& paths);
// The disc's table folders.
TableFolders tableFolders(const MapDisc& disc);

// Adds the category next to `selected` (after, before, or as its first child). Every
// template is read and the converter checked before anything is written, and the table
// pair is built before the category text changes, so a missing template or a failing
// converter leaves the language file as it was (Error). Returns false when refused.
bool addCategory(MapDisc& disc, DiscNode* selected, LinkMode mode, const NewCategoryRequest& request,
                 const AddCategoryTools& tools, Prompter& prompter);

// Links `id` alphabetically into each target group (after its alphabetical predecessor,
// else as first child); targets without children at all are skipped.
void linkAlphabetically(MapDisc& disc, const TTreeNodeA& targets, int id, const std::string& name, bool group,
                        Prompter& prompter);

// "Rebuild new IDX/URL" of a category with user tables: "Error" when its TPD-SEV line
// names no table, else "Rebuild done." with the file names. A converter failure is Error.
void rebuildCategoryTables(MapDisc& disc, const DiscNode* node, const std::string& poiFile,
                           const AddCategoryTools& tools, PoiFileReader& reader, Progress& progress,
                           Prompter& prompter, const std::function<void()>& showPreview = {});

// The multiple rebuild's list file, or nothing after telling the person it is missing.
std::optional<std::string> multiRebuildList(const MapDisc& disc, const AppPaths& paths, Prompter& prompter);
// Rebuilds the ticked rows of the list against the disc's current category text.
void rebuildRows(MapDisc& disc, std::vector<MultiRebuildRow>& rows, const AddCategoryTools& tools,
                 PoiFileReader& reader, Progress& progress, Prompter& prompter,
                 const std::function<void(size_t row)>& onRow = {});

} // namespace ardelon::mapdisc
