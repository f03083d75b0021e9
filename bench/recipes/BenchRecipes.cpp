// Measures, in one run, a recipe sync of a 100,000-POI CSV file into 10 categories (by a
// column's value), with the duplicate check, the MIB2 package and its checksum check,
// against importing the same CSV file into one category and exporting the package
// (target: the sync takes at most 3 times as long).
//
//   bench_recipes [--count N] [--runs R] [--dir FOLDER] [--keep]
//
// Build it as Release. The templates customPOI.base and discover are taken from beside
// the program.
#include "BenchSupport.h"
#include "common/AppPaths.h"
#include "common/Progress.h"
#include "common/ScriptedPrompter.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "mibexport/SdTransfer.h"
#include "poifiles/PoiFileReader.h"
#include "recipes/Recipe.h"
#include "recipes/RecipeSync.h"
#include "settings/Preferences.h"

#include <filesystem>
#include <random>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

std::string makeCsv(int count) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> lat(35.0, 70.0), lon(-10.0, 40.0);
    std::string out = "name,lat,lon,type,city\n";
    char line[160];
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof line, "Place %d,%.6f,%.6f,t%d,Town %d\n", i, lat(rng), lon(rng), i % 10, i % 97);
        out += line;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    bench::Options options;
    if (!bench::parseOptions(argc, argv, options, "bench_recipes [--count N] [--runs R] [--dir FOLDER] [--keep]"))
        return 2;
    const std::string programDir = AppPaths::fromExecutable().programDir;
    const std::string templ = programDir + "customPOI.base";
    if (!fs::exists(templ) || !fs::is_directory(programDir + "discover")) {
        std::fprintf(stderr, "missing %s or the discover folder beside it\n", templ.c_str());
        return 1;
    }
    const std::string dir = bench::workFolder(options, "recipes");
    TextCodec::setDefaultAnsiCodePage("windows-1252");
    try {
        const std::string csv = dir + "/feed.csv", db = dir + "/pois.db3", card = dir + "/card/",
                          cache = dir + "/cache/";
        writeFileBytes(csv, makeCsv(options.count));
        std::string recipeText = "database = \"pois.db3\"\ncard = \"card\"\ncache = \"cache\"\nduplicate-radius = 1\n"
                                 "[[source]]\nname = \"feed\"\nfile = \"feed.csv\"\n";
        for (int t = 0; t < 10; ++t)
            recipeText += "[[category]]\nname = \"Type " + std::to_string(t) + "\"\n[[category.rule]]\n"
                          "equals = { type = \"t" + std::to_string(t) + "\" }\n";
        writeFileBytes(dir + "/weekly.toml", recipeText);
        const recipes::Recipe recipe = recipes::loadRecipe(dir + "/weekly.toml");

        // The program folder is the real one (templates); its settings file is the bench's own.
        AppPaths paths = AppPaths::forFolder(programDir);
        paths.settingsFile = dir + "/bench.INI";
        paths.userDataDir = dir + "/";
        Settings settings(paths.settingsFile);
        ScriptedPrompter quiet;
        NullProgress progress;
        auto fresh = [&] {
            fs::remove(db);
            fs::copy_file(templ, db);
            fs::remove_all(card);
            fs::create_directories(card);
            fs::remove_all(cache);
        };

        double tImport = 1e300, tSync = 1e300;
        for (int r = 0; r < options.runs; ++r) {
            // Taking turns, so a machine that gets busier weighs on both alike.
            fresh();
            tImport = std::min(tImport, bench::seconds([&] {
                Db3Database database(paths, settings, quiet);
                database.open(db);
                Db3Pois pois(database, settings);
                PoiFileEncodings enc = PoiFileEncodings::fromPreferences(Preferences(settings));
                AddPoisRequest add;
                pois.addPoisToCategory(1, 1, add,
                                       [&](const std::function<void(const TPOIStruct&)>& put) {
                                           readPoiFile(csv, enc, [&](TPOIStruct& p) { put(p); }, progress);
                                       },
                                       std::string());
                SdTransfer(database, paths, settings, quiet).exportPackage(card, false, progress);
            }));
            fresh();
            recipes::SyncReport report;
            tSync = std::min(tSync, bench::seconds([&] {
                recipes::RecipeSync sync(recipe, paths, settings, quiet, progress, {});
                report = sync.run();
            }));
            if (!report.cardVerified)
                throw std::runtime_error("the synced card does not match its checksums");
        }
        std::printf("POIs: %d, best of %d runs each\n", options.count, options.runs);
        std::printf("import into one category + MIB2 package export       %8.3f s\n", tImport);
        const double ratio = tSync / tImport;
        std::printf("recipe sync: 10 categories, duplicates, package, check %8.3f s   ratio %.2f (target <= 3)%s\n",
                    tSync, ratio, ratio <= 3 ? "" : "  MISSED");
        if (!options.keep)
            fs::remove_all(dir);
        return ratio <= 3 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}
