/*
 * Reads a MIB2 personal-POI package from a card folder into a db3 database. findPackages locates
 * the packages, and the first MIB2 TSD package is preferred over the first MIB2 High one. Its POI
 * database is read once, grouped by package category. Each category is then matched through the
 * category map or created with its icon, given a partition if it has none, and filled with its
 * POIs, all inside one transaction. readCategoryMap parses the optional map file, and
 * CardMergeCopy runs the same import against a copy of a db3 file in a fresh temporary folder,
 * removed again on failure and on destruction.
 */
#include "cards/Card.h"
#include "cards/CardRead.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Db3PoiSql.h"
#include "db3/Db3Pois.h"
#include "db3/Db3Sql.h"
#include "mibexport/Icon39.h"

#include <charconv>
#include <map>
#include <sqlite3.h>

namespace ardelon {

namespace {

using namespace card;
using namespace db3sql;

// Degrees as the shortest plain decimal that reads back as the same double, so the
// position code the import stores is the one the package was written from.
std::string degrees(double v) {
    char buf[64];
    // With no precision argument, std::to_chars in fixed format writes the fewest digits that
    // round-trip, so 0.1 gives "0.1" rather than "0.100000".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

// A MIB2 TSD position code (offsets 0/0, bit 63 cleared) as degrees. The cleared bit is
// the sign of a southern latitude: a step count above 90 degrees had it.
LatLon tsdPosition(int64_t code) {
    // a becomes the latitude and b the longitude in coordinate steps, as the returned pair shows.
    uint32_t a = 0, b = 0;
    splitCoordinate(code, a, b);
    const double k = static_cast<double>(kCoordinateScale);
    // A southern latitude lost its top bit, so it reads as 2^31 minus its step count, far above 90
    // degrees of steps. For -10 degrees with k steps per degree, the cleared value is 2^31 - 10k;
    // adding 0x80000000 gives 2^32 - 10k, which the int32 cast turns into -10k, and dividing by k
    // gives -10. The +1 keeps exactly 90 degrees from being read as south.
    if (a > static_cast<uint32_t>(90.0 * k) + 1)
        a += 0x80000000u;
    return {static_cast<double>(static_cast<int32_t>(a)) / k, static_cast<double>(static_cast<int32_t>(b)) / k};
}

// Tries the wanted name, then name_2, name_3 and so on until no icon has it, for example "fuel",
// "fuel_2". An empty wanted name starts from "card".
std::string uniqueIconName(Db3Database& db, const std::string& wanted) {
    std::string name = wanted.empty() ? std::string("card") : wanted;
    for (int n = 2;; ++n) {
        auto& q = db.connection().cached(kCountIconName);
        q.bindText(":icon_name", name);
        const long long count = q.step() ? q.int64(0) : 0;
        // The cached statement must be reset before the next loop binds it again.
        q.reset();
        if (count == 0)
            return name;
        name = (wanted.empty() ? std::string("card") : wanted) + "_" + std::to_string(n);
    }
}

} // namespace

// Parses a map file into (package category name, Category_ID) pairs in file order. Blank lines and
// lines starting with '#' are skipped, and a file over kListLimit is refused by readFileBytes.
std::vector<std::pair<std::string, int>> readCategoryMap(const std::string& path) {
    std::vector<std::pair<std::string, int>> out;
    int number = 0;
    for (const auto& line : splitLines(readFileBytes(path, kListLimit))) {
        ++number;
        std::string t = trimBlanks(line);
        // A UTF-8 byte order mark is stripped, and only from the first line, where an editor puts
        // it.
        if (number == 1 && t.rfind("\xEF\xBB\xBF", 0) == 0)
            t = trimBlanks(std::string_view(t).substr(3));
        if (t.empty() || t[0] == '#')
            continue;
        // The last '=' splits the line, so a name may itself hold '=': "A=B = 12" gives the name
        // "A=B" and the id 12.
        const size_t eq = t.rfind('=');
        int id = 0;
        const std::string idText = eq == std::string::npos ? std::string() : trimBlanks(std::string_view(t).substr(eq + 1));
        auto [p, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
        // A missing '=', a non-number, trailing text or an id of zero or less stops the whole
        // read. For example, "Fuel = 12x" fails because p stops before the 'x'.
        if (eq == std::string::npos || ec != std::errc() || p != idText.data() + idText.size() || id <= 0)
            throw Error(fmt(tr("%s line %d: expected \"category name = Category_ID\": %s"), quoteShort(path, 160), number,
                            quoteShort(t)));
        out.emplace_back(trimBlanks(std::string_view(t).substr(0, eq)), id);
    }
    return out;
}

PackageImportResult importPackage(Db3Database& db, const Settings& settings, const std::string& root,
                                  const std::vector<std::pair<std::string, int>>& categoryMap) {
    std::vector<CardProblem> problems;
    // Reads the categories with their icon bytes (headerOnly false, withIcons true), since new
    // categories need the icons.
    auto packages = findPackages(root, problems, false, true);
    // The MIB2 TSD package carries the alert radius and scale level; a card with only the
    // MIB2 High package is read from that.
    const CardPackage* tsd = nullptr;
    const CardPackage* high = nullptr;
    // Only the first package of each unit is used.
    for (const auto& p : packages) {
        if (p.unit == "mib2_tsd" && !tsd)
            tsd = &p;
        if (p.unit == "mib2_high" && !high)
            high = &p;
    }
    const CardPackage* pkg = tsd ? tsd : high;
    // Without either package, an RNS 510 copy gets its own message, because it is merged a
    // different way.
    if (!pkg) {
        for (const auto& p : packages)
            if (p.unit == "rns510")
                throw Error(fmt(tr("'%s' is an RNS 510 copy, a database already; merge its categories instead."),
                                quoteShort(p.database, 160)));
        throw Error(fmt(tr("'%s' holds no MIB2 personal-POI package (no metainfo2.txt)."), quoteShort(root, 160)));
    }
    // What cannot be read is no package: the import refuses rather than bring half of it.
    for (const auto& p : problems)
        if (p.file.rfind(pkg->folder, 0) == 0 || p.file == pkg->metainfo)
            throw Error(messageLine(p.file + ": " + p.problem, 400));
    if (pkg->database.empty())
        throw Error(fmt(tr("'%s' holds no POI database."), quoteShort(pkg->folder, 160)));

    PackageImportResult result;
    result.unit = pkg->unit;
    // Keyed by the package category id, which is later matched against each CardCategory's id.
    std::map<long long, PoiList> pois; // package category -> its POIs, in package order
    {
        // The block scope closes the card database before the target database is written.
        ReadOnlyDb pdb(pkg->database);
        if (pkg == tsd) {
            // Address columns the table lacks are selected as the literal '', so the query always
            // yields seven columns at fixed indexes.
            const auto cols = pdb.columns("pPoiAddressTable");
            auto col = [&](const char* c) {
                for (const auto& x : cols)
                    if (equalsNoCase(x, c))
                        return std::string(c);
                return std::string("''");
            };
            pdb.query("select catId, mortonCode, name, " + col("city") + ", " + col("street") + ", " +
                          col("streetnumber") + ", " + col("telephone") + " from pPoiAddressTable order by rowid",
                      [&](sqlite3_stmt* st) {
                          TPOIStruct p;
                          // Column 1 is the packed TSD position code, decoded by tsdPosition.
                          const LatLon at = tsdPosition(sqlite3_column_int64(st, 1));
                          p.Lat = degrees(at.lat);
                          p.Lon = degrees(at.lon);
                          p.POIName = columnText(st, 2);
                          p.FCity = columnText(st, 3);
                          p.FStreet = columnText(st, 4);
                          p.FHouseNo = columnText(st, 5);
                          p.FPhone = columnText(st, 6);
                          pois[sqlite3_column_int64(st, 0)].push_back(std::move(p));
                      });
        } else {
            // The High layout keeps names, coordinates and address data in three tables that share
            // a rowid. Ordering by rowid keeps the package order.
            pdb.query("select d.type, c.latmin, c.lonmin, n.name, d.city, d.street, d.housenr, d.phone from poiname n "
                      "join poicoord c on c.rowid=n.rowid join poidata d on d.rowid=n.rowid order by n.rowid",
                      [&](sqlite3_stmt* st) {
                          TPOIStruct p;
                          p.Lat = degrees(sqlite3_column_double(st, 1));
                          p.Lon = degrees(sqlite3_column_double(st, 2));
                          p.POIName = columnText(st, 3);
                          p.FCity = columnText(st, 4);
                          p.FStreet = columnText(st, 5);
                          p.FHouseNo = columnText(st, 6);
                          p.FPhone = columnText(st, 7);
                          pois[sqlite3_column_int64(st, 0)].push_back(std::move(p));
                      });
        }
    }

    // The names of every language come from MIB2 High's description files; the MIB2 TSD
    // database holds one. Both list the categories in the same order.
    std::vector<CardCategory> categories = pkg->categories;
    // The High names are appended only when both packages list the same number of categories,
    // pairing them by index. The TSD names stay first, so front() below still gives the TSD name.
    if (pkg == tsd && high && high->categories.size() == categories.size())
        for (size_t i = 0; i < categories.size(); ++i)
            for (const auto& n : high->categories[i].names)
                categories[i].names.push_back(n);

    Db3Pois dbPois(db, settings);
    auto& conn = db.connection();
    sqlite::Transaction tx(conn);
    for (const auto& c : categories) {
        // The first language's name both matches the map and names a new category; it is empty
        // when the category has no names.
        std::string name = c.names.empty() ? std::string() : c.names.front().second;
        int categoryId = 0;
        int partitionId = 0;
        bool existing = false;
        // No break: if a name appears twice in the map, the last entry wins.
        for (const auto& [mapped, id] : categoryMap)
            if (mapped == name)
                categoryId = id;
        // A mapped id must name an existing category, which is checked through its icon. It keeps
        // its partition if it has one.
        if (categoryId != 0) {
            const auto part = dbPois.categoryPartition(categoryId);
            if (!dbPois.categoryIcon(categoryId))
                throw Error(fmt(tr("Category %d not found!"), categoryId));
            existing = true;
            if (part)
                partitionId = part->partitionId;
        }
        // An unmapped category is created, and this requires the package to carry its icon.
        if (categoryId == 0) {
            if (c.iconBytes.empty())
                throw Error(fmt(tr("Category %s of the package has no icon."), quoteShort(name)));
            icon39Pixels(c.iconBytes, c.icon); // a readable PNG, or refused naming it
            // The icon's file stem becomes the icon name: "icons/fuel.png" gives "fuel".
            std::string stem = c.icon.substr(c.icon.find_last_of('/') + 1);
            stem = stem.substr(0, stem.find('.'));
            const int blobId = db.DB3AddIconData(uniqueIconName(db, stem), c.iconBytes);
            int imageId = blobId;
            // The category refers to an Image_ID. If the blob has no relation row, the blob id
            // itself is used.
            auto& q = conn.cached("select Image_ID from Image_ImageBlob_Relation where ImageBlob_ID=:b");
            q.bindInt(":b", blobId);
            if (q.step())
                imageId = q.int32(0);
            q.reset();
            if (!db.acceptCategoryName(name))
                throw Error(fmt(tr("Category %s of the package has a name with a line break."), quoteShort(name)));
            categoryId = db.editCategory(std::nullopt, std::nullopt, name, imageId);
        }
        // A new category, or an existing one without a partition, gets a partition linked to it.
        // The map zoom is scaleLevel times 100 (5000 gives 500000) or 400000 when absent. The
        // activation radius is set only for warning categories, with 500 used when it is missing
        // or not positive.
        if (partitionId == 0) {
            const std::optional<int> icon = dbPois.categoryIcon(categoryId);
            auto& ins = conn.cached(kInsertPartition);
            ins.bindInt(":iid", icon.value_or(1));
            ins.bindInt(":mapz", c.scaleLevel ? *c.scaleLevel * 100 : 400000);
            ins.bindInt(":mapp", 3);
            if (c.warning)
                ins.bindInt(":ad", c.activationRadius && *c.activationRadius > 0 ? *c.activationRadius : 500);
            else
                ins.bindNull(":ad");
            ins.exec();
            partitionId = static_cast<int>(conn.lastInsertRowId());
            conn.cached(kInsertPartitionLink).bindInt(":pid", partitionId).bindInt(":cid", categoryId).exec();
        }
        // Categories without POIs are still created and counted.
        const auto it = pois.find(c.id);
        if (it != pois.end()) {
            // Into a category of the database, duplicates follow the duplicate range; a
            // new category takes the package as the unit showed it.
            const InsertCounts n = dbPois.db3InsertPois(partitionId, it->second, existing, nullptr, false);
            result.pois += n.inserted;
            result.replaced += n.replaced;
            result.skipped += n.skipped;
        }
        ++result.categories;
    }
    // The counts are updated inside the transaction, then committed. DB3Load runs only after the
    // commit.
    db.DB3UpdateDatabaseCounts(true, true);
    tx.commit();
    db.DB3Load();
    return result;
}

} // namespace ardelon

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ardelon {

// mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
CardMergeCopy::CardMergeCopy(Db3Database& db, const Settings& settings, const std::string& db3File,
                             const std::string& card) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ardelon-merge-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw Error(fmt(tr("Cannot create folder '%s': %s"), pattern, std::string(std::strerror(errno))));
    m_folder = pattern;
    // A constructor that throws never runs the destructor, so the temporary folder must be removed
    // here before the exception is rethrown.
    try {
        fill(db, settings, db3File, card);
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
        throw;
    }
}

void CardMergeCopy::fill(Db3Database& db, const Settings& settings, const std::string& db3File,
                         const std::string& card) {
    // The copy keeps the original file name inside the fresh temporary folder, so copy_file meets
    // no existing file there.
    const std::string copy = m_folder + "/" + std::filesystem::path(db3File).filename().string();
    std::error_code ec;
    std::filesystem::copy_file(db3File, copy, ec);
    if (ec)
        throw Error(fmt(tr("Cannot copy '%s' to '%s': %s"), quoteShort(db3File, 160), copy, ec.message()));
    // The database is switched to the copy, so the import never touches db3File itself.
    db.open(copy);
    m_result = importPackage(db, settings, card);
}

// Removal errors are ignored because a destructor must not throw.
CardMergeCopy::~CardMergeCopy() {
    std::error_code ec;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ec);
}

} // namespace ardelon
