#include "CliRunner.h"
#include "ExportSupport.h"

#include "cards/Card.h"
#include "common/TextFile.h"
#include "db3/Sqlite.h"
#include "mibexport/PackageVerify.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ardelon;

namespace {

const std::string kHigh = "PersonalPOI/MIB2HIGH/PersonalPOI/Package/0/default/";
const std::string kTsd = "PersonalPOI/MIB2TSD/personalpoi/ppoidb/1/default/";
const std::string kTsdMeta = "PersonalPOI/MIB2TSD/metainfo2.txt";
const std::string kHighMeta = "PersonalPOI/MIB2HIGH/metainfo2.txt";

bool anyProblem(const CardReport& r, const std::string& text) {
    for (const auto& p : r.problems)
        if ((p.file + ": " + p.problem).find(text) != std::string::npos)
            return true;
    return false;
}

std::string lf(std::string s) {
    std::string out;
    for (char c : s)
        if (c != '\r')
            out += c;
    return out;
}

// The card's package turned into another program's: its own vendor, a MIB2 TSD database
// with extra columns and categories of its own numbering, English and French names.
void makeForeign(ExportEnv& env) {
    const std::string card = env.card;
    for (const std::string& meta : {kTsdMeta, kHighMeta, std::string("PersonalPOI/MIB2DE/metainfo2.txt")}) {
        std::string text = env.file(meta);
        const size_t at = text.find("Ardelon");
        text.replace(at, 7, "OtherTool");
        writeFileBytes(card + meta, text);
    }
    const std::string db = card + kTsd + "poidata.db3";
    fs::remove(db);
    sqlite::Database pkg;
    pkg.create(db);
    pkg.exec("create table pPoiCategoryTable (catId INTEGER PRIMARY KEY, categoryDefaultName TEXT, warning INTEGER, "
             "activationRadius INTEGER, catScaleLevel INTEGER, brand TEXT, colour INTEGER);"
             "create table pPoiIconTable (catId INTEGER, iconSet INTEGER, iconName TEXT, iconImage BLOB, extra TEXT);"
             "create table pPoiSystemTable (pPoiId INTEGER PRIMARY KEY, catId INTEGER);"
             "create table pPoiFtsTable (pPoiId INTEGER, name TEXT);"
             "create table pPoiAddressTable (pPoiId INTEGER PRIMARY KEY, catId INTEGER, mortonCode INTEGER, name TEXT, "
             "zipcode TEXT, city TEXT, street TEXT, streetnumber TEXT, telephone TEXT, email TEXT);"
             "create table somethingElse (x);"
             "insert into pPoiCategoryTable values (7001, 'Speed cameras', 1, 300, 5, 'b', 3);"
             "insert into pPoiCategoryTable values (7002, 'Stations', 0, null, null, 'c', 4);"
             "insert into pPoiIconTable values (7001, 1, '000_image.png', null, 'x');"
             "insert into pPoiIconTable values (7002, 1, '001_image.png', null, 'y');");
    auto& ins = pkg.cached("insert into pPoiAddressTable (catId,mortonCode,name,city,street,streetnumber,telephone) "
                           "values (:c,:m,:n,'Town','Road','12','+49 1')");
    const std::pair<double, double> at[] = {{52.5, 13.4}, {-33.9, 151.2}, {40.7, -74.0}};
    int n = 0;
    for (auto [lat, lon] : at) {
        ins.bindInt(":c", n == 2 ? 7002 : 7001).bindInt(":m", encodeCoordinate(lat, lon, 0, 0));
        ins.bindText(":n", "Foreign " + std::to_string(n++));
        ins.exec();
    }
    pkg.close();
    // English and French names on the MIB2 High side.
    const std::string folder = card + kHigh;
    fs::remove(folder + "strings_de-DE.xml");
    writeFileBytes(folder + "strings_en-GB.xml",
                   "<strings>\n<string type=\"0\" id=\"0\"><lang lang=\"en-GB\"><text>Speed cameras</text></lang></string>\n"
                   "<string type=\"0\" id=\"1\"><lang lang=\"en-GB\"><text>Stations</text></lang></string>\n</strings>\n");
    writeFileBytes(folder + "strings_fr-FR.xml",
                   "<strings>\n<string type=\"0\" id=\"0\"><lang lang=\"fr-FR\"><text>Radars</text></lang></string>\n"
                   "<string type=\"0\" id=\"1\"><lang lang=\"fr-FR\"><text>Stations-service</text></lang></string>\n</strings>\n");
    fixCard(card, false);
}

struct Rows {
    std::vector<std::string> rows;
};
Rows tsdRows(const std::string& db, const std::string& sql) {
    sqlite::Database d;
    d.open(db);
    sqlite::Statement q(d, sql);
    Rows r;
    while (q.step()) {
        std::string row;
        for (int i = 0; i < q.columnCount(); ++i)
            row += (q.isNull(i) ? std::string("NULL") : q.text(i)) + "|";
        r.rows.push_back(row);
    }
    return r;
}

} // namespace

