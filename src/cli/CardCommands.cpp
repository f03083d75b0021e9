/*
 * Registers the "sd inspect", "sd fix" and "db import-package" subcommands with CLI11. Each
 * callback checks that the card folder exists, calls the card code, prints the outcome and then
 * throws Error for any failure, so the exit code reports it after the output is printed. The
 * options are bound into structs held by shared_ptr and captured by each callback, because CLI11
 * fills them and runs the callbacks after the registering function has returned.
 */
#include "cli/CliContext.h"

#include "cards/Card.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "db3/Db3Database.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;

// The error_code overload turns an unreadable path into the same "does not exist" message instead
// of a filesystem exception.
void requireFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw Error(fmt(tr("Folder '%s' does not exist!"), quoteShort(folder)));
}

ordered_json problemsJson(const std::vector<CardProblem>& list) {
    ordered_json arr = ordered_json::array();
    for (const auto& p : list)
        arr.push_back({{"file", p.file}, {"problem", p.problem}});
    return arr;
}

// ordered_json keeps the keys in insertion order, so the JSON fields appear in the order written
// here.
ordered_json reportJson(const CardReport& r) {
    ordered_json j;
    j["card"] = r.root;
    j["sound"] = r.sound();
    ordered_json packages = ordered_json::array();
    for (const auto& p : r.packages) {
        ordered_json pj;
        pj["unit"] = p.unit;
        pj["folder"] = p.folder;
        pj["metainfo"] = p.metainfo;
        pj["vendor"] = p.vendor;
        pj["variant"] = p.variant;
        pj["release"] = p.release;
        pj["date"] = p.date;
        pj["ours"] = p.ours;
        pj["poi_count"] = p.poiCount;
        ordered_json cats = ordered_json::array();
        for (const auto& c : p.categories) {
            ordered_json names = ordered_json::object();
            for (const auto& [lang, name] : c.names)
                names[lang] = name;
            cats.push_back({{"id", c.id}, {"names", names}, {"icon", c.icon}, {"poi_count", c.pois}});
        }
        pj["categories"] = cats;
        packages.push_back(pj);
    }
    j["packages"] = packages;
    // Only the number of checked files is given, not their list.
    j["checked_files"] = r.check.checked.size();
    j["problems"] = problemsJson(r.problems);
    j["notes"] = problemsJson(r.notes);
    return j;
}

// sd inspect
void addSdInspect(CLI::App* sd) {
    struct InspectArgs {
        std::string card;
        bool json = false;
    };
    auto a = std::make_shared<InspectArgs>();
    auto* cmdInspect = sd->add_subcommand(
        "inspect", "Tell what a card holds (packages, categories, POI counts, checksums) and every\n"
                   "deviation a unit may refuse; exit code 1 when the card is not sound. Changes nothing.");
    cmdInspect->add_option("CARD", a->card, "The drive root (or a folder standing for it)")->required();
    cmdInspect->add_flag("--json", a->json, "One JSON document");
    cmdInspect->callback([a] {
        requireFolder(a->card);
        const CardReport r = inspectCard(a->card);
        if (a->json)
            std::cout << reportJson(r).dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) << "\n";
        else
            std::cout << reportText(r);
        std::cout.flush();
        // The report is printed first, so an unsound card still shows all its output before the
        // error sets the exit code.
        if (!r.sound())
            throw Error(fmt(tr("The card has %d problems."), static_cast<int>(r.problems.size())));
    });
}

// sd fix
void addSdFix(CLI::App* sd) {
    struct FixArgs {
        std::string card;
        bool dryRun = false;
    };
    auto a = std::make_shared<FixArgs>();
    auto* cmdFix = sd->add_subcommand(
        "fix", "Recompute hashes.txt and metainfo2.txt of the packages on a card (sizes, digests,\n"
               "MetafileChecksum, CR LF line ends) and print each change; nothing else is written.");
    cmdFix->add_option("CARD", a->card, "The drive root (or a folder standing for it)")->required();
    cmdFix->add_flag("--dry-run", a->dryRun, "Only print the changes");
    cmdFix->callback([a] {
        requireFolder(a->card);
        const CardFixResult r = fixCard(a->card, a->dryRun);
        // oneLine escapes line breaks and tabs, so each change stays on one output line.
        for (const auto& c : r.changes)
            std::cout << (a->dryRun ? tr("would change ") : tr("changed ")) << oneLine(c.file) << ": "
                      << oneLine(c.change) << "\n";
        for (const auto& s : r.skipped)
            printMessage("warning: ", s.file + ": " + s.problem);
        if (r.changes.empty())
            std::cout << tr("Nothing to change.") << "\n";
        std::cout.flush();
        // Skipped files are warned about one by one, and then the command fails with their count.
        if (!r.skipped.empty())
            throw Error(fmt(tr("%d files could not be read and stay as they are."), static_cast<int>(r.skipped.size())));
    });
}

// db import-package
void addDbImportPackage(CLI::App* db, CliContext& ctx) {
    struct ImportArgs {
        std::string card, db, categoryMap;
    };
    auto a = std::make_shared<ImportArgs>();
    auto* cmdImport = db->add_subcommand(
        "import-package", "Read the MIB2 personal-POI package of a card into a database: categories with\n"
                          "their icons, POIs with names, positions and address fields. The card is only read.");
    cmdImport->add_option("CARD", a->card, "The drive root holding the package")->required();
    cmdImport->add_option("DB", a->db, "The .db3 file")->required();
    cmdImport->add_option("--category-map", a->categoryMap,
                          "Lines \"package category name = Category_ID\": those POIs go into existing categories\n"
                          "(default: every package category becomes a new category)");
    cmdImport->callback([a, &ctx] {
        requireFolder(a->card);
        StrictPrompter prompter(ctx.prompter);
        Db3Database database(ctx.paths, *ctx.settings, prompter);
        // The map file is read before the database is opened, so a malformed map fails before any
        // database work.
        const auto map = a->categoryMap.empty() ? std::vector<std::pair<std::string, int>>()
                                                : readCategoryMap(a->categoryMap);
        database.open(a->db);
        const PackageImportResult r = importPackage(database, *ctx.settings, a->card, map);
        std::cout << fmt(tr("%d categories and %d POIs read from the %s package (%d replaced, %d skipped)."),
                         r.categories, r.pois, r.unit, r.replaced, r.skipped)
                  << "\n";
    });
}

} // namespace

// The "sd" and "db" parent commands must already be registered on app before this runs.
void addCardCommands(CLI::App& app, CliContext& ctx) {
    CLI::App* sd = app.get_subcommand("sd");
    addSdInspect(sd);
    addSdFix(sd);
    addDbImportPackage(app.get_subcommand("db"), ctx);
}

} // namespace ardelon::cli
