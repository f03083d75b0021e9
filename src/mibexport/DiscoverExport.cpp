#include "mibexport/DiscoverExport.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/LocalDate.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Regex.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/WriteOptions.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Sqlite.h"
#include "mibexport/Digest.h"
#include "mibexport/Icon39.h"
#include "mibexport/Metainfo.h"
#include "mibexport/PackageLayout.h"
#include "mibexport/PackageXml.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ardelon {

namespace pk = package;

namespace {

// Every file the export writes into the package replaces the name itself: a symbolic link
// placed there is never followed to write somewhere else. No file is synced on its own:
// on a card each sync costs a round trip, two per file made 1,001 categories take twenty
// times as long as in memory. The export syncs the card once at its end (syncCard).
const WriteOptions kPackageWrite{true, false};

constexpr const char* kCountPois = "select count(Poi_ID) c from Poi_BaseAttributes";
constexpr const char* kCategoryQuery =
    "select CBA.Category_ID,PCR.PoiPartition_ID,cast(SBA.Value as varchar) catname, IBA.ImageData, "
    "PBA.AlertDistance, PBA.MapZoomLevel from PoiPartition_Category_Relation PCR join Category_BaseAttributes "
    "CBA on CBA.Category_ID=PCR.Category_ID join PoiPartition_BaseAttributes PBA on "
    "PBA.PoiPartition_ID=PCR.PoiPartition_ID join String_BaseAttributes SBA on "
    "SBA.String_ID=CBA.Name_String_ID join Image_ImageBlob_Relation IBR on IBR.Image_ID=CBA.Icon_ID join "
    "ImageBlob_BaseAttributes IBA on IBA.ImageBlob_ID=IBR.ImageBlob_ID order by CBA.Category_ID";
constexpr const char* kPoiQuery = "select PBA.Poi_ID,PBA.Name,cast(PBA.Coordinate as Int64) coord, PBA.Coordinate "
                                  "from Poi_BaseAttributes PBA where PBA.PoiPartition_ID=:PPID order by 1";
// Files of POI schema 1.05 have no Name column: the name is the POI's name string.
constexpr const char* kPoiQuery105 =
    "select PBA.Poi_ID,cast(S_N.Value as text) Name,cast(PBA.Coordinate as Int64) coord, PBA.Coordinate "
    "from Poi_BaseAttributes PBA left join String_BaseAttributes S_N on S_N.String_ID=PBA.Name_String_ID "
    "where PBA.PoiPartition_ID=:PPID order by 1";

constexpr const char* kInsPoiName = "insert into poiname values(:name)";
constexpr const char* kInsPoiCoord =
    "insert into poicoord(latmin,lonmin,latmax,lonmax) values(:lat, :lon, :lat, :lon)";
constexpr const char* kInsPoiData =
    "insert into poidata(type,ccode,zipcode,city,street,housenr,phone) values(:type,0,\"\",\"\",\"\",\"\",\"\")";
constexpr const char* kUpdPoiCoord = "update poicoord set latmax=latmin, lonmax=lonmin";

constexpr const char* kInsFts = "insert into pPoiFtsTable(pPoiId,name) values(last_insert_rowid(),:name)";
constexpr const char* kInsSystem = "insert into pPoiSystemTable(catId) values(:catId)";
constexpr const char* kInsCategory =
    "insert into pPoiCategoryTable(catId,categoryDefaultName,warning,activationRadius,catScaleLevel) "
    "values(:catId, :categoryDefaultName, :warning, :ar, :sl)";
constexpr const char* kInsIcon =
    "insert into pPoiIconTable(catId,iconSet,iconName/*,iconImage*/) values(:catId,:iconSet,:iconName /*,:iconImage*/ )";
// The name goes in as a bound parameter rather than a quoted literal in the statement
// text: the same row, without preparing one statement per POI.
constexpr const char* kInsAddress =
    "insert into pPoiAddressTable(catId,mortonCode,name,zipcode,city,street,streetnumber,zipCode,telephone) "
    "values(:catId, :mortonCode, :name, '', '', '', '', '', '')";

struct CategoryExport {
    int partitionId = 0;
    std::string name;
    std::string icon; // the 39 x 39 icon both packages get
    long long alertDistance = 0;
    std::optional<long long> mapZoomLevel;
};

std::string today() { return isoDate(localTime(std::time(nullptr))); }

// The error's message, with the file's name in front when it does not name it yet.
std::string naming(const std::string& file, const std::string& message) {
    if (file.empty() || message.find(file) != std::string::npos)
        return message;
    return file + ": " + message;
}

void deleteFiles(const std::string& folder, const std::string& extension) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::error_code fec;
        // "*.png" as the card's file system matches it: without regard to case. A link or
        // FIFO of that name goes too (the link, not what it points to).
        const fs::file_status st = e.symlink_status(fec);
        if (!fec && fs::exists(st) && !fs::is_directory(st) && equalsNoCase(e.path().extension().string(), extension)) {
            fs::remove(e.path(), fec);
            if (fec)
                throw Error(fmt(tr("Cannot delete file '%s': %s"), e.path().string(), fec.message()));
        }
    }
}