TEST(CardInspect, OurPackageIsSoundAndNothingChanges) {
    ExportEnv env;
    ASSERT_TRUE(env.exportTo(false));
    const auto before = env.snapshot();
    const CardReport r = inspectCard(env.card);
    EXPECT_TRUE(r.sound()) << reportText(r);
    EXPECT_EQ(env.snapshot(), before);
    ASSERT_EQ(r.packages.size(), 2u);
    for (const auto& p : r.packages) {
        EXPECT_TRUE(p.ours);
        EXPECT_EQ(p.date, "2026-12-15");
        ASSERT_EQ(p.categories.size(), 2u) << p.unit;
        EXPECT_EQ(p.categories[0].names.front().second, "Favourites");
        EXPECT_EQ(p.categories[0].pois, 4);
        EXPECT_EQ(p.categories[1].names.front().second, ExportEnv::kOddName);
        EXPECT_EQ(p.categories[1].pois, 0);
        EXPECT_FALSE(p.categories[0].icon.empty());
    }
    const CardFixResult nothing = fixCard(env.card, false);
    EXPECT_TRUE(nothing.changes.empty()) << nothing.changes.front().file << ": " << nothing.changes.front().change;
    EXPECT_EQ(env.snapshot(), before);
}

// Each hand edit is found by inspect (which changes nothing); sd fix mends what lives in
// the two metadata files, after which the card passes verify and inspect.
TEST(CardInspect, FindsEachDeviationAndFixMendsIt) {
    struct Case {
        const char* name;
        std::function<void(const std::string& card)> edit;
        const char* expected;
        bool fixable;
    };
    const Case cases[] = {
        {"changed icon",
         [](const std::string& c) { writePng(c + kHigh + "bitmaps/000_image.png", 39, 39, 1, 2, 3); },
         "000_image.png: has 126 bytes", true},
        {"LF line ends", [](const std::string& c) { writeFileBytes(c + kTsd + "hashes.txt", lf(readFileBytes(c + kTsd + "hashes.txt"))); },
         "end with LF", true},
        {"LF metainfo", [](const std::string& c) { writeFileBytes(c + kTsdMeta, lf(readFileBytes(c + kTsdMeta))); },
         "end with LF", true},
        {"comment line",
         [](const std::string& c) { writeFileBytes(c + kTsdMeta, "; edited by hand\r\n" + readFileBytes(c + kTsdMeta)); },
         "line 1 is a comment", true},
        {"byte-order mark",
         [](const std::string& c) { writeFileBytes(c + kHighMeta, "\xEF\xBB\xBF" + readFileBytes(c + kHighMeta)); },
         "byte-order mark", true},
        {"missing Update.txt entry",
         [](const std::string& c) {
             std::string t = readFileBytes(c + kHighMeta);
             t = t.substr(0, t.find("[PersonalPOI\\InfoFile"));
             writeFileBytes(c + kHighMeta, t);
         },
         "Update.txt", true},
        {"file not listed", [](const std::string& c) { writeFileBytes(c + kTsd + "icon/extra.png", "x"); },
         "is not listed", true},
        {"listed file missing", [](const std::string& c) { fs::remove(c + kTsd + "icon/001_image.png"); },
         "missing", false},
        {"name the unit cannot read", [](const std::string& c) { writeFileBytes(c + kHigh + "bitmaps/caf\xC3\xA9.png", "x"); },
         "cannot read", false},
        {"link out of the card", [](const std::string& c) { fs::create_symlink("/etc/hostname", c + kHigh + "bitmaps/link.png"); },
         "is a link", false},
        {"FIFO", [](const std::string& c) { ::mkfifo((c + kTsd + "icon/fifo.png").c_str(), 0600); },
         "not a regular file", false},
        {"truncated database", [](const std::string& c) { fs::resize_file(c + kTsd + "poidata.db3", 700); },
         "no readable database", false},
        {"2 GB hashes.txt", [](const std::string& c) { fs::resize_file(c + kHigh + "hashes.txt", 2'000'000'000); },
         "larger than", true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        ExportEnv env;
        ASSERT_TRUE(env.exportTo(false));
        tc.edit(env.card);
        const auto before = env.snapshot();
        const CardReport r = inspectCard(env.card);
        EXPECT_FALSE(r.sound());
        EXPECT_TRUE(anyProblem(r, tc.expected)) << reportText(r);
        EXPECT_EQ(env.snapshot(), before) << "inspect changed the card";

        const CardFixResult dry = fixCard(env.card, true);
        EXPECT_EQ(env.snapshot(), before) << "a dry run changed the card";
        const CardFixResult fixed = fixCard(env.card, false);
        EXPECT_EQ(dry.changes.size(), fixed.changes.size());
        if (!tc.fixable)
            continue;
        EXPECT_FALSE(fixed.changes.empty());
        const PackageCheck check = verifyPackage(env.card);
        EXPECT_TRUE(check.ok()) << (check.mismatches.empty() ? "" : check.mismatches.front().problem);
        const CardReport after = inspectCard(env.card);
        EXPECT_TRUE(after.sound()) << reportText(after);
        // Only the metadata files were written.
        for (const auto& [file, bytes] : env.snapshot()) {
            const std::string name = fs::path(file).filename().string();
            if (name != "hashes.txt" && name != "metainfo2.txt" && before.count(file)) {
                EXPECT_EQ(bytes, before.at(file)) << file;
            }
        }
    }
}

TEST(PackageImport, RoundTripIsExact) {
    for (bool store : {false, true}) {
        SCOPED_TRACE(store ? "with category properties" : "without");
        ExportEnv env;
        ASSERT_TRUE(env.exportTo(false, store));
        const auto first = env.snapshot();

        Db3Env second;
        second.openCopy("second.db3");
        const PackageImportResult r = importPackage(second.db, second.settings, env.card);
        EXPECT_EQ(r.unit, "mib2_tsd");
        EXPECT_EQ(r.categories, 2);
        EXPECT_EQ(r.pois, 4);
        EXPECT_EQ(second.scalar("select count(*) from Poi_BaseAttributes"), 4);

        fs::remove_all(env.card);
        fs::create_directories(env.card);
        DiscoverExportRequest req = env.request(false, store);
        ASSERT_TRUE(export2discovery(second.db, req, env.progress, env.prompter));
        const auto again = env.snapshot();
        ASSERT_EQ(again.size(), first.size());
        for (const auto& [file, bytes] : first)
            EXPECT_TRUE(again.at(file) == bytes) << file;
    }
}

TEST(PackageImport, ReadsAnotherProgramsPackageAndRefusesWhatIsNone) {
    ExportEnv env;
    ASSERT_TRUE(env.exportTo(false));
    makeForeign(env);
    const CardReport report = inspectCard(env.card);
    EXPECT_TRUE(report.sound()) << reportText(report);
    ASSERT_EQ(report.packages.size(), 2u);
    const auto& high = report.packages[0].unit == "mib2_high" ? report.packages[0] : report.packages[1];
    ASSERT_EQ(high.categories.size(), 2u);
    EXPECT_EQ(high.categories[0].names.size(), 2u); // en-GB and fr-FR
    EXPECT_FALSE(report.packages[0].ours);

    const auto before = env.snapshot();
    Db3Env target;
    target.openCopy("target.db3");
    const PackageImportResult r = importPackage(target.db, target.settings, env.card);
    EXPECT_EQ(r.categories, 2);
    EXPECT_EQ(r.pois, 3);
    EXPECT_EQ(env.snapshot(), before);
    EXPECT_EQ(target.text("select cast(Value as text) from String_BaseAttributes where cast(Value as text)='Speed cameras'"),
              "Speed cameras");
    EXPECT_EQ(target.scalar("select AlertDistance from PoiPartition_BaseAttributes order by PoiPartition_ID desc limit 1 offset 1"),
              300);
    {
        sqlite::Statement q(target.db.connection(), "select count(*) from ImageBlob_BaseAttributes where ImageData=:b");
        q.bindBlob(":b", env.file(kTsd + "icon/001_image.png"));
        ASSERT_TRUE(q.step());
        EXPECT_EQ(q.int64(0), 1); // the icon comes through byte for byte
    }

    // Not a package: nothing is read into the database.
    const long long pois = target.scalar("select count(*) from Poi_BaseAttributes");
    fs::resize_file(env.card + kTsd + "poidata.db3", 700);
    EXPECT_THROW(importPackage(target.db, target.settings, env.card), Error);
    EXPECT_EQ(target.scalar("select count(*) from Poi_BaseAttributes"), pois);
    EXPECT_THROW(importPackage(target.db, target.settings, env.dir.file("nothing")), Error);
}

// The export refuses to wipe another program's package unless told; --merge keeps its
// categories, their names, icons, positions and counts unchanged.
TEST(CardCli, InspectFixImportAndMerge) {
    ExportEnv env;
    ASSERT_TRUE(env.exportTo(false));
    const std::string db = env.db.fileName();
    env.db.close();

    CliResult r = cli(env.dir, {"sd", "inspect", env.card, "--json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"sound\": true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"poi_count\": 4"), std::string::npos) << r.out;

    writeFileBytes(env.card + kTsdMeta, "# hand\n" + lf(readFileBytes(env.card + kTsdMeta)));
    r = cli(env.dir, {"sd", "inspect", env.card});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("line 1 is a comment"), std::string::npos) << r.out;
    r = cli(env.dir, {"sd", "fix", env.card, "--dry-run"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("would change"), std::string::npos) << r.out;
    EXPECT_EQ(cli(env.dir, {"sd", "inspect", env.card}).code, 1);
    r = cli(env.dir, {"sd", "fix", env.card});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(cli(env.dir, {"sd", "verify", env.card}).code, 0);
    EXPECT_EQ(cli(env.dir, {"sd", "inspect", env.card}).code, 0);

    makeForeign(env);
    const std::string foreignDb = env.card + kTsd + "poidata.db3";
    const Rows foreignPois = tsdRows(foreignDb, "select name, mortonCode from pPoiAddressTable order by rowid");
    const std::string icon0 = env.file(kTsd + "icon/000_image.png");
    const auto before = env.snapshot();
    r = cli(env.dir, {"sd", "export", db, env.card});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--merge"), std::string::npos) << r.err;
    EXPECT_EQ(env.snapshot(), before);

    r = cli(env.dir, {"db", "import-package", env.card, env.dir.file("nothing.db3")});
    EXPECT_NE(r.code, 0);

    r = cli(env.dir, {"--yes", "sd", "export", db, env.card, "--merge"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string merged = env.card + kTsd + "poidata.db3";
    EXPECT_EQ(tsdRows(merged, "select categoryDefaultName from pPoiCategoryTable order by catId").rows,
              (std::vector<std::string>{"Favourites|", std::string(ExportEnv::kOddName) + "|", "Speed cameras|", "Stations|"}));
    // The foreign POIs in their order, with their names and exact positions.
    EXPECT_EQ(tsdRows(merged, "select name, mortonCode from pPoiAddressTable where catId>2002 order by rowid").rows,
              foreignPois.rows);
    EXPECT_EQ(env.file(kTsd + "icon/002_image.png"), icon0);
    r = cli(env.dir, {"sd", "inspect", env.card});
    EXPECT_EQ(r.code, 0) << r.out;

    r = cli(env.dir, {"sd", "export", db, env.card, "--replace"});
    EXPECT_EQ(r.code, 0) << r.err; // ours now: no question
    EXPECT_EQ(tsdRows(merged, "select count(*) from pPoiCategoryTable").rows, (std::vector<std::string>{"2|"}));
}
