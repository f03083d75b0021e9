/*
 * Db3Database keeps one SQLite connection to a DB3 POI file along with copies of its master data.
 * These are the languages, the image sets, the icon thumbnails and the category rows for the
 * chosen language and image set. Opening runs connect, then openConnection, DB3LoadMasterData and
 * DB3Load, and clearState empties every copy whenever the connection is closed or fails. Edits
 * write through cached prepared statements, mostly inside a sqlite::Transaction, and most end with
 * DB3Load so that m_categories follows the file. Where a person decides or is told, the Prompter
 * is used; elsewhere failures throw Error.
 */
#include "db3/Db3Database.h"

#include "settings/Preferences.h"
#include "common/BuiltinIcons.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/FileSearch.h"
#include "common/LocalDate.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include "db3/Coordinate.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

namespace ardelon {

using namespace db3sql;

namespace {

// Equal strings count as the same file without touching the disk. Any error from equivalent, such
// as a missing file, counts as different.
bool sameFile(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

// A name is one line: the tree, the listings and the batch list all show it as one,
// and a file name with a line break is a trap in every shell script that meets it.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Only a regular file (or a link to one) can be a database. A folder fails to open and
// would cost the open connection, and a FIFO would block the open: both count as missing.
bool isDatabaseFile(const std::string& path) { return isRegularFile(path); }

std::optional<int> optionalInt(const sqlite::Statement& st, int col) {
    if (st.isNull(col))
        return std::nullopt;
    return st.int32(col);
}

} // namespace

Db3Database::Db3Database(const AppPaths& paths, const Settings& settings, Prompter& prompter)
    : m_paths(paths), m_settings(settings), m_prompter(prompter) {}

Db3Database::~Db3Database() = default;

// ---- opening and creating -------------------------------------------------------------

Db3Database::LoadResult Db3Database::reload(const std::string& path) {
    // An empty path is a quiet no-op, with no message.
    if (path.empty())
        return LoadResult::Nothing;
    if (!isDatabaseFile(path)) {
        m_prompter.error(fmt(tr("DB file '%s' not found!"), path));
        return LoadResult::Nothing;
    }
    LoadResult result = LoadResult::Refreshed;
    // With no file open, or another file, the connection is replaced, which resets the language
    // and image-set positions. The same file keeps them and only reloads the categories.
    if (!isOpen() || !sameFile(m_fileName, path)) {
        connect(path);
        result = LoadResult::Opened;
    }
    DB3Load();
    return result;
}

void Db3Database::open(const std::string& path) {
    if (!isDatabaseFile(path))
        throw Error(fmt(tr("DB file '%s' not found!"), path));
    // The check is done here as well, so a caller of open gets an exception instead of the message
    // reload would show.
    reload(path);
}

void Db3Database::connect(const std::string& path) {
    // The old connection is closed first, so a failed open leaves no file open at all rather than
    // the previous one.
    clearState();
    try {
        openConnection(path);
        m_fileName = path;
        DB3LoadMasterData();
        // Prepared now so a file that lacks a table or column of these queries fails at
        // open with SQLite's message, not later in the middle of some other work.
        m_db.cached(queryCat());
        m_db.cached(joinLines(poiListQueryLines()));
        m_db.cached(poiDetailQuery());
        m_db.cached(kInsertString);
    } catch (...) {
        clearState();
        throw;
    }
}

void Db3Database::close() { clearState(); }

namespace {

// ardelon_lat(code) and ardelon_lon(code): the degrees of a position code, so that a list
// can be sorted by them in SQL (the code interleaves the two, its own order is neither).
void decodeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const LatLon p = decodeCoordinate(sqlite3_value_int64(argv[0]));
    // The user data tells the two functions apart: the address of latitudeTag gives latitude, and
    // null gives longitude. Both decode with the default DB3 offsets of 180/180.
    const bool latitude = sqlite3_user_data(ctx) != nullptr;
    sqlite3_result_double(ctx, latitude ? p.lat : p.lon);
}

} // namespace

void Db3Database::openConnection(const std::string& path) {
    m_db.open(path);
    m_db.exec(kConnectionPragmas);
    // Static, so the pointer given to SQLite stays valid as long as the connection does. Only its
    // address is used.
    static int latitudeTag = 1;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(m_db.handle(), "ardelon_lat", 1, flags, &latitudeTag, decodeFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function_v2(m_db.handle(), "ardelon_lon", 1, flags, nullptr, decodeFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
        m_db.fail();
}

ChangeLog Db3Database::recordChange(const std::function<void()>& work) {
    if (!isOpen())
        throw Error(tr("No database is open."));
    return ChangeLog::record(m_db, work);
}

void Db3Database::revertChange(ChangeLog& log) {
    if (!isOpen())
        throw Error(tr("No database is open."));
    // The log is replaced by the log of its own undo, so calling this again redoes the change.
    // Only the categories are reloaded afterwards.
    log = log.revert(m_db);
    DB3Load();
}

void Db3Database::clearState() {
    // The connection goes first, and every cached copy of its data follows, back to the first
    // language and image set.
    m_db.close();
    m_fileName.clear();
    m_info = {};
    m_languages.clear();
    m_imageSets.clear();
    m_languageIndex = 0;
    m_imageSetIndex = 0;
    m_langMap.clear();
    m_imageSetMap.clear();
    m_iconMap.clear();
    m_iconImages.clear();
    m_categories.clear();
}

std::optional<std::string> Db3Database::newDatabase(const std::string& folder) {
    std::error_code ec;
    // The template is checked before the name is asked, so nobody types a name in vain.
    if (!fs::exists(templatePath(), ec)) {
        m_prompter.error(tr("Missing file 'customPOI.base'! Get latest proper version."));
        return std::nullopt;
    }
    std::string name;
    if (!m_prompter.askText(tr("New db"), tr("Enter new db3 filename"), name) || name.empty())
        return std::nullopt;
    return createDatabase(folder, name);
}

std::optional<std::string> Db3Database::createDatabase(const std::string& folder, const std::string& name) {
    const std::string source = templatePath();
    std::error_code ec;
    if (!fs::exists(source, ec)) {
        m_prompter.error(tr("Missing file 'customPOI.base'! Get latest proper version."));
        return std::nullopt;
    }
    if (name.empty())
        return std::nullopt;
    // The name becomes part of a path: a separator would put the file somewhere else.
    if (hasLineBreak(name)) {
        m_prompter.error(tr("A database name cannot contain a line break."));
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
        m_prompter.error(fmt(tr("Invalid file name '%s'!"), quoteShort(name)));
        return std::nullopt;
    }
    const std::string path = withSlash(folder) + name + ".db3";
    // exists() follows links, so is_symlink is what refuses a link whose target is missing.
    if (fs::exists(path, ec) || fs::is_symlink(path, ec)) {
        m_prompter.warning(fmt(tr("File '%s' already exists! Pick different name."), quoteShort(path, 160)));
        return std::nullopt;
    }
    // copy_options::none never overwrites, so a file that appeared meanwhile survives.
    if (!fs::copy_file(source, path, fs::copy_options::none, ec) || ec) {
        std::error_code ignore;
        // A file_exists error means another file appeared meanwhile, and it is left alone. Any
        // other failure removes a partly written copy.
        if (ec != std::errc::file_exists)
            fs::remove(path, ignore);
        m_prompter.error(fmt(tr("Cannot copy '%s' to '%s': %s"), quoteShort(source, 160), quoteShort(path, 160),
                             ec.message()));
        return std::nullopt;
    }
    // The copy is opened first, then its name and ids are written. The labels are read again
    // because reload read them before the name was set.
    reload(path);
    DB3SetDatabaseName(name);
    refreshInfoLabels();
    return path;
}

// ---- master data ----------------------------------------------------------------------

std::string Db3Database::attribute(const char* category, const char* name) {
    auto& q = m_db.cached(kQueryAttribute);
    q.bindText(":category", category).bindText(":name", name);
    // A missing attribute gives "". The reset lets the cached statement run again.
    std::string value = q.step() ? q.text(0) : std::string();
    q.reset();
    return value;
}

void Db3Database::refreshInfoLabels() {
    m_info.id = attribute("database", "id");
    m_info.created = attribute("database", "DateCreatedIso");
    m_info.core = attribute("schema", "core");
    m_info.poi = attribute("schema", "poi");
}

std::string Db3Database::labelDbId() const {
    return fs::path(m_fileName).filename().string() + "::" + m_info.id;
}

void Db3Database::DB3LoadMasterData() {
    refreshInfoLabels();

    // Languages and image sets: (id, name) rows, listed and indexed alike.
    auto loadNamedIds = [this](const char* sql, std::vector<Db3NamedId>& list, IdMap& map) {
        list.clear();
        map.clear();
        auto& q = m_db.cached(sql);
        while (q.step()) {
            list.push_back({q.int32(0), q.text(1)});
            // List and map are filled in the same order, so position i names the same row in both.
            map.append(list.back().id);
        }
    };
    loadNamedIds(kQueryLanguages, m_languages, m_langMap);
    // Each reload starts again from the first language and the first image set.
    m_languageIndex = 0;
    loadNamedIds(kQueryImageSets, m_imageSets, m_imageSetMap);
    m_imageSetIndex = 0;

    m_iconImages.clear();
    m_iconMap.clear();
    auto& q = m_db.cached(kQueryImageBlobs);
    const int colId = q.column("ImageBlob_ID");
    const int colData = q.column("ImageData");
    while (q.step()) {
        const int blobId = q.int32(colId);
        RgbaImage thumb;
        try {
            // A broken picture becomes a transparent thumbnail, so m_iconImages and m_iconMap keep
            // one entry per blob row, in step.
            thumb = iconThumbnail(q.blob(colData), "ImageBlob " + std::to_string(blobId));
        } catch (const Error&) {
            // One broken picture must not keep the whole file from opening: it shows
            // as an empty (transparent) picture.
            thumb.width = kThumbnailWidth;
            thumb.height = kThumbnailHeight;
            thumb.pixels.assign(static_cast<size_t>(kThumbnailWidth) * kThumbnailHeight * 4, 0);
        }
        m_iconImages.push_back(std::move(thumb));
        m_iconMap.append(blobId);
    }
}

const RgbaImage* Db3Database::iconImageForBlob(int imageBlobId) const {
    int pos = m_iconMap.find(imageBlobId);
    // The map's position indexes m_iconImages, because both were appended together.
    return pos < 0 ? nullptr : &m_iconImages[static_cast<size_t>(pos)];
}

void Db3Database::selectLanguage(int position) {
    // A position in languages(), not a language id. The categories are read again with that
    // language's names.
    m_languageIndex = position;
    DB3Load();
}

void Db3Database::selectImageSet(int position) {
    m_imageSetIndex = position;
    DB3Load();
}

// ---- category query ---------------------------------------------------------------------

void Db3Database::DB3Load() {
    m_categories.clear();
    if (!isOpen())
        return;
    auto& q = m_db.cached(queryCat());
    q.bindInt(":ImageSet_ID", currentImageSetId());
    q.bindInt(":Language_ID", currentLanguageId());
    // Columns in the order of the query's select list.
    while (q.step()) {
        CategoryRow r;
        r.categoryId = q.int32(0);
        r.catname = q.text(1);
        r.iconId = q.int32(2);
        r.translationStringId = q.int32(3);
        // A NULL parent is a top-level category.
        r.parentCategoryId = optionalInt(q, 4);
        r.catnameParent = q.text(5);
        r.imageData = q.blob(6);
        r.imageSetId = q.int32(7);
        r.imageBlobId = q.int32(8);
        r.h = q.int32(9);
        r.w = q.int32(10);
        r.x = q.int32(11);
        r.y = q.int32(12);
        r.hotSpotX = q.int32(13);
        r.hotSpotY = q.int32(14);
        r.iconName = q.text(15);
        // Only a stored 1 counts as on; any other value reads as off.
        r.alert = q.int32(16) == 1;
        r.hasPartition = q.int32(17) == 1;
        r.poiPartitionId = optionalInt(q, 18);
        r.iconaTrans = m_iconMap.position(r.imageBlobId);
        m_categories.push_back(std::move(r));
    }
    q.reset();
}

const CategoryRow* Db3Database::findCategory(int categoryId) const {
    for (const auto& r : m_categories)
        if (r.categoryId == categoryId)
            return &r;
    return nullptr;
}

RgbaImage Db3Database::categoryPicture(int categoryId) const {
    const CategoryRow* r = findCategory(categoryId);
    // An unknown category, one without a picture, and a picture that cannot be read all give an
    // empty image.
    if (!r || r->imageData.empty())
        return {};
    try {
        return flattenedPicture(r->imageData, r->iconName);
    } catch (const Error&) {
        return {};
    }
}

// ---- shared operations ----------------------------------------------------------------------

void Db3Database::DB3SetDatabaseName(const std::string& name) {
    // All five updates commit together or not at all.
    sqlite::Transaction t(m_db);
    m_db.exec(kSetDateCreated);
    m_db.exec(kSetDatabaseId);
    m_db.cached(kSetDatabaseName).bindText(":name", name).exec();
    m_db.exec(kSetTitle);
    m_db.exec(kSetHistory);
    t.commit();
}

void Db3Database::DB3UpdateDatabaseCounts(bool catCnt, bool poiCnt) {
    // Local wall-clock time: the date row and the millisecond count both describe the
    // moment as the person's clock shows it.
    const auto now = std::chrono::system_clock::now();
    const std::tm local = localTime(std::chrono::system_clock::to_time_t(now));
    const long long utcMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // tm_gmtoff is in seconds east of UTC. At UTC+2, for example, 7,200,000 ms are added to the
    // UTC count.
    const long long localMs = utcMs + static_cast<long long>(local.tm_gmtoff) * 1000;
    const std::string date = isoDate(local);

    std::string sql;
    if (catCnt)
        sql += kCountCategories;
    if (poiCnt)
        sql += kCountPoi;
    sql += "update DatabaseAttribute set value = '" + date + "' where name='DateCreatedIso';";
    sql += "update DatabaseAttribute set value = " + std::to_string(localMs) + " where name='DateCreated';";
    sqlite::Transaction t(m_db);
    m_db.exec(sql);
    t.commit();
}

int Db3Database::DB3InsertString(std::string_view value) {
    // The statement has one parameter, :v, so it is bound by position.
    m_db.cached(kInsertString).bindBlob(1, value).exec();
    return DB3getLatsInsertID();
}

void Db3Database::DB3UpdStringsTable(int id, std::string_view value) {
    m_db.cached(kUpdateString).bindBlob(":v", value).bindInt(":id", id).exec();
}

// SQLite's 64-bit row id is narrowed to int here.
int Db3Database::DB3getLatsInsertID() const { return static_cast<int>(m_db.lastInsertRowId()); }

void Db3Database::vacuumDB3(bool reloadView) {
    if (!isOpen())
        throw Error(tr("No database is open."));
    const std::string path = m_fileName;
    // A fresh connection: nothing prepared or cached may hold the file during VACUUM.
    m_db.close();
    openConnection(path);
    m_db.exec("VACUUM;");
    // reload finds the same file open, so only the categories are read again.
    if (reloadView)
        reload(path);
}

std::string Db3Database::databaseAttribute(const std::string& name) {
    auto& q = m_db.cached(kDatabaseAttribute);
    q.bindText(":name", name);
    std::string value = q.step() ? q.text(0) : std::string();
    q.reset();
    return value;
}

namespace {
long long countRows(sqlite::Database& db, const char* sql) {
    auto& q = db.cached(sql);
    // A query without a row counts as 0.
    const long long n = q.step() ? q.int64(0) : 0;
    q.reset();
    return n;
}
} // namespace

long long Db3Database::categoryRowCount() { return countRows(m_db, kCategoryRows); }

long long Db3Database::poiRowCount() { return countRows(m_db, kPoiRows); }

void Db3Database::vacuumCurrent() {
    vacuumDB3(true);
    m_prompter.information(tr("Entire database has been successfully rebuilded."));
}

// ---- categories -----------------------------------------------------------------------------

int Db3Database::countCategoryPois(int categoryId) {
    auto& q = m_db.cached(kCountCategoryPois);
    q.bindInt(":Category_ID", categoryId);
    int n = q.step() ? q.int32(0) : 0;
    q.reset();
    return n;
}

bool Db3Database::hasChildCategories(int categoryId) {
    // Asked of the file rather than of the tree: a child whose icon has no picture in
    // the shown image set is not in the tree, and deleting its parent would orphan it.
    auto& q = m_db.cached("select count(*) from Category_ParentCategory_Relation where Parent_Category_ID=:id");
    q.bindInt(":id", categoryId);
    bool any = q.step() && q.int64(0) > 0;
    q.reset();
    return any;
}

std::optional<int> Db3Database::siblingParent(std::optional<int> selected) const {
    if (!selected)
        return std::nullopt;
    const CategoryRow* r = findCategory(*selected);
    // The parent a new sibling of the selection gets. No selection, an unknown category or a
    // top-level one gives top level.
    return r ? r->parentCategoryId : std::nullopt;
}

bool Db3Database::canAddChild(int categoryId) {
    // A category that holds POIs cannot have children.
    if (countCategoryPois(categoryId) > 0) {
        m_prompter.warning(tr("Cannot add child category to category containing POIs!"));
        return false;
    }
    return true;
}

bool Db3Database::validateCategoryDialog(const std::string& name, bool iconChosen) {
    // A missing name or icon is reported before the name is checked for line breaks.
    if (name.empty() || !iconChosen) {
        m_prompter.information(tr("Fill all required values!"));
        return false;
    }
    return acceptCategoryName(name);
}

bool Db3Database::acceptCategoryName(const std::string& name) {
    if (hasLineBreak(name)) {
        m_prompter.error(tr("A category name cannot contain a line break."));
        return false;
    }
    return true;
}

std::vector<IconEntry> Db3Database::categoryIconChoices() {
    std::vector<IconEntry> out;
    auto& q = m_db.cached(kQueryIconChoices);
    q.bindInt(":ImageSet_ID", currentImageSetId());
    while (q.step())
        out.push_back({q.int32(0), q.int32(1), q.int32(2), q.text(3), 0});
    return out;
}

int Db3Database::iconChoiceIndex(const std::vector<IconEntry>& choices, const CategoryRow& row) {
    // Icon and picture ids are kept equal, so the row's picture id names its icon entry.
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].imageId == row.imageBlobId)
            return static_cast<int>(i);
    // When no choice matches, the first one is offered.
    return 0;
}

int Db3Database::editCategory(std::optional<int> categoryId, std::optional<int> parentId, const std::string& name,
                              int imageId) {
    // Callers ask acceptCategoryName first; this keeps any other way from storing one.
    if (hasLineBreak(name))
        throw Error(tr("A category name cannot contain a line break."));
    int id = 0;
    {
        sqlite::Transaction t(m_db);
        // A new category needs its name string first, then the category row that refers to it,
        // then its parent link. All three share one transaction.
        if (!categoryId) {
            const int sid = DB3InsertString(name);
            // The 1.05 form binds only the string and the icon. The other form also sets sort
            // order 0 and brand 255.
            if (isPoiVersion105()) {
                m_db.cached(kInsertCategory105).bindInt(":sid", sid).bindInt(":iid", imageId).exec();
            } else {
                m_db.cached(kInsertCategory)
                    .bindInt(":sid", sid)
                    .bindInt(":iid", imageId)
                    .bindInt(":sortorder", 0)
                    .bindInt(":brand", 255)
                    .exec();
            }
            // This must be read before the parent link is inserted, which would change the last
            // insert id.
            id = DB3getLatsInsertID();
            if (parentId)
                m_db.cached(kInsertCategoryParent).bindInt(":cid", id).bindInt(":pcid", *parentId).exec();
        } else {
            const CategoryRow* row = findCategory(*categoryId);
            if (!row)
                throw Error(fmt(tr("Category %d not found!"), *categoryId));
            // Editing renames the category's string row and sets its icon. The parent is not
            // touched here.
            DB3UpdStringsTable(row->translationStringId, name);
            m_db.cached(kUpdateCategoryIcon).bindInt(":iid", imageId).bindInt(":id", *categoryId).exec();
            id = *categoryId;
        }
        t.commit();
    }
    // Only an added category changes the count. It is written after the commit, in its own
    // transaction.
    if (!categoryId)
        DB3UpdateDatabaseCounts(true, false);
    DB3Load();
    return id;
}

bool Db3Database::moveCategory(int categoryId, std::optional<int> oldParent, std::optional<int> newParent) {
    // A target with even one POI is refused.
    if (newParent && countCategoryPois(*newParent) >= 1) {
        m_prompter.error(tr("Cannot move category to category containing POIs!"));
        return false;
    }
    // The parent link is updated when both parents exist, inserted when only the new one does, and
    // deleted when only the old one does.
    if (oldParent && newParent) {
        m_db.cached(kMoveUpdate)
            .bindInt(":newp", *newParent)
            .bindInt(":cid", categoryId)
            .bindInt(":oldp", *oldParent)
            .exec();
    } else if (newParent) {
        m_db.cached(kMoveInsert).bindInt(":cid", categoryId).bindInt(":newp", *newParent).exec();
    } else if (oldParent) {
        m_db.cached(kMoveDelete).bindInt(":cid", categoryId).bindInt(":oldp", *oldParent).exec();
    } else {
        return false; // top-level stays top-level: nothing to do
    }
    return true;
}

bool Db3Database::isDescendant(int categoryId, int ancestorId) const {
    // Walks up the parents; the step limit guards against a cycle in a damaged file.
    const CategoryRow* r = findCategory(categoryId);
    // With 10 categories, for example, at most 11 steps are taken before the walk gives up.
    for (size_t steps = 0; r && r->parentCategoryId && steps <= m_categories.size(); ++steps) {
        if (*r->parentCategoryId == ancestorId)
            return true;
        r = findCategory(*r->parentCategoryId);
    }
    return false;
}

bool Db3Database::canDrop(int dragged, std::optional<int> target) const {
    const CategoryRow* d = findCategory(dragged);
    if (!d)
        return false;
    if (target && *target == dragged)
        return false;
    // Onto its own parent (for a top-level category: onto the empty area) changes nothing.
    if (target == d->parentCategoryId)
        return false;
    // Dropping a category onto one of its own descendants would make a cycle.
    if (target && isDescendant(*target, dragged))
        return false;
    return true;
}

bool Db3Database::dropCategory(int dragged, std::optional<int> target) {
    if (!canDrop(dragged, target))
        return false;
    // canDrop has already found the category, so this lookup does not fail.
    const std::optional<int> oldParent = findCategory(dragged)->parentCategoryId;
    if (!moveCategory(dragged, oldParent, target))
        return false;
    DB3Load();
    return true;
}

bool Db3Database::deleteCategoryFlow(std::optional<int> categoryId) {
    if (!categoryId)
        return false;
    // Only a leaf without POIs may be deleted, and only after the person confirms.
    if (!hasChildCategories(*categoryId) && countCategoryPois(*categoryId) == 0) {
        const CategoryRow* r = findCategory(*categoryId);
        const std::string name = r ? r->catname : std::string();
        if (!m_prompter.confirm(fmt(tr("Delete category '%s' ?"), quoteShort(name))))
            return false;
        deleteCategory(*categoryId);
        return true;
    }
    m_prompter.warning(tr("Cannot delete this category!"));
    return false;
}

void Db3Database::deleteCategory(int categoryId) {
    {
        sqlite::Transaction t(m_db);
        m_db.cached(kDeleteCategoryString).bindInt(":Category_ID", categoryId).exec();
        m_db.cached(kDeleteCategory).bindInt(":cid", categoryId).exec();
        m_db.cached(kDeleteCategoryParent).bindInt(":cid", categoryId).exec();
        t.commit();
    }
    DB3UpdateDatabaseCounts(true, false);
    DB3Load();
}

bool Db3Database::renameCategory(int categoryId, const std::string& name) {
    const CategoryRow* row = findCategory(categoryId);
    if (!row)
        throw Error(fmt(tr("Category %d not found!"), categoryId));
    if (!acceptCategoryName(name))
        return false;
    DB3UpdStringsTable(row->translationStringId, name);
    DB3Load();
    return true;
}

bool Db3Database::setCategoryAlert(int categoryId, bool on) {
    const CategoryRow* row = findCategory(categoryId);
    // An alert can only be set on a category that has a POI partition with an id; any other gives
    // false without a message.
    if (!row || !row->hasPartition || !row->poiPartitionId)
        return false;
    m_db.cached(kUpdateAlert).bindInt(":v", on ? 1 : 0).bindInt(":id", *row->poiPartitionId).exec();
    // This message is shown as it stands, in every user-interface language.
    m_prompter.information(std::string("Category alert ") + (on ? "ON" : "OFF") + ".");
    DB3Load();
    return true;
}

// ---- icons ------------------------------------------------------------------------------------

std::vector<IconEntry> Db3Database::refreshIconList() {
    std::vector<IconEntry> out;
    auto& q = m_db.cached(kQueryIconList);
    q.bindInt(":ImageSet_ID", currentImageSetId());
    while (q.step())
        out.push_back({q.int32(0), q.int32(1), q.int32(2), q.text(3), q.int32(4)});
    return out;
}

int Db3Database::DB3AddIcon(const std::string& iconName, const std::string& fileName) {
    return DB3AddIconData(iconName, readFileBytes(fileName));
}

int Db3Database::DB3AddIconData(const std::string& iconName, std::string_view pngBytes) {
    sqlite::Transaction t(m_db);
    // Blob, name string, image, then relation. Each later insert uses the id of an earlier one, so
    // the order is fixed. The blob id is returned.
    m_db.cached(kInsertImageBlob).bindBlob(":img", pngBytes).exec();
    const int blobId = DB3getLatsInsertID();
    const int sid = DB3InsertString(iconName);
    m_db.cached(kInsertImage).bindInt(":sid", sid).exec();
    const int iconId = DB3getLatsInsertID();
    m_db.cached(kInsertImageRelation)
        .bindInt(":iid", iconId)
        .bindInt(":ibid", blobId)
        .bindInt(":imgset", currentImageSetId())
        .exec();
    t.commit();
    return blobId;
}

std::optional<int> Db3Database::addIconFile(const std::string& path) {
    const std::string fileName = fs::path(path).filename().string();
    const size_t dot = fileName.find('.');
    // The name runs up to the first dot: "pin.v2.png" gives "pin". A file name without a dot gives
    // an empty name.
    std::string name = dot == std::string::npos ? std::string() : fileName.substr(0, dot);

    // The name test covers every image set, and runs before "@39" is added: pin and
    // pin@39 can never exist side by side.
    auto& q = m_db.cached(kCountIconName);
    q.bindText(":icon_name", name);
    const long long count = q.step() ? q.int64(0) : 0;
    q.reset();
    if (count > 0) {
        m_prompter.error(fmt(tr("Icon name '%s' already exists!"), quoteShort(name)));
        return std::nullopt;
    }

    const std::string bytes = readFileBytes(path);
    const DecodedPng png = decodePng(bytes, path);
    const int w = png.image.width;
    const int h = png.image.height;
    const bool allow39 = Preferences(m_settings).boolean(keys::Enable39);
    // 34×39 is always accepted, and 39×39 only with Enable39, stored as "name@39". For example, a
    // 39×39 "pin.png" becomes "pin@39".
    if ((w == 34 || (w == 39 && allow39)) && h == 39) {
        if (w == 39)
            name += "@39";
        const int blobId = DB3AddIconData(name, bytes);
        // Into the icon list at once, so the tree can show the icon without a reload.
        m_iconImages.push_back(iconThumbnail(png));
        m_iconMap.append(blobId);
        return blobId;
    }
    m_prompter.error(tr("Wrong image size ((34|39*)x39)! File:") + " " + path);
    return std::nullopt;
}

std::vector<std::string> Db3Database::builtinIconChoices(const std::vector<IconEntry>& choices) const {
    std::vector<std::string> out;
    for (const std::string& name : builtinIconNames()) {
        // Built-in icons whose name the file already has are not offered again.
        const bool taken = std::any_of(choices.begin(), choices.end(), [&](const IconEntry& e) { return e.iconName == name; });
        std::error_code ec;
        if (!taken && fs::is_regular_file(builtinIconPath(m_paths, name), ec))
            out.push_back(name);
    }
    return out;
}

std::optional<int> Db3Database::addBuiltinIcon(const std::string& name) {
    const std::string path = builtinIconPath(m_paths, name);
    // An empty path means the name is not one of the built-in icons.
    if (path.empty()) {
        m_prompter.error(fmt(tr("'%s' is not one of the program's icons."), quoteShort(name)));
        return std::nullopt;
    }
    const std::optional<int> blobId = addIconFile(path);
    if (!blobId)
        return std::nullopt;
    // The new picture's icon, as the category rows refer to it.
    for (const IconEntry& e : categoryIconChoices())
        if (e.imageBlobId == *blobId)
            return e.imageId;
    // No icon of the current image set carries the new picture, so there is no icon id to give.
    return std::nullopt;
}

int Db3Database::importIconFolder(const std::string& folder, Progress* progress) {
    if (folder.empty())
        return 0;
    std::vector<std::string> files;
    findEntries(folder, "*.png", std::nullopt, EntryKind::Files, files, true);
    if (progress)
        progress->setMaximum(static_cast<long long>(files.size()));
    int added = 0;
    long long done = 0;
    for (const auto& f : files) {
        std::error_code ec;
        const auto size = fs::file_size(f, ec);
        // Empty files are skipped without a message. Files that addIconFile refuses are reported
        // by it and not counted.
        if (!ec && size >= 1 && addIconFile(f))
            ++added;
        // Progress advances for every file, skipped or not.
        if (progress)
            progress->setPosition(++done);
    }
    if (progress)
        progress->finish();
    return added;
}

bool Db3Database::renumberIcons() {
    std::vector<int> rows;
    {
        auto& q = m_db.cached(kRenumberRows);
        while (q.step())
            rows.push_back(q.int32(0));
    }
    // Renumbering gives icon and picture the same new number. That is only sound where
    // every icon has exactly one picture and it already carries the icon's number; a
    // file with several image sets (or other numbering) would get pictures swapped, so
    // its numbers are kept.
    {
        auto& q = m_db.cached("select count(*) from Image_ImageBlob_Relation where ImageBlob_ID<>Image_ID");
        const bool mismatched = q.step() && q.int64(0) > 0;
        q.reset();
        // Two equal ids next to each other mean an icon with several rows, and the numbers are
        // kept.
        for (size_t k = 1; k < rows.size(); ++k)
            if (rows[k] == rows[k - 1])
                return false;
        if (mismatched)
            return false;
    }
    // The ids are packed down to their positions: 1, 4, 7 become 1, 2, 3. An id that is not above
    // its position is left as it is.
    int i = 1;
    for (int old : rows) {
        if (old > i) {
            // The five statements give the same new number to the image, its blob, the categories,
            // the relation and the partitions.
            m_db.cached(kRenumberImage).bindInt(":idx", i).bindInt(":oldidx", old).exec();
            m_db.cached(kRenumberBlob).bindInt(":idx", i).bindInt(":oldidx", old).exec();
            m_db.cached(kRenumberCategory).bindInt(":idx", i).bindInt(":oldidx", old).exec();
            m_db.cached(kRenumberRelation).bindInt(":idx", i).bindInt(":idx1", i).bindInt(":oldidx", old).exec();
            m_db.cached(kRenumberPartition).bindInt(":idx", i).bindInt(":oldidx", old).exec();
        }
        ++i;
    }
    return true;
}

bool Db3Database::dropUnusedIcons() {
    if (!m_prompter.confirm(tr("All unused icons will be deleted and icon index rebuilt. Are you sure?")))
        return false;
    bool renumbered = false;
    try {
        // The drops and the renumbering share one transaction. When renumberIcons declines, the
        // drops are still committed.
        sqlite::Transaction t(m_db);
        const int set = currentImageSetId();
        for (const char* sql : {kDropUnusedStrings, kDropUnusedBlobs, kDropUnusedImages, kDropUnusedRelations})
            m_db.cached(sql).bindInt(":ImageSet_ID", set).exec();
        renumbered = renumberIcons();
        t.commit();
    } catch (const Error& e) {
        // The guard has rolled everything back by now.
        m_prompter.error(e.what());
        return false;
    }
    // The icon pictures have changed, so the master data is read again before the categories.
    DB3LoadMasterData();
    DB3Load();
    if (!renumbered)
        m_prompter.information(tr("The unused icons were deleted. The icon numbers were kept, because some icons "
                                  "of this file have several pictures or pictures with other numbers."));
    return true;
}

} // namespace ardelon
