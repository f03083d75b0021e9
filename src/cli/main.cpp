#include "settings/Preferences.h"
#include "settings/Startup.h"
#include "cli/CliContext.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <nlohmann/json.hpp>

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

    // Where things are: an installed program keeps the user's files in the XDG folders.
    bool pathsJson = false;
    CLI::App* paths = app.add_subcommand(
        "paths", "Show the program's folder (its data), the settings file and the folder of the\n"
                 "user's files (localsave, new databases)");
    paths->add_flag("--json", pathsJson, "Print JSON for scripts");
    paths->callback([&] {
        if (pathsJson) {
            std::cout << nlohmann::ordered_json{{"programDir", ctx.paths.programDir},
                                                {"settingsFile", ctx.paths.settingsFile},
                                                {"userDataDir", ctx.paths.userDataDir}}
                             .dump(2)
                      << "\n";
        } else {
            std::cout << tr("Program folder: ") << ctx.paths.programDir << "\n"
                      << tr("Settings file: ") << ctx.paths.settingsFile << "\n"
                      << tr("Folder for your files: ") << ctx.paths.userDataDir << "\n";
        }
    });

    cli::addPoiCommands(app, ctx);
    cli::addDbCommands(app, ctx);
    cli::addSdCommands(app, ctx);
    cli::addDiscCommands(app, ctx);
    cli::addOnlineCommands(app, ctx);
    cli::addDiscBuildCommands(app, ctx);
    cli::addCardCommands(app, ctx);

    // Settings and language must be in place before a command runs, after parsing. Only
    // the language is read for every command; a bad value there is reported by its key and
    // the command goes on in English, as the program's window does. Every other setting
    // is read (and a bad one reported) by the command that uses it.
    app.parse_complete_callback([&] {
        ctx.prompter.assumeYes = yes;
        ctx.settings = std::make_unique<Settings>(ctx.paths.settingsFile);
        Preferences prefs(*ctx.settings);
        long long language = 0;
        try {
            language = prefs.integer(keys::Language);
        } catch (const Error& e) {
            ctx.prompter.warning(e.what());
        }
        setLang(ctx.paths, language);
        try {
            TextCodec::setDefaultAnsiCodePage(prefs.ansiCodePage());
        } catch (const Error&) {
            // Left at its default: the commands that need the code page read it through
            // the preferences and report the bad name there.
        }
    });

    try {
        app.parse(argc, argv);
        if (argc == 1) {
            std::cout << app.help();
            return 0;
        }
    } catch (const CLI::ParseError& e) {
        // --help and --version are "errors" that succeed; a real one is a line like any other.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e);
        // CLI11 quotes the offending argument whole; keep the line short.
        cli::printMessage("error: ", messageLine(e.what(), 300) + " " + tr("(see --help)"));
        return 2;
    } catch (const Error& e) {
        ctx.progress.finish();
        cli::printMessage("error: ", e.what());
        return 1;
    } catch (const std::exception& e) {
        ctx.progress.finish();
        cli::printMessage("error: ", e.what());
        return 1;
    }
    return 0;
}
