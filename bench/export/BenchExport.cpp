// Measures, in one run:
//   - the MIB2 package export of a category of 100,000 POIs against importing the same
//     POIs into that category (target: the export takes at most 1.5 times as long);
//   - the block digests (calcDigests) of a 200 MB file against `sha1sum` on the same file
//     (target: at least 0.9 times its speed).
//
//   bench_export [--count N] [--runs R] [--megabytes M] [--dir FOLDER] [--keep]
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

} // namespace

int main(int argc, char** argv) {
    bench::Options options;
    int megabytes = 200;
    if (!bench::parseOptions(argc, argv, options,
                             "bench_export [--count N] [--runs R] [--megabytes M] [--dir FOLDER] [--keep]",
                             [&megabytes](char** args, int& i) {
                                 if (std::strcmp(args[i], "--megabytes") != 0 || !args[i + 1])
                                     return false;
                                 megabytes = std::max(1, std::atoi(args[++i]));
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
        std::printf("MIB2 package export (both packages, checksums)    %8.3f s   ratio %.2f (target <= 1.5)\n",
                    tExport, tExport / tImport);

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
        std::printf("calcDigests of the same file                      %8.3f s   speed %.2f of sha1sum (target >= 0.9)\n",
                    tOurs, tSha1sum / tOurs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    if (!options.keep)
        fs::remove_all(dir);
    return 0;
}
