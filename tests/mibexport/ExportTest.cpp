/*
 * Exports the ExportEnv fixture into a card folder and checks the result, largely byte by byte.
 * The layouts tested are the combined MIB2HIGH/MIB2TSD/MIB2DE one and the High-only one. The tests
 * cover the confirm step before foreign files are deleted, verifyPackage finding a changed byte,
 * error messages and when "incomplete package" is reported, names taken from the string table
 * under schema 1.05, icon naming past 999, and RNS 510 copies. Rows reads exported SQLite tables
 * as strings with "NULL" for SQL null; hashedNames and metaValue read hashes.txt and metainfo2.txt
 * through the package parsers.
 */
#include "ExportSupport.h"
#include "mibexport/Digest.h"
#include "mibexport/PackageLayout.h"
#include "mibexport/PackageVerify.h"
#include "mibexport/PackageXml.h"
#include "mibexport/SdTransfer.h"
#include "settings/SettingsKeys.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Package folders relative to the card root, in the combined layout.
const std::string kHigh = "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/";
const std::string kTsd = "PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default/";

// Opens its own connection on an exported database file, so the tables can be read back after the
// export.
struct Rows {
    sqlite::Database db;
    explicit Rows(const std::string& path) { db.open(path); }
    std::vector<std::vector<std::string>> all(const std::string& sql) {
        std::vector<std::vector<std::string>> out;
        sqlite::Statement q(db, sql);
        while (q.step()) {
            std::vector<std::string> row;
            for (int i = 0; i < q.columnCount(); ++i)
                row.push_back(q.isNull(i) ? "NULL" : q.text(i));
            out.push_back(row);
        }
        return out;
    }
};

// The names come back in the order the entries appear in the file.
std::vector<std::string> hashedNames(const std::string& hashes) {
    std::vector<std::string> names;
    for (const auto& e : parseHashesTxt(hashes).entries)
        names.push_back(e.fileName);
    return names;
}

// The sentinel strings make a missing section or key show up in the failed expectation; std::stoll
// throws on them.
std::string metaValue(const std::string& bytes, const std::string& section, const std::string& key) {
    for (const auto& s : parseMetainfo(bytes).sections)
        if (s.name == section)
            return s.value(key).value_or("<none>");
    return "<no section>";
}

} // namespace

