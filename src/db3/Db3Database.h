#pragma once

#include "common/AppPaths.h"
#include "db3/ChangeLog.h"
#include "db3/Db3Sql.h"
#include "db3/PngImage.h"
#include "db3/Sqlite.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ardelon {

class Progress;
class Prompter;
class Settings;

// A list position -> database id map, readable both ways. Like the lists it indexes,
// positions run 0, 1, 2...; an unknown position or id reads as 0.
class IdMap {
public:
    void clear() {
        m_ids.clear();
        m_positions.clear();
    }
    void append(int id) {
        m_positions.emplace(id, static_cast<int>(m_ids.size()));
        m_ids.push_back(id);
    }
    int value(int position) const {
        return position >= 0 && position < static_cast<int>(m_ids.size()) ? m_ids[position] : 0;
    }
    int position(int id) const {
        auto it = m_positions.find(id);
        return it == m_positions.end() ? 0 : it->second;
    }
    // -1 when the id is not held.
    int find(int id) const {
        auto it = m_positions.find(id);
        return it == m_positions.end() ? -1 : it->second;
    }
    int size() const { return static_cast<int>(m_ids.size()); }

private:
    std::vector<int> m_ids;
    std::unordered_map<int, int> m_positions;
};

// The four describing attribute rows of the open file (empty when a row is missing).
struct Db3Info {
    std::string id;      // ("database", "id")
    std::string created; // ("database", "DateCreatedIso")
    std::string core;    // ("schema", "core")
    std::string poi;     // ("schema", "poi"): the POI schema version text
};

struct Db3NamedId {
    int id = 0;
    std::string name; // as stored (UTF-8)
};

// One row of the category query: what a tree node and the category page show.
// Texts are the stored UTF-8 bytes.
struct CategoryRow {
    int categoryId = 0;
    std::string catname;
    int iconId = 0;
    int translationStringId = 0; // the string row the shown name came from
    std::optional<int> parentCategoryId;
    std::string catnameParent;
    std::string imageData; // PNG bytes
    int imageSetId = 0;
    int imageBlobId = 0;
    int h = 0, w = 0, x = 0, y = 0, hotSpotX = 0, hotSpotY = 0;
    std::string iconName;
    bool alert = false; // AlertBool
    bool hasPartition = false;
    std::optional<int> poiPartitionId;
    int iconaTrans = 0; // position of the picture in iconImages() (0 when it has none)
};

// An icon of the current image set, for the category dialog and the icon list.
struct IconEntry {
    int imageId = 0;
    int imageSetId = 0;
    int imageBlobId = 0;
    std::string iconName;
    int used = 0; // categories using the icon (icon list only)
};

// The open custom-POI database: the connection, its master data (languages, image sets,
// icon pictures), the category rows of the chosen language and image set, and every
// operation the DB3 page runs on them. The GUI holds widgets and dispatches here; each
// flow's checks, messages and confirmations go through the Prompter.
class Db3Database {
public:
    static constexpr const char* kTemplateName = "customPOI.base";

    Db3Database(const AppPaths& paths, const Settings& settings, Prompter& prompter);
    ~Db3Database();
    Db3Database(const Db3Database&) = delete;
    Db3Database& operator=(const Db3Database&) = delete;

    // ---- opening and creating -----------------------------------------------------------

    enum class LoadResult { Nothing, Opened, Refreshed };
    // "Reload" (and choosing a file): opens `path` when it is not the open file (master
    // data, queries), then reruns the category query. An empty path does nothing; a
    // missing file (or a folder, or anything else that is no regular file) is reported
    // and changes nothing. SQL errors throw; a file that fails
    // to open leaves the connection closed.
    LoadResult reload(const std::string& path);
    // The same for callers without a person: a missing file throws.
    void open(const std::string& path);
    void close();
    bool isOpen() const { return m_db.isOpen(); }
    const std::string& fileName() const { return m_fileName; }

