#pragma once

#include "common/AppPaths.h"
#include "common/Error.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Settings.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

namespace ardelon::cli {

// The exit codes scripts can tell apart; the README and the manual page list them.
enum ExitCode : int {
    ExitDone = 0,
    ExitFailed = 1,
    ExitUsage = 2,   // a wrong command line
    ExitRefused = 3, // a confirmation was needed and --yes was not given
    ExitPartial = 4, // some rows of a batch failed, the others were done
};

// An error that ends the command with an exit code other than ExitFailed.
class ExitError : public Error {
public:
    ExitError(const std::string& message, ExitCode code) : Error(message), m_code(code) {}
    ExitCode code() const { return m_code; }

private:
    ExitCode m_code;
};

// "-" as a file argument: standard input for a file that is read, standard output for -o.
inline bool isStdio(const std::string& path) { return path == "-"; }

// Answers questions on the terminal: confirmations only with --yes (a command line must
// never hang on a question nobody sees), messages on stderr.
class TerminalPrompter : public Prompter {
public:
    bool assumeYes = false;
    void information(const std::string& text) override;
    void warning(const std::string& text) override;
    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    bool okCancel(const std::string& text) override;
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override;
};

// A progress bar on stderr, drawn only when stderr is a terminal.
class TerminalProgress : public PercentProgress {
public:
    TerminalProgress();
    // --progress draws the bar also when stderr is no terminal; --quiet never draws it.
    void setShown(bool shown) { m_tty = shown; }
    void setText(const std::string& text) override;
    void finish() override;

private:
    void showPercent(int percent) override;
    bool m_tty;
    std::string m_text;
};

// One message line on stderr: `prefix` ("error: ", "warning: " or "") and the text with
// its line breaks joined and its length bounded, so each message is one line of a log.
// With --quiet only the "error: " lines are printed.
void printMessage(const char* prefix, const std::string& text);
void setQuietMessages(bool quiet);

// For commands that stop at the first refusal: a warning or an error becomes the one
// error line of the command (exit code 1); questions go to the terminal (--yes).
class StrictPrompter : public Prompter {
public:
    explicit StrictPrompter(TerminalPrompter& terminal) : m_terminal(terminal) {}
    void information(const std::string& text) override { m_terminal.information(text); }
    void warning(const std::string& text) override { throw Error(text); }
    void error(const std::string& text) override { throw Error(text); }
    bool confirm(const std::string& text) override { return m_terminal.confirm(text); }
    bool okCancel(const std::string& text) override { return m_terminal.okCancel(text); }
    bool askText(const std::string& caption, const std::string& prompt, std::string& value) override {
        return m_terminal.askText(caption, prompt, value);
    }

private:
    TerminalPrompter& m_terminal;
};

// For commands that go on after a refused item (icon import, a catalogue that cannot be
// read): messages are shown and
// counted, the command fails at the end when there were any.
class CountingPrompter : public StrictPrompter {
public:
    using StrictPrompter::StrictPrompter;
    void warning(const std::string& text) override {
        printMessage("warning: ", text);
        ++refusals;
    }
    void error(const std::string& text) override {
        printMessage("error: ", text);
        ++refusals;
    }
    int refusals = 0;
};

// What every command gets: the program's folder, the shared settings file, the terminal.
struct CliContext {
    AppPaths paths;
    std::unique_ptr<Settings> settings;
    TerminalPrompter prompter;
    TerminalProgress progress;
    bool quiet = false;
    // Where a command's closing summary goes ("3 POIs deleted."): standard output, or
    // nowhere with --quiet. Data a command exists to print never goes here.
    std::ostream& report();
};


// Shows line breaks and tabs as \n, \r and \t, so a name keeps a table to one line a row.
std::string oneLine(const std::string& text);

// Each subsystem adds its sub-commands here.
void addPoiCommands(CLI::App& app, CliContext& ctx);
void addDbCommands(CLI::App& app, CliContext& ctx);
void addSdCommands(CLI::App& app, CliContext& ctx);
// The "disc" group: made here first, so later files can add sub-commands (discCommand).
void addDiscCommands(CLI::App& app, CliContext& ctx);
void addOnlineCommands(CLI::App& app, CliContext& ctx);
// Adding categories, IDX/URL rebuilds, the DVD image and burning, under "disc".
void addDiscBuildCommands(CLI::App& app, CliContext& ctx);
// Cards read back, checked and mended (under "sd" and "db": after those groups).
void addCardCommands(CLI::App& app, CliContext& ctx);
// `sync`: running a recipe.
void addRecipeCommands(CLI::App& app, CliContext& ctx);

} // namespace ardelon::cli