TEST(Export, FullLayoutFileByFile) {
    ExportEnv env;
    ASSERT_TRUE(env.exportTo(false));
    // Four POIs, each counted once in each of the two passes, give 8.
    EXPECT_EQ(env.progress.maximum, 8); // both passes, one step per POI
    EXPECT_EQ(env.progress.position, 8);

    // One resource per exported category, with ids from 1.
    EXPECT_EQ(env.file(kHigh + "bitmaps.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<bitmaps count=\"2\">\n"
              "    <resource id=\"1\" name=\"bitmaps/000_image.png,0,0,39,39,-19,-39\"/>\n"
              "    <resource id=\"2\" name=\"bitmaps/001_image.png,0,0,39,39,-19,-39\"/>\n"
              "</bitmaps>\n");
    // Category q gets name q, id 1000+q and bitmapIndex q+1. warnable follows the alert: true for
    // the 500 m category, false for the one with a NULL alert.
    const std::string pc = env.file(kHigh + "categories.pc");
    EXPECT_NE(pc.find("        <category bitmapIndex=\"1\" warnable=\"true\" name=\"0\" id=\"1000\">\n"
                      "            <bitmap res_id=\"1\">bitmaps/000_image.png,0,0,39,39,-19,-39</bitmap>\n"),
              std::string::npos);
    EXPECT_NE(pc.find("<category bitmapIndex=\"2\" warnable=\"false\" name=\"1\" id=\"1001\">"), std::string::npos);
    EXPECT_NE(pc.find("        <category index=\"10\" id=\"1001\">\n            <type id=\"1\"/>\n"),
              std::string::npos);

    // All three files are well-formed, and the odd name comes back as stored.
    for (const char* name : {"bitmaps.xml", "categories.pc", "strings_de-DE.xml"}) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(env.file(kHigh + name).c_str())) << name;
    }
    pugi::xml_document strings;
    ASSERT_TRUE(strings.load_string(env.file(kHigh + "strings_de-DE.xml").c_str()));
    // One text per exported category; the odd name with &, quotes and < parses back unchanged.
    auto texts = strings.select_nodes("/strings/string/lang/text");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0].node().child_value(), "Favourites");
    EXPECT_STREQ(texts[1].node().child_value(), ExportEnv::kOddName);

    // Icons: 39 x 39 in both packages, the same bytes.
    EXPECT_EQ(env.file(kHigh + "bitmaps/001_image.png"), env.file(kTsd + "icon/001_image.png"));
    // The icon decodes as a 39-pixel-wide image.
    EXPECT_EQ(decodePng(env.file(kHigh + "bitmaps/000_image.png"), "icon").image.width, 39);

    // MIB2 High database: names, the decoded degrees (twice), the category index.
    Rows high(env.card + kHigh + "poidata.db");
    // Names appear in insertion order, and the Munich name keeps its UTF-8, quote and ampersand.
    EXPECT_EQ(high.all("select name from poiname"),
              (std::vector<std::vector<std::string>>{{"Zero"}, {"Sydney"}, {ExportEnv::kMunich}, {"New York"}}));
    // The expected degrees are a round trip through the coordinate encoding, because the database
    // stores encoded values, not the input.
    const LatLon sydney = decodeCoordinate(encodeCoordinate(-33.8688, 151.2093));
    // rowid 2 is Sydney, the second POI inserted.
    auto coords = high.all("select latmin,lonmin,latmax,lonmax,typeof(latmin) from poicoord where rowid=2");
    ASSERT_EQ(coords.size(), 1u);
    EXPECT_DOUBLE_EQ(std::stod(coords[0][0]), sydney.lat);
    EXPECT_DOUBLE_EQ(std::stod(coords[0][1]), sydney.lon);
    // A point stores the same value as minimum and maximum in both axes.
    EXPECT_EQ(coords[0][2], coords[0][0]);
    EXPECT_EQ(coords[0][3], coords[0][1]);
    // The coordinates are stored as REAL, not as text.
    EXPECT_EQ(coords[0][4], "real");
    // Every row shares type 0, ccode 0 and an empty zipcode.
    EXPECT_EQ(high.all("select distinct type, ccode, zipcode from poidata"),
              (std::vector<std::vector<std::string>>{{"0", "0", ""}}));

    // MIB2 TSD database.
    Rows tsd(env.card + kTsd + "poidata.db3");
    // TSD category ids are 2000 plus the category id. warning follows the alert, and radius and
    // scale stay NULL because storing category properties is off.
    EXPECT_EQ(tsd.all("select catId,categoryDefaultName,warning,activationRadius,catScaleLevel from pPoiCategoryTable"),
              (std::vector<std::vector<std::string>>{{"2001", "Favourites", "1", "NULL", "NULL"},
                                                     {"2002", ExportEnv::kOddName, "0", "NULL", "NULL"}}));
    // Each category lists the same icon file for icon sets 1 and 2.
    EXPECT_EQ(tsd.all("select catId,iconSet,iconName from pPoiIconTable"),
              (std::vector<std::vector<std::string>>{{"2001", "1", "000_image.png"},
                                                     {"2001", "2", "000_image.png"},
                                                     {"2002", "1", "001_image.png"},
                                                     {"2002", "2", "001_image.png"}}));
    // pPoiId 3 (Munich) joins across the system, full-text and address tables on one id.
    EXPECT_EQ(tsd.all("select s.pPoiId, s.catId, f.name, a.name from pPoiSystemTable s join pPoiFtsTable f on "
                      "f.pPoiId=s.pPoiId join pPoiAddressTable a on a.rowid=s.pPoiId where s.pPoiId=3"),
              (std::vector<std::vector<std::string>>{{"3", "2001", ExportEnv::kMunich, ExportEnv::kMunich}}));
    auto morton = tsd.all("select mortonCode from pPoiAddressTable order by rowid");
    ASSERT_EQ(morton.size(), 4u);
    EXPECT_EQ(morton[0][0], "0");                   // 0/0
    EXPECT_EQ(morton[1][0], "4354955123332466614"); // the worked example: bit 63 clear
    // The code stays positive even though New York's longitude is negative.
    const long long ny = std::stoll(morton[3][0]);
    uint32_t a = 0, b = 0;
    splitCoordinate(ny, a, b);
    EXPECT_GT(ny, 0);
    EXPECT_GT(b, 0x80000000u); // a negative longitude: its two's complement in the even bits

    // hashes.txt lists the package's files in the order they were written.
    EXPECT_EQ(hashedNames(env.file(kHigh + "hashes.txt")),
              (std::vector<std::string>{"bitmaps/000_image.png", "bitmaps/001_image.png", "poidata.db", "bitmaps.xml",
                                        "categories.pc", "strings_de-DE.xml", "versions.xml", "lang_map.xml"}));
    // The TSD package lists only its icons and database.
    EXPECT_EQ(hashedNames(env.file(kTsd + "hashes.txt")),
              (std::vector<std::string>{"icon/000_image.png", "icon/001_image.png", "poidata.db3"}));

    // Update.txt dated in both packages.
    EXPECT_EQ(env.file("PersonalPOI/MIB2HIGH/PersonalPOI/InfoFile/0/default/Update.txt"),
              env.file("PersonalPOI/MIB2TSD/personalpoi/InfoFile/1/default/Update.txt"));
    // The date comes from the request that ExportEnv builds.
    EXPECT_NE(env.file("PersonalPOI/MIB2TSD/personalpoi/InfoFile/1/default/Update.txt").find("2026-12-15\r\n"),
              std::string::npos);

    // The MIB2DE size counts hashes.txt, the MIB2HIGH size does not.
    const long long de = std::stoll(metaValue(env.file("PersonalPOI/MIB2DE/metainfo2.txt"),
                                              package::kHighDirSection, "FileSize"));
    const long long hi = std::stoll(metaValue(env.file("PersonalPOI/MIB2HIGH/metainfo2.txt"),
                                              package::kHighDirSection, "FileSize"));
    // The difference between the two sizes is exactly the size of the High hashes.txt.
    EXPECT_EQ(de - hi, static_cast<long long>(fs::file_size(env.card + kHigh + "hashes.txt")));
    // The TSD CheckSum is the digest of the first segment of its hashes.txt.
    EXPECT_EQ(metaValue(env.file("PersonalPOI/MIB2TSD/metainfo2.txt"), package::kTsdDirSection, "CheckSum"),
              firstDigest(env.card + kTsd + "hashes.txt"));

    const PackageCheck check = verifyPackage(env.card);
    EXPECT_TRUE(check.ok());
    // Reports every mismatch, not just the count.
    for (const auto& m : check.mismatches)
        ADD_FAILURE() << m.file << ": " << m.problem;

    // A second export to the same card gives the same files.
    const auto first = env.snapshot();
    ASSERT_TRUE(env.exportTo(false));
    // The snapshot holds every regular file with its bytes, so any difference on re-export shows.
    EXPECT_EQ(env.snapshot(), first);
}

