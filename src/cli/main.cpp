#include "settings/Preferences.h"
#include "settings/Startup.h"
#include "cli/CliContext.h"
#include "cli/CliDocs.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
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
    app.footer("Exit codes: 0 done, 1 failed, 2 usage, 3 a confirmation was refused (no --yes),\n"
               "4 partly done (some rows of a batch failed). `ardelon-cli help COMMAND` shows a command's help.");
    bool yes = false, quiet = false, progress = false;
    app.add_flag("--yes,-y", yes, "Answer Yes to every confirmation");
    app.add_option("--settings", ctx.paths.settingsFile, "Settings file (default: beside the program)");
    auto* quietFlag = app.add_flag("--quiet,-q", quiet, "Print errors only: no warnings, notes, summaries or progress");
    app.add_flag("--progress", progress,
                 "Draw the progress bar on stderr also when it is no terminal (it is drawn on a terminal anyway)")
        ->excludes(quietFlag);

    // Where things are: an installed program keeps the user's files in the XDG folders.
    bool pathsJson = false;
    CLI::App* paths = app.add_subcommand(
        "paths", "Show the program's folder (its data), the settings file and the folder of the\n"
                 "user's files (localsave, new databases)");
    paths->add_flag("--json", pathsJson, "Print JSON for scripts");
    paths->callback([&] {
        if (pathsJson) {
            std::cout << nlohmann::ordered_json{{"program_dir", ctx.paths.programDir},
                                                {"settings_file", ctx.paths.settingsFile},
                                                {"user_data_dir", ctx.paths.userDataDir}}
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
    cli::addRecipeCommands(app, ctx);

    // `help db import`: the help of any command, as `db import --help` prints it.
    CLI::App* help = app.add_subcommand("help", "Show the help of a command: help db import");
    help->prefix_command();
    help->callback([&app, help] {
        CLI::App* cmd = &app;
        for (const std::string& name : help->remaining()) {
            try {
                cmd = cmd->get_subcommand(name);
            } catch (const CLI::OptionNotFound&) {
                throw CLI::ValidationError("COMMAND", tr("No such command: ") + name);
            }
        }
        std::cout << cmd->help();
    });

    // Made at build time from this tree: the shell completions and the manual page.
    auto docShell = std::make_shared<std::string>();
    auto docOut = std::make_shared<std::string>();
    auto writeDoc = [docOut](const std::string& text) {
        if (docOut->empty())
            std::cout << text;
        else
            writeFileBytes(*docOut, text);
    };
    CLI::App* completion = app.add_subcommand("completion", "Print the completion script of a shell")->group("");
    completion->add_option("SHELL", *docShell, "bash, zsh or fish")
        ->required()
        ->check(CLI::IsMember({"bash", "zsh", "fish"}));
    completion->add_option("-o,--output", *docOut, "Write to this file (default: standard output)");
    completion->callback([&app, docShell, writeDoc] { writeDoc(cli::completionScript(app, *docShell)); });
    CLI::App* manpage = app.add_subcommand("manpage", "Print the manual page ardelon-cli(1) in roff")->group("");
    manpage->add_option("-o,--output", *docOut, "Write to this file (default: standard output)");
    const std::vector<std::string> withoutDefault = cli::showDefaults(app);
    manpage->callback([&app, writeDoc, withoutDefault] {
        if (!withoutDefault.empty())
            throw Error("options without a default in their help: " + messageLine(cli::joinedWords(withoutDefault)));
        writeDoc(cli::manualPage(app));
    });

    // Settings and language must be in place before a command runs, after parsing. Only
    // the language is read for every command; a bad value there is reported by its key and
    // the command goes on in English, as the program's window does. Every other setting
    // is read (and a bad one reported) by the command that uses it.
    app.parse_complete_callback([&] {
        ctx.prompter.assumeYes = yes;
        ctx.quiet = quiet;
        cli::setQuietMessages(quiet);
        if (quiet || progress)
            ctx.progress.setShown(progress);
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

    // A bare command line is a wrong one: the short help goes where errors go.
    if (argc == 1) {
        std::cerr << app.help();
        return cli::ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version are "errors" that succeed; a real one is a line like any other.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
            return app.exit(e);
        // CLI11 quotes the offending argument whole; keep the line short.
        cli::printMessage("error: ", messageLine(e.what(), 300) + " " + tr("(see --help)"));
        return cli::ExitUsage;
    } catch (const cli::ExitError& e) {
        ctx.progress.finish();
        cli::printMessage("error: ", e.what());
        return e.code();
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
