// Build-time tool: builds the personal-POI package template "discover" from the sources
// in data/discover.
//
//   ardelon-mkdiscover SOURCE_DIR OUTPUT_DIR
//
// The package databases are created from their SQL scripts; the plain-text lists
// (metainfo2.txt, Update.txt) are written with CR LF after every line and no byte-order
// mark, as the units read them; the description files get their empty forms. The tree
// is assembled in a temporary folder and then put in place of the old one, so a failed
// build never leaves half a template.

#include "common/Error.h"
#include "common/TextFile.h"
#include "db3/Sqlite.h"
#include "mibexport/PackageLayout.h"
#include "mibexport/PackageXml.h"

#include <filesystem>
#include <iostream>
#include <string>

using namespace ardelon;
namespace fs = std::filesystem;
namespace pk = ardelon::package;

namespace {

void put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    writeFileBytes(file.string(), bytes);
}

void crlfList(const fs::path& source, const fs::path& target) {
    fs::create_directories(target.parent_path());
    saveLinesCrLf(target.string(), splitLines(readFileBytes(source.string())), TextCodec(TextEncoding::Ascii));
}

void database(const fs::path& sql, const fs::path& target) {
    fs::create_directories(target.parent_path());
    sqlite::Database db;
    db.create(target.string());
    db.exec(readFileBytes(sql.string()));
    db.close();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: ardelon-mkdiscover SOURCE_DIR OUTPUT_DIR\n";
        return 2;
    }
    const fs::path src = argv[1];
    const fs::path out = argv[2];
    const fs::path tmp = out.string() + ".tmp~";
    try {
        fs::remove_all(tmp);
        const fs::path base = tmp / pk::kBase;
        const fs::path high = base / pk::kHighPackage;
        database(src / "mib2high-poidata.sql", base / pk::kHighDb);
        fs::create_directories(base / pk::kHighBitmaps);
        put(high / pk::kBitmapsXml, bitmapsXml({}));
        put(high / pk::kCategoriesPc, categoriesPc({}));
        put(high / pk::kStringsXml, stringsXml({}));
        put(high / pk::kVersionsXml, readFileBytes((src / "versions.xml").string()));
        put(high / pk::kLangMapXml, readFileBytes((src / "lang_map.xml").string()));
        crlfList(src / "Update.txt", base / pk::kHighUpdate);
        crlfList(src / "Update.txt", base / pk::kTsdUpdate);
        crlfList(src / "metainfo2-MIB2HIGH.txt", base / pk::kHighMeta);
        crlfList(src / "metainfo2-MIB2DE.txt", base / pk::kDeMeta);
        crlfList(src / "metainfo2-MIB2TSD.txt", base / pk::kTsdMeta);
        database(src / "mib2tsd-poidata.sql", base / pk::kTsdDb);
        fs::create_directories(base / pk::kTsdIcons);

        fs::remove_all(out);
        fs::rename(tmp, out);
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove_all(tmp, ec);
        std::cerr << "ardelon-mkdiscover: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