void deleteFile(const std::string& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec)
        throw Error(fmt(tr("Cannot delete file '%s': %s"), file, ec.message()));
}

void deleteTree(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec)
        throw Error(fmt(tr("Cannot delete folder '%s': %s"), folder, ec.message()));
}

// Every file of the template, relative to `root` (sorted).
std::vector<std::string> relativeFiles(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& f : listFilesRecursive(root))
        out.push_back(fs::path(f).lexically_relative(root).generic_string());
    return out;
}

// Moves the content of `from` into `to`, replacing files of the same name: the same end
// state as copying and deleting the source, without writing the data again. Links on
// either side are moved or replaced as links, never followed.
void moveContentInto(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    for (const auto& e : fs::directory_iterator(from)) {
        const fs::path target = to / e.path().filename();
        std::error_code tec;
        const bool folder = fs::is_directory(e.symlink_status());
        const fs::file_status there = fs::symlink_status(target, tec);
        if (folder && fs::is_directory(there)) {
            moveContentInto(e.path(), target);
            continue;
        }
        // A folder in the way of a file, or a file or link in the way of a folder.
        if (fs::exists(there) && (fs::is_directory(there) || folder))
            deleteTree(target.string());
        fs::rename(e.path(), target, tec);
        if (tec)
            throw Error(fmt(tr("Cannot move '%s' to '%s': %s"), e.path().string(), target.string(), tec.message()));
    }
}

class Exporter {
public:
    Exporter(Db3Database& db, const DiscoverExportRequest& request, Progress& progress)
        : m_db(db), m_req(request), m_progress(progress), m_base(request.path + pk::kBase + "/") {}

    void run();
    const std::string& currentFile() const { return m_file; }
    // Whether a file of the package on the card was changed yet.
    bool changed() const { return m_changed; }

private:
    std::string at(const char* relative) const { return m_base + relative; }
    void makeFolder(const fs::path& relative);
    void copyTemplate();
    void readCategories();
    void highPass();
    void tsdPass();
    void finishHigh();
    void finishTsd();
    void rearrangeForHigh();
    void syncCard();
    void describeUpdateFile(const char* name, MetainfoValues& v);
    // Both package databases list the same POIs in the same order: the categories in
    // package order (index q), each followed by the POIs of its partition with their
    // names and positions. onCategory(q, category) runs first, then onPoi(q, name,
    // position) for each POI, one progress step apiece.
    template <typename OnCategory, typename OnPoi> void forEachCategoryPoi(OnCategory onCategory, OnPoi onPoi) {
        sqlite::Statement pois(m_db.connection(), m_db.isPoiVersion105() ? kPoiQuery105 : kPoiQuery);
        const int ppid = pois.index(":PPID");
        for (size_t i = 0; i < m_categories.size(); ++i) {
            const int q = static_cast<int>(i);
            const CategoryExport& c = m_categories[i];
            onCategory(q, c);
            pois.reset();
            pois.bindInt(ppid, c.partitionId);
            while (pois.step()) {
                onPoi(q, pois.text(1), decodeCoordinate(pois.int64(2), 180, 180));
                m_progress.step(1);
            }
        }
    }

