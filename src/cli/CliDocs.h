#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace ardelon::cli {

// Made from the command tree at build time, so they never drift from the commands: the
// completion script for bash, zsh or fish ("" for another shell) and the manual page
// ardelon-cli(1) in roff. Hidden commands (no group) are left out of both.
std::string completionScript(CLI::App& app, const std::string& shell);
std::string manualPage(CLI::App& app);

// Every option that takes a value shows its default in the help: the value it starts
// with, or a "(default ...)" in its description. Called once the tree is complete; the
// options that show none are returned ("db import --zoom"), so the manual page refuses
// to be made without them.
std::vector<std::string> showDefaults(CLI::App& app);
// "a, b, c".
std::string joinedWords(const std::vector<std::string>& words);

} // namespace ardelon::cli
