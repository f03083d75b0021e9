#pragma once

#include "common/AppPaths.h"
#include "online/HttpClient.h"
#include "recipes/Recipe.h"
#include "recipes/RecipeRules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ardelon {
class Progress;
class Prompter;
class Settings;
} // namespace ardelon

namespace ardelon::recipes {

// What happened to one source in a run.
struct SourceOutcome {
    std::string name;
    std::string location;
    // "fetched": read fresh; "cached": the fetch failed and the last good copy was read;
    // "kept": the fresh copy dropped by more than half and keep-on-drop read the last good copy.
    std::string status;
    long long pois = 0;
    std::string message; // why it is not "fetched" (one line), else ""
};

// One category's POIs against what the database held before the run.
struct CategoryOutcome {
    std::string name;
    int categoryId = 0; // 0: not in the database (a dry run of a new category)
    long long pois = 0, added = 0, removed = 0, unchanged = 0;
    long long duplicates = 0; // dropped within the duplicate radius
};

struct SyncReport {
    std::string recipe;
    std::string finished; // local time, ISO 8601
    bool dryRun = false;
    bool partial = false; // a source came from its last good copy
    std::vector<SourceOutcome> sources;
    std::vector<CategoryOutcome> categories;
    long long unassigned = 0; // POIs no category took
    long long skipped = 0;    // records without a position
    std::string database, card, unit;
    bool cardWritten = false, cardVerified = false;
    long long cardFiles = 0; // files checked against their checksums
    std::vector<std::string> warnings;
};

// The report as JSON (snake_case keys), and read back (none for a file that is missing or
// no report).
std::string reportJson(const SyncReport& report);
std::optional<SyncReport> parseReport(const std::string& json);
std::optional<SyncReport> readReport(const std::string& path);
// "Fuel: 120 POIs, 5 added, 3 removed, 112 unchanged (2 duplicates dropped)", translated.
std::string categoryLine(const CategoryOutcome& c);

// Where a recipe's last good copies and its last report live: the recipe's `cache`, else
// a folder of its own under the user's data folder (named after the recipe file).
std::string cacheFolderOf(const Recipe& recipe, const AppPaths& paths);
std::string lastReportPath(const std::string& cacheFolder);

struct SyncOptions {
    bool dryRun = false;      // fetch, read and compare; write nothing
    CountryLocator locator;   // for country rules; empty: the records' own ISO codes
    HttpOptions http;         // addresses and catalogues
    std::string catalogueBaseUrl, ansiCodePage; // catalogue sources
    // Asked between steps and while a transfer runs: false stops the run (Cancel) before
    // anything is written.
    std::function<bool()> keepGoing;
};

// Runs a recipe: every source is fetched (a source that fails is read from its last good
// copy, with a warning; without one the run stops before anything is written), read,
// split into the categories by their rules, freed of duplicates; then every category's
// POIs are replaced in one transaction, the card is written and checked against its
// checksums, and the fresh copies and the report are kept for the next run.
class RecipeSync {
public:
    RecipeSync(const Recipe& recipe, const AppPaths& paths, const Settings& settings, Prompter& prompter,
               Progress& progress, SyncOptions options);
    // The report of the run. Throws Error when the run could not be done; the database
    // and the card are then as they were (a card write that fails after the database was
    // written says so).
    SyncReport run();

private:
    struct Impl;
    const Recipe& m_recipe;
    const AppPaths& m_paths;
    const Settings& m_settings;
    Prompter& m_prompter;
    Progress& m_progress;
    SyncOptions m_options;
};

} // namespace ardelon::recipes