    Db3Database& m_db;
    const DiscoverExportRequest& m_req;
    Progress& m_progress;
    std::string m_base;
    std::string m_file; // the file being worked on, for messages
    bool m_changed = false;
    std::vector<CategoryExport> m_categories;
    std::vector<std::string> m_highHashes;
    std::vector<std::string> m_tsdHashes;
};

void Exporter::run() {
    // Everything that can fail on the database's side (its queries, an icon that cannot
    // be decoded) comes before the card is touched: such a failure leaves the card as it
    // was, a working package included.
    m_file = m_db.fileName();
    {
        auto& q = m_db.connection().cached(kCountPois);
        m_progress.setMaximum(q.step() ? 2 * q.int64(0) : 0);
        q.reset(); // a statement left on a row keeps the file locked for other writers
    }
    readCategories();

    m_file = m_req.path;
    copyTemplate();

    m_file = at(pk::kHighBitmaps);
    deleteFiles(at(pk::kHighBitmaps), ".png");
    m_file = at(pk::kTsdIcons);
    deleteFiles(at(pk::kTsdIcons), ".png");
    deleteFile(at(pk::kHighPackage) + "/" + pk::kHashes);
    deleteFile(at(pk::kTsdPackage) + "/" + pk::kHashes);

    highPass();
    finishHigh();
    tsdPass();
    finishTsd();
    if (m_req.mib2h)
        rearrangeForHigh();
    syncCard();
    m_progress.finish();
}

// Puts everything written on the card before the export counts as done: one sync of the
// card's file system for all the files written unsynced. A failure here (a card pulled
// out, a write error the kernel kept) fails the export.
void Exporter::syncCard() {
    m_file = m_req.path;
    const int fd = ::open(m_req.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw Error(fmt(tr("Cannot write the package to the SD card '%s': %s"), m_req.path, std::strerror(error)));
    }
    ::close(fd);
}

// Makes a folder below the drive root (given relative to it) a real folder, one step at a
// time. A symbolic link on the way is removed and a folder made in its place: a link
// inside the package would otherwise carry the export's files into whatever it points to.
void Exporter::makeFolder(const fs::path& relative) {
    fs::path current(m_req.path);
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        current /= part;
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            if (!S_ISLNK(st.st_mode) || ::unlink(current.c_str()) != 0) {
                const int error = S_ISLNK(st.st_mode) ? errno : ENOTDIR;
                throw Error(fmt(tr("Cannot create folder '%s': %s"), current.string(), std::strerror(error)));
            }
            m_changed = true;
        }
        if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            throw Error(fmt(tr("Cannot create folder '%s': %s"), current.string(), std::strerror(errno)));
    }
}

void Exporter::copyTemplate() {
    // Through the safe writer, file by file, replacing what the card holds of the same name.
    for (const auto& rel : relativeFiles(m_req.templateDir)) {
        const fs::path target = fs::path(m_req.path) / rel;
        m_file = target.string();
        makeFolder(fs::path(rel).parent_path());
        writeFileBytes(target.string(), readFileBytes((fs::path(m_req.templateDir) / rel).string()), kPackageWrite);
        m_changed = true;
    }
    // Empty folders of the template (the icon folders) exist on the card too.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_req.templateDir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory()) {
            m_file = (fs::path(m_req.path) / it->path().lexically_relative(m_req.templateDir)).string();
            makeFolder(it->path().lexically_relative(m_req.templateDir));
        }
    }
}