// Turns storage on through the CatStore setting read by SdTransfer, not through the request flag.
TEST(Export, CategoryPropertiesWhenTheSettingIsOn) {
    ExportEnv env;
    env.settings.writeBool(keys::CatStore, true);
    SdTransfer transfer(env.db, env.paths, env.settings, env.prompter);
    ASSERT_TRUE(transfer.exportPackage(env.card, false, env.progress));
    EXPECT_EQ(env.messages("information"),
              std::vector<std::string>{"Successfully exported to disk '" + env.card +
                                       "'.\r\nRemove SD card and take it to the car with Discover navi system...:-)"});
    Rows tsd(env.card + kTsd + "poidata.db3");
    // The zoom values end up divided by 100, with 400000 giving 4000 and 4000 giving 40; the NULL
    // alert stays NULL.
    EXPECT_EQ(tsd.all("select activationRadius,catScaleLevel from pPoiCategoryTable"),
              (std::vector<std::vector<std::string>>{{"500", "4000"}, {"NULL", "40"}}));
}

TEST(Export, Mib2HighLayoutAsksBeforeDeletingForeignFiles) {
    ExportEnv env;
    const std::string foreign = env.card + "PersonalPOI/PersonalPOI_my.db3";
    fs::create_directories(env.card + "PersonalPOI");
    writeFileBytes(foreign, "an RNS 510 copy");

    // Refusing the confirm aborts the export with the foreign file named and untouched; the card
    // holds only that one file.
    env.prompter.answerNo();
    EXPECT_FALSE(env.exportTo(true));
    ASSERT_EQ(env.messages("confirm").size(), 1u);
    EXPECT_NE(env.messages("confirm")[0].find("PersonalPOI_my.db3"), std::string::npos);
    EXPECT_EQ(env.snapshot().size(), 1u); // nothing written

    // After confirming, the foreign file and the combined-layout folders are gone. The High-only
    // layout puts metainfo2.txt at the card root and Package and InfoFile directly under
    // PersonalPOI.
    env.prompter.answerYes();
    ASSERT_TRUE(env.exportTo(true));
    EXPECT_FALSE(fs::exists(foreign));
    EXPECT_FALSE(env.exists("PersonalPOI/MIB2TSD"));
    EXPECT_FALSE(env.exists("PersonalPOI/MIB2DE"));
    EXPECT_FALSE(env.exists("PersonalPOI.full"));
    EXPECT_TRUE(env.exists("metainfo2.txt"));
    EXPECT_TRUE(env.exists("PersonalPOI/Package/0/default/poidata.db"));
    EXPECT_TRUE(env.exists("PersonalPOI/Package/0/default/bitmaps/001_image.png"));
    EXPECT_TRUE(env.exists("PersonalPOI/InfoFile/0/default/Update.txt"));
    EXPECT_TRUE(verifyPackage(env.card).ok());

    // Again onto the MIB2 High card: only our own files are there, so nobody is asked.
    ASSERT_TRUE(env.exportTo(true));
    // The count stays at 2, one from each earlier attempt: this run asked nothing.
    EXPECT_EQ(env.messages("confirm").size(), 2u);
    EXPECT_TRUE(verifyPackage(env.card).ok());
}

