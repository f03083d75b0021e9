// Imports a synthetic 100,000-POI ASC file into a DB3 category and compares, in one run:
//   - our import with a minimal program that inserts the same rows through the SQLite C
//     API with prepared statements in one transaction (target: at most 1.25 times as long);
//   - our import with the 1 m duplicate check with our import without it (target: at
//     most 1.4 times as long);
//   - re-importing the same file into the filled category with the check, which replaces
//     every POI (a batch rebuild), with the plain import (target: at most 1.5 times);
// and prints the times of the POI list's windowed queries on the imported category.
//
//   bench_import [--count N] [--runs R] [--dir FOLDER] [--keep]
//
// Build it as Release. The template customPOI.base is taken from beside the program.
#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "common/Progress.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"
#include "db3/PoiListQuery.h"
#include "poifiles/PoiPosition.h"
#include "poifiles/PoiFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

using bench::best;
using bench::seconds;

// POIs over Europe with the address fields a real speed-camera or fuel-station file has;
// some fields stay empty, as they do in such files.
std::string makeAsc(int count) {
    static const char* kinds[] = {"Speed camera",   "Caf\xE9",   "Fuel & Service", "Parking",
                                  "Hotel Zur Post", "Rest area", "Museum",         "Charging point"};
    static const char* cities[] = {"Praha", "M\xFCnchen", "Wien", "Bratislava", "Dresden", "Linz"};
    static const char* countries[] = {"CZ", "DE", "AT", "SK"};
    std::mt19937 rng(20240612);
    std::uniform_real_distribution<double> lat(35.0, 70.0), lon(-10.0, 40.0);
    std::string out;
    out.reserve(static_cast<size_t>(count) * 96);
    char line[512];
    for (int i = 0; i < count; ++i) {
        const bool street = i % 3 != 0;
        std::snprintf(line, sizeof line, "%.6f, %.6f, \"%s %d\", %s, , %s, %s, %s, %s\r\n", lon(rng),
                      lat(rng), kinds[i % 8], i, countries[i % 4], cities[i % 6],
                      street ? "Hauptstrasse" : "", street ? std::to_string(1 + i % 200).c_str() : "",
                      i % 5 == 0 ? "+420 123 456 789" : "");
        out += line;
    }
    return out;
}

// The rows both importers write, worked out beforehand so the minimal program does
// nothing but insert.
struct Row {
    int64_t code;
    const TPOIStruct* poi;
};

// The minimal program: the same partition, strings, POI rows and address rows, bound by
// position to statements prepared once, in one transaction.
void minimalInsert(const std::string& path, const std::vector<Row>& rows) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    auto check = [&](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw std::runtime_error(sqlite3_errmsg(db));
    };
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr));
        return st;
    };
    check(sqlite3_exec(db, "begin transaction", nullptr, nullptr, nullptr));
    check(sqlite3_exec(
        db,
        "insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) "
        "values (1,400000,3,NULL)",
        nullptr, nullptr, nullptr));
    const sqlite3_int64 pid = sqlite3_last_insert_rowid(db);
    check(sqlite3_exec(db,
                       ("insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" +
                        std::to_string(pid) + ",1)")
                           .c_str(),
                       nullptr, nullptr, nullptr));
    sqlite3_stmt* str = prepare("insert into String_BaseAttributes(value) values(?)");
    sqlite3_stmt* base = prepare(
        "insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate,Name) values (?,?,?,?)");
    sqlite3_stmt* addr = prepare(
        "insert into Poi_AddressAttributes (Poi_ID,HouseNumber_String_ID,Street_String_ID,Village_String_ID,"
        "City_String_ID,Region_String_ID,Country_String_ID,IsoCountry_String_ID,PhoneNumber_String_ID) "
        "values "
        "(?,?,?,?,?,?,?,?,?)");
    auto insertString = [&](const std::string& s) {
        sqlite3_bind_blob(str, 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        check(sqlite3_step(str));
        sqlite3_reset(str);
        return sqlite3_last_insert_rowid(db);
    };
    auto bindPart = [&](int idx, const std::string& s) {
        if (s.empty())
            sqlite3_bind_null(addr, idx);
        else
            sqlite3_bind_int64(addr, idx, insertString(s));
    };
    for (const Row& r : rows) {
        const TPOIStruct& p = *r.poi;
        const sqlite3_int64 sid = insertString(p.POIName);
        sqlite3_bind_int64(base, 1, pid);
        sqlite3_bind_int64(base, 2, sid);
        sqlite3_bind_int64(base, 3, r.code);
        sqlite3_bind_blob(base, 4, p.POIName.data(), static_cast<int>(p.POIName.size()), SQLITE_STATIC);
        check(sqlite3_step(base));
        sqlite3_reset(base);
        sqlite3_bind_int64(addr, 1, sqlite3_last_insert_rowid(db));
        bindPart(5, p.FCity);
        bindPart(9, p.FPhone);
        bindPart(7, p.FCountry);
        bindPart(3, p.FStreet);
        bindPart(4, p.FVillage);
        bindPart(6, p.FRegion);
        bindPart(8, p.FIsoCountry);
        bindPart(2, p.FHouseNo);
        check(sqlite3_step(addr));
        sqlite3_reset(addr);
    }
    check(sqlite3_exec(db, "commit transaction", nullptr, nullptr, nullptr));
    sqlite3_finalize(str);
    sqlite3_finalize(base);
    sqlite3_finalize(addr);
    sqlite3_close(db);
}

