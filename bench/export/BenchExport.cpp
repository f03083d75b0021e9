// Measures, in one run:
//   - the MIB2 package export of a category of 100,000 POIs against importing the same
//     POIs into that category (target: the export takes at most 1.3 times as long);
//   - `ardelon-cli db pois --jsonl` of that category against `sqlite3 -json` of the same
//     rows (id, position code, name) (target: at most 1.5 times as long);
//   - the block digests (calcDigests) of a 200 MB file against `sha1sum` on the same file
//     (target: at least 0.9 times its speed);
//   - the export of a package of 1,001 categories onto a folder on a disk against the same
//     export onto /dev/shm (target: at most 2 times as long). A real card pays for every
//     sync; this is what the disk folder shows.
//
//   bench_export [--count N] [--runs R] [--megabytes M] [--dir FOLDER] [--keep]
//                [--categories C] [--disk FOLDER]
//
// Build it as Release. The templates customPOI.base and discover are taken from beside
// the program.
#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "common/Progress.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"
#include "db3/Sqlite.h"
#include "mibexport/Digest.h"
#include "mibexport/DiscoverExport.h"
#include "poifiles/PoiFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/vfs.h>
#include <unistd.h>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

using bench::seconds;

// POIs over Europe with names and some address fields, as a real file has them.
std::string makeAsc(int count) {
    static const char* kinds[] = {"Speed camera", "Caf\xE9", "Fuel & Service", "Parking", "Hotel Zur Post"};
    static const char* cities[] = {"Praha", "M\xFCnchen", "Wien", "Bratislava"};
    std::mt19937 rng(20240612);
    std::uniform_real_distribution<double> lat(35.0, 70.0), lon(-10.0, 40.0);
    std::string out;
    char line[256];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "%.6f, %.6f, \"%s %d\", CZ, , %s, Hauptstrasse, %d\r\n", lon(rng),
                      lat(rng), kinds[i % 5], i, cities[i % 4], 1 + i % 200);
        out += line;
    }
    return out;
}

using Program = bench::Db3Program;

bool missed = false;
const char* verdict(bool met) {
    missed = missed || !met;
    return met ? "met" : "MISSED";
}

// Runs a shell command with its output thrown away; false when it failed.
bool quietly(const std::string& command) {
    return std::system((command + " >/dev/null").c_str()) == 0;
}

bool onTmpfs(const std::string& folder) {
    struct statfs st {};
    return ::statfs(folder.c_str(), &st) == 0 && st.f_type == 0x01021994; // TMPFS_MAGIC
}

// A file with `categories` top-level categories, each with a partition and one POI: the
// export then writes two icons per category.
void fillCategories(Program& program, int categories) {
    auto& c = program.db.connection();
    const std::string imageId = [&] {
        sqlite::Statement q(c, "select Icon_ID from Category_BaseAttributes where Category_ID=1");
        return q.step() ? q.text(0) : std::string("1");
    }();
    sqlite::Transaction tx(c);
    for (int i = 0; i < categories; ++i) {
        const int sid = program.db.DB3InsertString("Category " + std::to_string(i));
        c.exec("insert into Category_BaseAttributes (Name_String_ID,Icon_ID,SortOrder,Brand) values (" +
               std::to_string(sid) + "," + imageId + ",0,255)");
        const std::string cid = std::to_string(c.lastInsertRowId());
        c.exec("insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) values (" +
               imageId + ",4000,3,0)");
        const std::string pid = std::to_string(c.lastInsertRowId());
        c.exec("insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" + pid + "," + cid +
               ")");
        c.exec("insert into Poi_BaseAttributes (PoiPartition_ID,Name_String_ID,Coordinate,Name) values (" + pid + "," +
               std::to_string(sid) + ",0,'POI " + std::to_string(i) + "')");
    }
    tx.commit();
}

} // namespace