TEST(Export, VerifyNamesTheIconWhoseByteChanged) {
    ExportEnv env;
    ASSERT_TRUE(env.exportTo(false));
    const std::string icon = env.card + kTsd + "icon/001_image.png";
    std::string bytes = readFileBytes(icon);
    // Flips the lowest bit of the middle byte; verification must report exactly that file by its
    // full path.
    bytes[bytes.size() / 2] ^= 0x01;
    writeFileBytes(icon, bytes);
    const PackageCheck check = verifyPackage(env.card);
    ASSERT_EQ(check.mismatches.size(), 1u);
    EXPECT_EQ(check.mismatches[0].file, icon);
}

TEST(Export, FailuresAreReportedWithTheFile) {
    {
        ExportEnv env;
        // With the template folder removed, the export throws the install message and writes
        // nothing to the card.
        fs::remove_all(env.paths.programDir + "discover");
        try {
            env.exportTo(false);
            FAIL();
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Wrong application install!?\r\nMissing folder '" + env.paths.programDir + "discover'.");
        }
        EXPECT_TRUE(env.snapshot().empty());
    }
}

// "Incomplete package" is said exactly when a file of the package was changed: not when
// the failure came before the first write, nor when nothing could be written.
TEST(Export, IncompletePackageOnlyWhenTheCardChanged) {
    struct Case {
        const char* name;
        bool exportedBefore;
        // Runs after the optional first export and before the export that is expected to fail.
        std::function<void(ExportEnv&)> spoil;
        const char* named; // part of the message
        bool incomplete;
    };
    const Case cases[] = {
        {"undecodable icon, empty card", false,
         [](ExportEnv& env) {
             // Replaces icon blob 2 with four bytes that cannot be decoded; the message must name
             // 001_image.png.
             env.execOn(env.db.fileName(),
                        "update ImageBlob_BaseAttributes set ImageData=x'00010203' where ImageBlob_ID=2");
         },
         "001_image.png", false},
        {"undecodable icon, card with a package", true,
         [](ExportEnv& env) {
             env.execOn(env.db.fileName(),
                        "update ImageBlob_BaseAttributes set ImageData=x'00010203' where ImageBlob_ID=2");
         },
         "001_image.png", false},
        {"nothing can be written", false,
         [](ExportEnv& env) { writeFileBytes(env.card + "PersonalPOI", "a file where the folder goes"); },
         "PersonalPOI", false},
        {"a folder where an icon goes", false,
         [](ExportEnv& env) { fs::create_directories(env.card + kHigh + "bitmaps/001_image.png/x"); },
         "001_image.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportEnv env;
        if (c.exportedBefore) {
            ASSERT_TRUE(env.exportTo(false));
        }
        c.spoil(env);
        // Taken so that a failure which must not touch the card can be checked byte for byte.
        const auto before = env.snapshot();
        try {
            env.exportTo(false);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.named), std::string::npos) << m;
            // "incomplete package" must appear only in the folder case, where the export has
            // already written files before it fails on the blocked icon path.
            EXPECT_EQ(m.find("incomplete package") != std::string::npos, c.incomplete) << m;
        }
        // When the failure comes before any write, the card is left exactly as it was.
        if (!c.incomplete) {
            EXPECT_TRUE(env.snapshot() == before) << "the card changed";
        }
        // A package from the earlier export must still verify after the failed attempt.
        if (c.exportedBefore) {
            EXPECT_TRUE(verifyPackage(env.card).ok());
        }
    }
}