void Exporter::readCategories() {
    sqlite::Statement q(m_db.connection(), kCategoryQuery);
    while (q.step()) {
        CategoryExport c;
        c.partitionId = q.int32(1);
        c.name = q.text(2);
        // Named after the file it becomes, which a failure message points to.
        m_file = at(pk::kHighBitmaps) + "/" + pk::iconFileName(static_cast<int>(m_categories.size()));
        c.icon = makeIcon39(q.blob(3), fmt(tr("icon of category '%s'"), c.name));
        c.alertDistance = q.isNull(4) ? 0 : q.int64(4);
        if (!q.isNull(5))
            c.mapZoomLevel = q.int64(5);
        m_categories.push_back(std::move(c));
    }
}

void Exporter::highPass() {
    m_file = at(pk::kHighDb);
    sqlite::Database pkg;
    pkg.open(m_file);
    auto& insName = pkg.cached(kInsPoiName);
    auto& insCoord = pkg.cached(kInsPoiCoord);
    auto& insData = pkg.cached(kInsPoiData);
    const int pName = insName.index(":name"), pLat = insCoord.index(":lat"), pLon = insCoord.index(":lon"),
              pType = insData.index(":type");
    // Not committed when left by an error: the card keeps the template's empty database.
    sqlite::Transaction tx(pkg);

    std::vector<PackageCategory> xml;
    auto onCategory = [&](int q, const CategoryExport& c) {
        const std::string iconName = pk::iconFileName(q);
        m_file = at(pk::kHighBitmaps) + "/" + iconName;
        const std::string& icon = c.icon;
        writeFileBytes(m_file, icon, kPackageWrite);
        addHashEntry(m_file, "bitmaps/", m_highHashes);
        m_file = at(pk::kTsdIcons) + "/" + iconName;
        writeFileBytes(m_file, icon, kPackageWrite);
        addHashEntry(m_file, "icon/", m_tsdHashes);
        xml.push_back({q, c.name, c.alertDistance > 0});
        m_file = at(pk::kHighDb);
    };
    forEachCategoryPoi(onCategory, [&](int q, const std::string& name, const LatLon& p) {
        insName.bindText(pName, name);
        insName.exec();
        insCoord.bindDouble(pLat, p.lat).bindDouble(pLon, p.lon);
        insCoord.exec();
        insData.bindDouble(pType, q);
        insData.exec();
    });
    pkg.exec(kUpdPoiCoord);
    tx.commit();
    pkg.close();
    addHashEntry(m_file, "", m_highHashes);

    const std::string folder = at(pk::kHighPackage) + "/";
    const std::pair<const char*, std::string> files[] = {
        {pk::kBitmapsXml, bitmapsXml(xml)}, {pk::kCategoriesPc, categoriesPc(xml)}, {pk::kStringsXml, stringsXml(xml)}};
    for (const auto& [name, text] : files) {
        m_file = folder + name;
        SaveUnix(m_file, text, true, kPackageWrite);
        addHashEntry(m_file, "", m_highHashes);
    }

    m_file = at(pk::kHighUpdate);
    const TextCodec ansi(TextEncoding::Ansi);
    RegexMatcher re;
    const std::string update = re.replaceAll("\\$DATE\\$", loadText(m_file, ansi), m_req.date.empty() ? today() : m_req.date);
    const auto lines = splitLines(update);
    saveLinesCrLf(m_file, lines, ansi, kPackageWrite);
    m_file = at(pk::kTsdUpdate);
    saveLinesCrLf(m_file, lines, ansi, kPackageWrite);

    for (const char* name : {pk::kVersionsXml, pk::kLangMapXml}) {
        m_file = folder + name;
        addHashEntry(m_file, "", m_highHashes);
    }
}

