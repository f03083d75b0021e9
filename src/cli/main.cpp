#include "settings/Preferences.h"
#include "settings/Startup.h"
#include "cli/CliContext.h"
#include "common/Error.h"
#include "common/Translator.h"

#include <CLI/CLI.hpp>
#include <iostream>

using namespace ardelon;

int main(int argc, char** argv) {
    cli::CliContext ctx;
    ctx.paths = AppPaths::fromExecutable();
    CLI::App app{"ardelon-cli: POI databases, POI files and SD-card packages for RNS 510 and MIB units",
                 "ardelon-cli"};
    app.set_version_flag("--version", std::string("ardelon-cli ") + ARDELON_VERSION);
    app.require_subcommand(0, 1);
    bool yes = false;
    app.add_flag("--yes,-y", yes, "Answer Yes to every confirmation");
    app.add_option("--settings", ctx.paths.settingsFile, "Settings file (default: beside the program)");

    cli::addPoiCommands(app, ctx);
    cli::addDbCommands(app, ctx);
    cli::addDiscCommands(app, ctx);

    // Settings and language must be in place before a command runs, after parsing.
    app.parse_complete_callback([&] {
        ctx.prompter.assumeYes = yes;
        ctx.settings = std::make_unique<Settings>(ctx.paths.settingsFile);
        Preferences prefs(*ctx.settings);
        TextCodec::setDefaultAnsiCodePage(prefs.ansiCodePage());
        setLang(ctx.paths, prefs.integer(keys::Language));
    });

    try {
        app.parse(argc, argv);
        if (argc == 1) {
            std::cout << app.help();
            return 0;
        }
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? 0 : 2;
    } catch (const Error& e) {
        ctx.progress.finish();
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        ctx.progress.finish();
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