// Our import as the add-POIs flow runs it: partition, POIs, counts, batch list.
using Ours = bench::Db3Program;

// The database is open already, as it is in the DB3 tab when "Add POIs" runs.
AddPoisResult importInto(Ours& o, const PoiList& list, const std::string& ascPath, bool dedupe) {
    AddPoisRequest request;
    request.checkDuplicates = dedupe;
    return o.pois.addPoisToCategory(1, 1, request, list, ascPath, nullptr);
}

double millis(int runs, const std::function<void()>& work) {
    return 1000.0 * best(
                        runs, [] {}, work);
}

} // namespace

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::parseOptions(argc, argv, options, "bench_import [--count N] [--runs R] [--dir FOLDER] [--keep]"))
        return 2;
    const int count = options.count, runs = options.runs;
    const std::string templ = AppPaths::fromExecutable().programDir + "customPOI.base";
    if (!fs::exists(templ)) {
        std::fprintf(stderr, "missing template %s (build the target ardelon_db3_template)\n", templ.c_str());
        return 1;
    }
    const std::string dir = bench::workFolder(options, "import");
    TextCodec::setDefaultAnsiCodePage("windows-1252");

    bool missed = false;
    try {
        const std::string asc = (fs::path(dir) / "pois.asc").string();
        writeFileBytes(asc, makeAsc(count));
        std::printf("POIs: %d (ASC file %.1f MB), best of %d runs each\n", count,
                    static_cast<double>(fs::file_size(asc)) / 1e6, runs);

        PoiFileReader reader;
        NullProgress progress;
        ScriptedPrompter quiet;
        const double tRead = best(
            runs, [] {}, [&] { reader.setFileName(asc, progress, quiet); });
        const PoiList& list = reader.getPoiStruct();
        std::vector<Row> rows;
        rows.reserve(list.size());
        for (const auto& p : list)
            rows.push_back({encodeCoordinate(*parsePoiDegrees(p.Lat), *parsePoiDegrees(p.Lon)), &p});

        const std::string dbMin = (fs::path(dir) / "minimal.db3").string();
        const std::string dbOurs = (fs::path(dir) / "ours.db3").string();
        auto fresh = [&](const std::string& path) {
            fs::remove(path);
            fs::remove(BatchList::pathFor(path));
            fs::copy_file(templ, path);
        };

        // The three imports take turns, so a machine that gets busier or quieter during
        // the run weighs on all of them alike.
        Ours ours(dir);
        AddPoisResult plain, checked;
        double tMin = 1e300, tOurs = 1e300, tDedupe = 1e300;
        for (int r = 0; r < runs; ++r) {
            fresh(dbMin);
            tMin = std::min(tMin, seconds([&] { minimalInsert(dbMin, rows); }));
            ours.db.close();
            fresh(dbOurs);
            ours.db.open(dbOurs);
            tOurs = std::min(tOurs, seconds([&] { plain = importInto(ours, list, asc, false); }));
            ours.db.close();
            fresh(dbOurs);
            ours.db.open(dbOurs);
            tDedupe = std::min(tDedupe, seconds([&] { checked = importInto(ours, list, asc, true); }));
        }
        if (plain.counts.inserted != count || checked.counts.inserted != count) {
            std::fprintf(stderr, "our imports wrote %d and %d of %d POIs\n", plain.counts.inserted,
                         checked.counts.inserted, count);
            return 1;
        }
        AddPoisResult result;

        // A re-import of the same file into the filled category: without the check the
        // POIs are appended, with it every one replaces its twin.
        auto filled = [&] {
            ours.db.close();
            fresh(dbOurs);
            ours.db.open(dbOurs);
            importInto(ours, list, asc, false);
        };
        const double tAgain = best(runs, filled, [&] { importInto(ours, list, asc, false); });
        const double tAgainDedupe = best(runs, filled, [&] { result = importInto(ours, list, asc, true); });
        if (result.counts.replaced != count) {
            std::fprintf(stderr, "the re-import replaced %d of %d POIs\n", result.counts.replaced, count);
            return 1;
        }

        std::printf("read the ASC file (not in the ratios)           %8.3f s\n", tRead);
        std::printf("minimal prepared-statement insert                 %8.3f s\n", tMin);
        const bool importMet = tOurs / tMin <= 1.25, dedupeMet = tDedupe / tOurs <= 1.4;
        const bool againMet = tAgainDedupe / tOurs <= 1.5;
        missed = !importMet || !dedupeMet || !againMet;
        std::printf(
            "our import, no duplicate check                    %8.3f s   ratio %.2f (target <= 1.25) %s\n", tOurs,
            tOurs / tMin, importMet ? "met" : "MISSED");
        std::printf("our import, 1 m duplicate check                   %8.3f s   ratio %.2f (target <= 1.4) %s\n",
                    tDedupe, tDedupe / tOurs, dedupeMet ? "met" : "MISSED");
        std::printf("re-import into the filled category, no check      %8.3f s\n", tAgain);
        std::printf("re-import, 1 m check replacing every POI          %8.3f s   ratio %.2f to the plain import "
                    "(target <= 1.5) %s, %.2f to the re-import without the check\n",
                    tAgainDedupe, tAgainDedupe / tOurs, againMet ? "met" : "MISSED", tAgainDedupe / tAgain);

        // The POI list over the category of the last re-import (count POIs).
        ours.db.close();
        fresh(dbOurs);
        ours.db.open(dbOurs);
        importInto(ours, list, asc, false);
        PoiListQuery q(ours.db);
        q.setCategory(1);
        long long n = 0;
        const double tCount = millis(5, [&] { n = q.count(); });
        const double tFirst = millis(5, [&] { q.fetch(0, 100); });
        const double tLast = millis(5, [&] { q.fetch(n - 100, 100); });
        std::printf("POI list of %lld rows: count %.1f ms, first 100 rows %.1f ms, last 100 rows %.1f ms\n",
                    n, tCount, tFirst, tLast);
        for (const char* text : {"Caf", "%Zur", "nothing like it"}) {
            q.setSearchText(text);
            long long found = 0;
            const double tPage = millis(5, [&] { q.fetch(0, 100); });
            const double tFound = millis(5, [&] { found = q.count(); });
            std::printf("search \"%s\": first 100 matches %.1f ms, counting all %lld matches %.1f ms\n", text,
                        tPage, found, tFound);
        }
        ours.db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!options.keep)
        fs::remove_all(dir);
    return missed ? 1 : 0;
}