void Exporter::finishHigh() {
    const std::string folder = at(pk::kHighPackage);
    m_file = folder;
    const int32_t sizeWithout = sumFileSizes(listFilesRecursive(folder));
    const std::string hashes = folder + "/" + pk::kHashes;
    m_file = hashes;
    saveLinesCrLf(hashes, m_highHashes, TextCodec(TextEncoding::Ansi), kPackageWrite);
    const int32_t sizeWith = sumFileSizes(listFilesRecursive(folder));

    MetainfoValues v;
    v.dirSection = pk::kHighDirSection;
    v.dirCheckSum = firstDigest(hashes);
    v.fileSection = pk::kHighFileSection;
    describeUpdateFile(pk::kHighUpdate, v);
    v.checksumKey = "MetafileChecksum ";

    m_file = at(pk::kDeMeta);
    v.dirSize = sizeWith;
    updateMetainfo(m_file, v, kPackageWrite);
    m_file = at(pk::kHighMeta);
    v.dirSize = sizeWithout;
    updateMetainfo(m_file, v, kPackageWrite);
}

void Exporter::tsdPass() {
    m_file = at(pk::kTsdDb);
    sqlite::Database pkg;
    pkg.open(m_file);
    auto& insFts = pkg.cached(kInsFts);
    auto& insSystem = pkg.cached(kInsSystem);
    auto& insCategory = pkg.cached(kInsCategory);
    auto& insIcon = pkg.cached(kInsIcon);
    auto& insAddress = pkg.cached(kInsAddress);
    const int fName = insFts.index(":name"), sCat = insSystem.index(":catId"), aCat = insAddress.index(":catId"),
              aMorton = insAddress.index(":mortonCode"), aName = insAddress.index(":name");
    const bool store = m_req.storeCategoryProps;
    sqlite::Transaction tx(pkg);

    // The categories are numbered from 2001 in this database.
    auto categoryIdOf = [](int q) { return q + 2001; };
    auto onCategory = [&](int q, const CategoryExport& c) {
        const int catId = categoryIdOf(q);
        insCategory.bindInt(":catId", catId).bindText(":categoryDefaultName", c.name);
        insCategory.bindInt(":warning", c.alertDistance > 0 ? 1 : 0);
        if (store && c.alertDistance > 0)
            insCategory.bindInt(":ar", c.alertDistance);
        else
            insCategory.bindNull(":ar");
        if (store && c.mapZoomLevel)
            insCategory.bindInt(":sl", *c.mapZoomLevel / 100);
        else
            insCategory.bindNull(":sl");
        insCategory.exec();
        for (int iconSet : {1, 2}) {
            insIcon.bindInt(":catId", catId).bindInt(":iconSet", iconSet).bindText(":iconName", pk::iconFileName(q));
            insIcon.exec();
        }
    };
    forEachCategoryPoi(onCategory, [&](int q, const std::string& name, const LatLon& p) {
        const int catId = categoryIdOf(q);
        insSystem.bindInt(sCat, catId);
        insSystem.exec();
        insFts.bindText(fName, name);
        insFts.exec();
        insAddress.bindInt(aCat, catId).bindInt(aMorton, encodeCoordinate(p.lat, p.lon, 0, 0)).bindText(aName, name);
        insAddress.exec();
    });
    tx.commit();
    pkg.close();
    addHashEntry(m_file, "", m_tsdHashes);
}

void Exporter::finishTsd() {
    const std::string folder = at(pk::kTsdPackage);
    m_file = folder;
    MetainfoValues v;
    v.dirSection = pk::kTsdDirSection;
    v.dirSize = sumFileSizes(listFilesRecursive(folder));
    const std::string hashes = folder + "/" + pk::kHashes;
    m_file = hashes;
    saveLinesCrLf(hashes, m_tsdHashes, TextCodec(TextEncoding::Ansi), kPackageWrite);
    v.dirCheckSum = firstDigest(hashes);
    v.fileSection = pk::kTsdFileSection;
    describeUpdateFile(pk::kTsdUpdate, v);
    v.checksumKey = "MetafileChecksum";
    m_file = at(pk::kTsdMeta);
    updateMetainfo(m_file, v, kPackageWrite);
}

// The package's update file as metainfo2.txt names it: its size and its first block digest.
void Exporter::describeUpdateFile(const char* name, MetainfoValues& v) {
    m_file = at(name);
    TDigestInfo update;
    calcDigests(m_file, 0, update);
    v.fileSize = update.fileSize;
    v.fileCheckSum = update.digests.empty() ? std::string() : update.digests.front();
}

