#pragma once

#include "common/AppPaths.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Settings.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace ardelon::cli {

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
    void setText(const std::string& text) override;
    void finish() override;

private:
    void showPercent(int percent) override;
    bool m_tty;
    std::string m_text;
};

// What every command gets: the program's folder, the shared settings file, the terminal.
struct CliContext {
    AppPaths paths;
    std::unique_ptr<Settings> settings;
    TerminalPrompter prompter;
    TerminalProgress progress;
};

// Shows line breaks and tabs as \n, \r and \t, so a name keeps a table to one line a row.
std::string oneLine(const std::string& text);

// Each subsystem adds its sub-commands here.
void addPoiCommands(CLI::App& app, CliContext& ctx);
void addDbCommands(CLI::App& app, CliContext& ctx);
// The "disc" group: made here first, so later files can add sub-commands (discCommand).
void addDiscCommands(CLI::App& app, CliContext& ctx);

} // namespace ardelon::cli