TEST(Export, PoiSchema105TakesNamesFromTheStringTable) {
    ExportEnv env;
    // Marks the database as schema 1.05 and empties the Name column, so names can only come from
    // the string table.
    env.db.connection().exec("update DatabaseAttribute set Value='1.05' where Name='poi'; "
                             "update Poi_BaseAttributes set Name=NULL");
    env.db.close();
    env.db.open(env.dir.file("test.db3"));
    // The database reports version 1.05 after it is reopened.
    ASSERT_TRUE(env.db.isPoiVersion105());
    ASSERT_TRUE(env.exportTo(false));
    Rows high(env.card + kHigh + "poidata.db");
    // Munich (rowid 3) still gets its full name.
    EXPECT_EQ(high.all("select name from poiname where rowid=3"),
              (std::vector<std::vector<std::string>>{{ExportEnv::kMunich}}));
}

TEST(Export, ThousandthCategoryNaming) {
    // Numbers are zero-padded to three digits; wider numbers are kept whole.
    EXPECT_EQ(package::iconFileName(7), "007_image.png");
    EXPECT_EQ(package::iconFileName(1000), "1000_image.png");
    // Category 1000 follows the same rules: name 1000, id 2000, bitmapIndex 1001.
    const std::vector<PackageCategory> cats = {{1000, "x", false}};
    EXPECT_NE(categoriesPc(cats).find("<category bitmapIndex=\"1001\" warnable=\"false\" name=\"1000\" id=\"2000\">"),
              std::string::npos);
    EXPECT_NE(bitmapsXml(cats).find("bitmaps/1000_image.png"), std::string::npos);
}

TEST(Rns510, CopyNameAndNeverOverwrite) {
    // The two 12-character names get the prefix and the 17-character one does not. Length is
    // counted in characters: the UTF-8 name is 13 bytes.
    EXPECT_EQ(rns510CopyName("Campings.db3"), "PersonalPOI_Campings.db3"); // 12 characters
    EXPECT_EQ(rns510CopyName("Restaurants21.db3"), "Restaurants21.db3");
    EXPECT_EQ(rns510CopyName("Caf\xC3\xA9s123.db3"), "PersonalPOI_Caf\xC3\xA9s123.db3"); // 12 characters, 13 bytes
    // Repeated trailing slashes collapse to one.
    EXPECT_EQ(diskRoot("/media/card//"), "/media/card/");

    ExportEnv env;
    SdTransfer transfer(env.db, env.paths, env.settings, env.prompter);
    // Refusing the confirm creates nothing, not even the folder.
    env.prompter.answerNo();
    EXPECT_FALSE(transfer.copyForRns510(env.card));
    EXPECT_FALSE(env.exists("PersonalPOI"));

    env.prompter.answerYes();
    ASSERT_TRUE(transfer.copyForRns510(env.card));
    // The database file test.db3 gets the prefixed name, and its bytes are copied unchanged.
    const std::string copy = env.card + "PersonalPOI/PersonalPOI_test.db3";
    EXPECT_EQ(readFileBytes(copy), readFileBytes(env.db.fileName()));
    // The source database stays open after the copy.
    EXPECT_TRUE(env.db.isOpen());
    EXPECT_EQ(env.messages("information").back(),
              "Successfully copied as '" + copy + "'.\r\nRemove SD card and take it to the car...:-)");

    // An existing copy is never replaced: the call fails with the error message and the old bytes
    // stay.
    writeFileBytes(copy, "older copy");
    env.prompter.answerYes();
    EXPECT_FALSE(transfer.copyForRns510(env.card));
    EXPECT_EQ(env.messages("error").back(),
              "File '" + copy + "' already exists. Remove the file then repeat action!");
    EXPECT_EQ(readFileBytes(copy), "older copy");
    EXPECT_TRUE(env.db.isOpen());
}

// A full card must say so: the copy keeps the system's own reason for a failed write.
TEST(Rns510, FailedCopyNamesTheRealCause) {
    ExportEnv env;
    // Writes to /dev/full fail with ENOSPC, which stands in for a full card.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    try {
        // The third argument is the name used in the message; the bytes go to the descriptor.
        copyFileData(env.db.fileName(), full, "/media/card/PersonalPOI/PersonalPOI_test.db3");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        const std::string m = e.what();
        // The message carries the system's own text for ENOSPC and the destination file name.
        EXPECT_NE(m.find(std::strerror(ENOSPC)), std::string::npos) << m;
        EXPECT_NE(m.find("PersonalPOI_test.db3"), std::string::npos) << m;
    }
    ::close(full);
}