void Exporter::rearrangeForHigh() {
    const std::string base = m_req.path + pk::kBase;
    const std::string full = base + ".full";
    m_file = full;
    std::error_code ec;
    if (fs::exists(full, ec))
        deleteTree(full);
    fs::rename(base, full, ec);
    if (ec)
        throw Error(fmt(tr("Cannot move '%s' to '%s': %s"), base, full, ec.message()));
    moveContentInto(fs::path(full) / pk::kHighRoot, fs::path(m_req.path));
    deleteTree(full);
}

bool isIconName(const std::string& name) {
    const size_t us = name.find("_image.png");
    if (us == std::string::npos || us < 3 || us + 10 != name.size())
        return false;
    for (size_t i = 0; i < us; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

} // namespace

std::vector<std::string> foreignPersonalPoiFiles(const std::string& templateDir, const std::string& path) {
    const std::string base = path + pk::kBase;
    std::error_code ec;
    if (!fs::is_directory(base, ec))
        return {};
    // What an export leaves in PersonalPOI: the template's files in the full layout and
    // in the MIB2 High layout, icons, and the files written into the package folders.
    const std::string templBase = (fs::path(templateDir) / pk::kBase).string();
    std::set<std::string> ours;
    for (const auto& rel : relativeFiles(templBase))
        ours.insert(rel);
    const std::string highPrefix = std::string(pk::kHighRoot) + "/" + pk::kBase + "/";
    for (const auto& rel : relativeFiles(templBase + "/" + highPrefix))
        ours.insert(rel);
    std::set<std::string> packageFolders = {pk::kHighPackage, pk::kTsdPackage,
                                            std::string(pk::kHighPackage).substr(highPrefix.size())};
    std::set<std::string> iconFolders;
    for (const auto& f : packageFolders) {
        for (const char* name : {pk::kHashes, pk::kBitmapsXml, pk::kCategoriesPc, pk::kStringsXml, "poidata.db",
                                 "poidata.db3", pk::kVersionsXml, pk::kLangMapXml})
            ours.insert(f + "/" + name);
        iconFolders.insert(f + "/bitmaps");
        iconFolders.insert(f + "/icon");
    }
    std::vector<std::string> foreign;
    for (const auto& file : listFilesRecursive(base)) {
        const fs::path rel = fs::path(file).lexically_relative(base);
        const std::string r = rel.generic_string();
        if (ours.count(r))
            continue;
        if (iconFolders.count(rel.parent_path().generic_string()) && isIconName(rel.filename().string()))
            continue;
        foreign.push_back(file);
    }
    return foreign;
}

bool export2discovery(Db3Database& db, const DiscoverExportRequest& request, Progress& progress,
                      Prompter& prompter) {
    progress.setPosition(0);
    std::error_code ec;
    if (!fs::is_directory(request.templateDir, ec))
        throw Error(fmt(tr("Wrong application install!?\r\nMissing %s '%s'."), tr("folder"), request.templateDir));
    if (!db.isOpen())
        throw Error(tr("No database is open."));
    if (request.mib2h) {
        const auto foreign = foreignPersonalPoiFiles(request.templateDir, request.path);
        if (!foreign.empty() &&
            !prompter.confirm(fmt(tr("The folder '%s' holds files that no package export writes, for example "
                                     "'%s'. The MIB2 High layout deletes everything in it. Delete them and go on?"),
                                  request.path + pk::kBase, foreign.front())))
            return false;
    }
    Exporter exporter(db, request, progress);
    try {
        exporter.run();
    } catch (const std::exception& e) {
        // Only a card whose package was changed holds an incomplete one; a failure before
        // the first write (a read-only card, a bad icon) left it as it was.
        const std::string message = naming(exporter.currentFile(), e.what());
        if (!exporter.changed())
            throw Error(message);
        throw Error(fmt(tr("%s The SD card now holds an incomplete package."), message));
    }
    return true;
}

} // namespace ardelon
