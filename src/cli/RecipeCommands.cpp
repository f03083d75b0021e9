/*
 * Adds the `sync` command. It loads a recipe and reports every problem, then either only confirms
 * the recipe is valid (--check) or runs it through RecipeSync. The run uses online settings, a
 * proxy and a country locator, all taken from the context's settings and paths. Afterwards it
 * prints one line per category, the count of POIs in no category, and the dry-run note or the
 * card's checksum result. It can also write the report as JSON. A run where a source was not fresh
 * becomes an ExitPartial error, raised only after all of this output.
 */
#include "cli/CliContext.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "geo/CountryLocator.h"
#include "online/OnlineCatalogue.h"
#include "recipes/Recipe.h"
#include "recipes/RecipeSync.h"
#include "settings/Proxy.h"

#include <iostream>
#include <memory>

namespace ardelon::cli {

namespace {

// Every problem of a recipe on its own line, then one closing error.
recipes::Recipe loadOrReport(const std::string& file) {
    // Only RecipeError is caught here; any other exception passes through unchanged.
    try {
        return recipes::loadRecipe(file);
    } catch (const recipes::RecipeError& e) {
        for (const recipes::RecipeProblem& p : e.problems())
            printMessage("error: ", e.lineOf(p));
        throw ExitError(fmt(tr("The recipe has %d problems."), static_cast<int>(e.problems().size())), ExitFailed);
    }
}

struct SyncArgs {
    std::string recipe, report;
    bool dryRun = false, check = false;
};

// The recipe is loaded and checked before anything online, so --check returns without resolving
// the proxy or touching the network settings.
void runSync(CliContext& ctx, const SyncArgs& a) {
    const recipes::Recipe recipe = loadOrReport(a.recipe);
    if (a.check) {
        ctx.report() << fmt(tr("The recipe is valid: %d sources, %d categories."),
                            static_cast<int>(recipe.sources.size()), static_cast<int>(recipe.categories.size()))
                     << "\n";
        return;
    }
    // The proxy comes from the settings together with the process environment.
    const OnlineSettings online =
        OnlineSettings::fromSettings(*ctx.settings, resolveProxy(*ctx.settings, processEnvironment()));
    recipes::SyncOptions options;
    options.dryRun = a.dryRun;
    options.http = online.http;
    options.catalogueBaseUrl = online.catalogueBaseUrl;
    options.ansiCodePage = online.ansiCodePage;
    // The country locator is read from its default file under the context's paths.
    options.locator = recipes::countryLocatorFromFile(CountryLocator::defaultFile(ctx.paths));
    recipes::RecipeSync run(recipe, ctx.paths, *ctx.settings, ctx.prompter, ctx.progress, options);
    const recipes::SyncReport report = run.run();
    // The progress output is ended before the category lines are written.
    ctx.progress.finish();
    for (const recipes::CategoryOutcome& c : report.categories)
        ctx.report() << oneLine(recipes::categoryLine(c)) << "\n";
    if (report.unassigned > 0)
        ctx.report() << fmt(tr("%lld POIs went into no category."), report.unassigned) << "\n";
    // A dry run prints only its note; the card checksum line appears only for a real run whose
    // card was verified.
    if (report.dryRun)
        ctx.report() << tr("Dry run: nothing was written.") << "\n";
    else if (report.cardVerified)
        ctx.report() << fmt(tr("The card matches its checksums (%lld files)."), report.cardFiles) << "\n";
    if (!a.report.empty()) {
        const std::string json = recipes::reportJson(report);
        // "-" prints the JSON on standard output; any other name is written as a whole file.
        if (isStdio(a.report))
            std::cout << json;
        else
            writeFileBytes(a.report, json);
    }
    // Thrown last, so every category line and the JSON report are out before the partial exit
    // code.
    if (report.partial)
        throw ExitError(tr("Done, but not every source was fresh: see the warnings."), ExitPartial);
}

} // namespace

// sync
void addRecipeCommands(CLI::App& app, CliContext& ctx) {
    // The arguments live in a shared_ptr captured by the callback, because CLI11 runs the callback
    // after this function has returned.
    auto a = std::make_shared<SyncArgs>();
    auto* sync = app.add_subcommand(
        "sync", "Run a recipe: fetch its sources, split them into categories, replace those categories'\n"
                "POIs in the database, write the card and check it. Prints one line per category\n"
                "(added, removed, unchanged against the database before the run). A source that\n"
                "fails is read from its last good copy with a warning, and the exit code is 4.");
    sync->add_option("RECIPE", a->recipe, "The recipe (.toml)")->required()->check(CLI::ExistingFile);
    auto* check = sync->add_flag("--check", a->check,
                                 "Only check the recipe: every problem with its line and column");
    // --dry-run and --report each exclude --check.
    sync->add_flag("--dry-run", a->dryRun, "Fetch, read and compare; write nothing (no database, card or copies)")
        ->excludes(check);
    sync->add_option("--report", a->report,
                     "Write the run's report as JSON to this file, - for standard output (default: none; the\n"
                     "last run's report is always kept beside the cached sources)")
        ->excludes(check);
    sync->callback([a, &ctx] { runSync(ctx, *a); });
}

} // namespace ardelon::cli