    // "New": asks for a name, then createDatabase(). Returns the new file's path.
    std::optional<std::string> newDatabase(const std::string& folder);
    // Copies the template to folder/name.db3, opens it and writes its attribute rows.
    // Refusals (missing template, a name with a folder separator or a line break, an
    // existing file, a failed copy) are reported and return nothing; nothing after a
    // refusal runs.
    std::optional<std::string> createDatabase(const std::string& folder, const std::string& name);
    std::string templatePath() const { return m_paths.programDir + kTemplateName; }

    // ---- master data --------------------------------------------------------------------

    void DB3LoadMasterData();
    void refreshInfoLabels();
    const Db3Info& info() const { return m_info; }
    // LabelDBID: the file name without folder, "::", the database id.
    std::string labelDbId() const;
    // The DatabaseAttribute row of that name ("DatabaseName", ...); "" when there is none.
    std::string databaseAttribute(const std::string& name);
    // How many categories and POIs the database holds now.
    long long categoryRowCount();
    long long poiRowCount();

    const std::vector<Db3NamedId>& languages() const { return m_languages; }
    const std::vector<Db3NamedId>& imageSets() const { return m_imageSets; }
    int languageIndex() const { return m_languageIndex; }
    int imageSetIndex() const { return m_imageSetIndex; }
    // The language and image-set lists' change handlers: select, then rerun DB3Load.
    void selectLanguage(int position);
    void selectImageSet(int position);
    int currentLanguageId() const { return m_langMap.value(m_languageIndex); }
    int currentImageSetId() const { return m_imageSetMap.value(m_imageSetIndex); }

    const IdMap& DB3langHashSet() const { return m_langMap; }
    const IdMap& DB3iconsetHashSet() const { return m_imageSetMap; }
    const IdMap& DB3iconHashSet() const { return m_iconMap; }
    // ImageListDB3TV: one 20 x 23 picture per ImageBlob_BaseAttributes row, by id.
    const std::vector<RgbaImage>& iconImages() const { return m_iconImages; }
    // The tree picture of a picture id; nullptr when the list has none.
    const RgbaImage* iconImageForBlob(int imageBlobId) const;

    // ---- POI schema version --------------------------------------------------------------

    const std::string& poiVersion() const { return m_info.poi; }
    bool isPoiVersion105() const { return ardelon::isPoiVersion105(m_info.poi); }
    PoiQueryKind poiQueryKind() const { return ardelon::poiQueryKind(m_info.poi); }
    const std::vector<std::string>& poiListQueryLines() const { return ardelon::poiListQueryLines(poiQueryKind()); }
    std::string poiDetailQuery() const { return ardelon::poiDetailQuery(m_info.poi); }

    // ---- category query -------------------------------------------------------------------

    // Reruns the category query with the selected language and image set.
    void DB3Load();
    const std::vector<CategoryRow>& categories() const { return m_categories; }
    const CategoryRow* findCategory(int categoryId) const;
    // The category's picture at its own size, transparency removed (empty without one).
    RgbaImage categoryPicture(int categoryId) const;

    // ---- shared operations ------------------------------------------------------------------

    void DB3SetDatabaseName(const std::string& name);
    void DB3UpdateDatabaseCounts(bool catCnt, bool poiCnt);
    int DB3InsertString(std::string_view value);
    void DB3UpdStringsTable(int id, std::string_view value);
    int DB3getLatsInsertID() const;
    void vacuumDB3(bool reload);
    // "Vacuum current DB": vacuum with reload, then the success message.
    void vacuumCurrent();

    // ---- categories ---------------------------------------------------------------------------