int main(int argc, char** argv) {
    bench::Options options;
    int megabytes = 200, categories = 1001;
    std::string disk = "/var/tmp";
    if (!bench::parseOptions(argc, argv, options,
                             "bench_export [--count N] [--runs R] [--megabytes M] [--dir FOLDER] [--keep] "
                             "[--categories C] [--disk FOLDER]",
                             [&](char** args, int& i) {
                                 if (!args[i + 1])
                                     return false;
                                 if (std::strcmp(args[i], "--megabytes") == 0)
                                     megabytes = std::max(1, std::atoi(args[++i]));
                                 else if (std::strcmp(args[i], "--categories") == 0)
                                     categories = std::max(1, std::atoi(args[++i]));
                                 else if (std::strcmp(args[i], "--disk") == 0)
                                     disk = args[++i];
                                 else
                                     return false;
                                 return true;
                             }))
        return 2;
    const int count = options.count, runs = options.runs;
    const std::string programDir = AppPaths::fromExecutable().programDir;
    const std::string templ = programDir + "customPOI.base";
    const std::string discover = programDir + "discover";
    if (!fs::exists(templ) || !fs::is_directory(discover)) {
        std::fprintf(stderr, "missing %s or %s (build ardelon_db3_template and ardelon_discover_template)\n",
                     templ.c_str(), discover.c_str());
        return 1;
    }
    const std::string dir = bench::workFolder(options, "export");
    TextCodec::setDefaultAnsiCodePage("windows-1252");

    try {
        const std::string asc = (fs::path(dir) / "pois.asc").string();
        writeFileBytes(asc, makeAsc(count));
        PoiFileReader reader;
        NullProgress progress;
        ScriptedPrompter quiet;
        reader.setFileName(asc, progress, quiet);
        const PoiList& list = reader.getPoiStruct();

        Program program(dir);
        const std::string db = (fs::path(dir) / "export.db3").string();
        const std::string card = (fs::path(dir) / "card").string() + "/";
        DiscoverExportRequest request;
        request.templateDir = discover;
        request.path = card;
        request.date = "2026-01-01";

        // Import and export take turns, so a machine that gets busier or quieter during the
        // run weighs on both alike.
        double tImport = 1e300, tExport = 1e300;
        for (int r = 0; r < runs; ++r) {
            program.db.close();
            fs::remove(db);
            fs::remove(BatchList::pathFor(db));
            fs::copy_file(templ, db);
            program.db.open(db);
            AddPoisRequest add;
            tImport = std::min(tImport, seconds([&] {
                                   program.pois.addPoisToCategory(1, 1, add, list, asc, nullptr);
                               }));
            fs::remove_all(card);
            fs::create_directories(card);
            tExport = std::min(tExport, seconds([&] { export2discovery(program.db, request, progress, quiet); }));
        }
        program.db.close();
        std::printf("POIs: %d, best of %d runs each\n", count, runs);
        std::printf("import into a category                            %8.3f s\n", tImport);
        std::printf("MIB2 package export (both packages, checksums)    %8.3f s   ratio %.2f (target <= 1.3) %s\n",
                    tExport, tExport / tImport, verdict(tExport / tImport <= 1.3));
        fs::remove_all(card);

        // The category as JSON lines against sqlite3's JSON of the same rows, in turns.
        const std::string cli = "'" + programDir + "ardelon-cli' db pois '" + db + "' --category 1 --jsonl";
        const std::string sqlite =
            "sqlite3 -json '" + db +
            "' \"select B.Poi_ID id, B.Coordinate coordinate, cast(B.Name as text) name from Poi_BaseAttributes B "
            "join PoiPartition_Category_Relation C on C.PoiPartition_ID=B.PoiPartition_ID where C.Category_ID=1 "
            "order by B.PoiPartition_ID, B.Poi_ID\"";
        if (quietly("command -v sqlite3")) {
            double tCli = 1e300, tSqlite = 1e300;
            for (int r = 0; r < runs; ++r) {
                tSqlite = std::min(tSqlite, seconds([&] {
                                       if (!quietly(sqlite))
                                           throw std::runtime_error("sqlite3 -json failed");
                                   }));
                tCli = std::min(tCli, seconds([&] {
                                    if (!quietly(cli))
                                        throw std::runtime_error("db pois --jsonl failed");
                                }));
            }
            std::printf("sqlite3 -json of the category's rows              %8.3f s\n", tSqlite);
            std::printf("db pois --jsonl of the category                   %8.3f s   ratio %.2f (target <= 1.5) %s\n",
                        tCli, tCli / tSqlite, verdict(tCli / tSqlite <= 1.5));
        } else {
            std::printf("db pois --jsonl: sqlite3 is not installed, no peer to measure against\n");
        }

        // Block digests of a large file against sha1sum, both reading from the page cache.
        const std::string big = (fs::path(dir) / "big.bin").string();
        {
            std::string chunk(1 << 20, '\0');
            std::mt19937_64 rng(1);
            FILE* f = std::fopen(big.c_str(), "wb");
            for (int m = 0; m < megabytes; ++m) {
                for (size_t i = 0; i + 8 <= chunk.size(); i += 8) {
                    const uint64_t v = rng();
                    std::memcpy(&chunk[i], &v, 8);
                }
                std::fwrite(chunk.data(), 1, chunk.size(), f);
            }
            std::fclose(f);
        }
        const std::string cmd = "sha1sum '" + big + "' >/dev/null";
        double tOurs = 1e300, tSha1sum = 1e300;
        for (int r = 0; r < runs; ++r) {
            tSha1sum = std::min(tSha1sum, seconds([&] {
                                    if (std::system(cmd.c_str()) != 0)
                                        throw std::runtime_error("sha1sum failed");
                                }));
            TDigestInfo info;
            tOurs = std::min(tOurs, seconds([&] { calcDigests(big, 32, info); }));
        }
        std::printf("sha1sum of a %d MB file                          %8.3f s\n", megabytes, tSha1sum);
        std::printf("calcDigests of the same file                      %8.3f s   speed %.2f of sha1sum (target >= 0.9) %s\n",
                    tOurs, tSha1sum / tOurs, verdict(tSha1sum / tOurs >= 0.9));
        fs::remove(big);

        // Many small files: the package of many categories onto a disk and onto tmpfs.
        const std::string cats = (fs::path(dir) / "categories.db3").string();
        program.db.close();
        fs::copy_file(templ, cats, fs::copy_options::overwrite_existing);
        program.db.open(cats);
        fillCategories(program, categories);
        const std::string suffix = "/ardelon-bench-card-" + std::to_string(::getpid()) + "/";
        const std::string onDisk = disk + suffix, onShm = "/dev/shm" + suffix;
        if (onTmpfs(disk))
            std::printf("warning: %s is on tmpfs; give a folder on a disk with --disk\n", disk.c_str());
        double tDisk = 1e300, tShm = 1e300;
        for (int r = 0; r < runs; ++r) {
            for (const auto& [target, best] : {std::pair{onDisk, &tDisk}, std::pair{onShm, &tShm}}) {
                fs::remove_all(target);
                fs::create_directories(target);
                request.path = target;
                *best = std::min(*best, seconds([&] { export2discovery(program.db, request, progress, quiet); }));
            }
        }
        program.db.close();
        fs::remove_all(onDisk);
        fs::remove_all(onShm);
        std::printf("export of %d categories onto /dev/shm               %8.3f s\n", categories, tShm);
        std::printf("the same onto %-36s %8.3f s   ratio %.2f (target <= 2) %s\n", disk.c_str(), tDisk, tDisk / tShm,
                    verdict(tDisk / tShm <= 2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!options.keep)
        fs::remove_all(dir);
    return missed ? 1 : 0;
}