    int countCategoryPois(int categoryId);
    bool hasChildCategories(int categoryId);
    // "- as sibling": the parent a new sibling of `selected` gets (none for a top-level
    // category or no selection).
    std::optional<int> siblingParent(std::optional<int> selected) const;
    // "- as child": false (with the warning) when the category holds POIs.
    bool canAddChild(int categoryId);
    // The category dialog's OK: false (with the message) without a name or an icon, or
    // for a name that acceptCategoryName refuses.
    bool validateCategoryDialog(const std::string& name, bool iconChosen);
    // A category name is one line: false (with the error) for a name with a line break.
    bool acceptCategoryName(const std::string& name);
    // The category dialog's icon list for the current image set.
    std::vector<IconEntry> categoryIconChoices();
    // The entry an edited category starts on: the icon whose Image_ID equals the row's
    // ImageBlob_ID, else the first.
    static int iconChoiceIndex(const std::vector<IconEntry>& choices, const CategoryRow& row);
    // Adds (no category) or changes a category; returns its id. Reruns the category query.
    int editCategory(std::optional<int> categoryId, std::optional<int> parentId, const std::string& name,
                     int imageId);
    bool moveCategory(int categoryId, std::optional<int> oldParent, std::optional<int> newParent);
    // Drag over: may `dragged` be dropped on `target` (none = the empty area)?
    bool canDrop(int dragged, std::optional<int> target) const;
    // Drop: moves with moveCategory and reruns the category query when it moved.
    bool dropCategory(int dragged, std::optional<int> target);
    // "Delete category": checks, asks, deletes. True when deleted.
    bool deleteCategoryFlow(std::optional<int> categoryId);
    void deleteCategory(int categoryId);
    // Inspector edits: the shown name (translation or base) and the alert switch.
    // Renaming is refused like the dialog's name (false, nothing changed).
    bool renameCategory(int categoryId, const std::string& name);
    bool setCategoryAlert(int categoryId, bool on);

    // ---- icons --------------------------------------------------------------------------------

    std::vector<IconEntry> refreshIconList();
    int DB3AddIcon(const std::string& iconName, const std::string& fileName);
    int DB3AddIconData(const std::string& iconName, std::string_view pngBytes);
    // Adds one PNG file; nothing (after the message) when refused. Throws when the file
    // is no readable PNG.
    std::optional<int> addIconFile(const std::string& path);
    // The program's built-in icons the category dialog offers beside the file's own: those
    // whose name no icon of `choices` (the current image set's) already has.
    std::vector<std::string> builtinIconChoices(const std::vector<IconEntry>& choices) const;
    // Imports a built-in icon into the current image set like addIconFile; its Image_ID,
    // or nothing (after the message) when it was refused.
    std::optional<int> addBuiltinIcon(const std::string& name);
    // "Folder import": every non-empty *.png below `folder`; returns how many were added.
    int importIconFolder(const std::string& folder, Progress* progress = nullptr);
    // "Drop unused icons": asks, deletes, renumbers, reloads. True when done.
    bool dropUnusedIcons();

    // ---- undo and redo -----------------------------------------------------------------------

    // Runs `work` (any of the operations above) as one recorded change in one transaction;
    // what it did can be taken back with revertChange. A failing work leaves nothing.
    ChangeLog recordChange(const std::function<void()>& work);
    // Takes a recorded change back, or does it again: `log` becomes the log of what this
    // did, so calling it twice is undo, then redo. Reruns the category query.
    void revertChange(ChangeLog& log);

    // The open connection, for the operations of other parts (POI import, lists). Its
    // cached() statements live until the connection closes: opening another file and
    // vacuumDB3 reopen it, so keep statements from cached(), not across those calls.
    sqlite::Database& connection() { return m_db; }
    Prompter& prompter() { return m_prompter; }
    const AppPaths& paths() const { return m_paths; }

private:
    void connect(const std::string& path);
    void openConnection(const std::string& path);
    void clearState();
    std::string attribute(const char* category, const char* name);
    bool renumberIcons();
    bool isDescendant(int categoryId, int ancestorId) const;

    AppPaths m_paths;
    const Settings& m_settings;
    Prompter& m_prompter;
    sqlite::Database m_db;
    std::string m_fileName;

    Db3Info m_info;
    std::vector<Db3NamedId> m_languages;
    std::vector<Db3NamedId> m_imageSets;
    int m_languageIndex = 0;
    int m_imageSetIndex = 0;
    IdMap m_langMap;
    IdMap m_imageSetMap;
    IdMap m_iconMap;
    std::vector<RgbaImage> m_iconImages;
    std::vector<CategoryRow> m_categories;
};

} // namespace ardelon
