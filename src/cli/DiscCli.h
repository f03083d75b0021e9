#pragma once

#include "cli/CliContext.h"
#include "mapdisc/MapDisc.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace ardelon::cli {

// What every "disc" sub-command shares: the disc folder, the overlay folder, the
// language, and for commands on one category the node path ("100/120/121"; "-1" is
// "[Unlinked items]").
struct DiscOptions {
    std::string dir;
    std::string localsave; // empty: the program's localsave folder
    std::string lang;      // empty: the language the load selects
    std::string node;
    bool json = false;
};

// The "disc" command group; made by addDiscCommands, which main() runs before any other
// file adds disc sub-commands to it.
CLI::App* discCommand(CLI::App& app);

// DIR, --localsave and --lang on a sub-command.
void addDiscOptions(CLI::App* cmd, DiscOptions& options);
// --node PATH (required).
void addNodeOption(CLI::App* cmd, DiscOptions& options);

// Where a command puts a category beside --node: one of --after, --before, --first-child.
struct Placement {
    bool after = false, before = false, firstChild = false;
};
// The three placement flags, each excluding the others.
void addPlacementFlags(CLI::App* cmd, Placement& placement);
// The link mode the flags name; none of them is a wrong command line.
mapdisc::LinkMode placementMode(const Placement& placement);

// Loads the disc as the "Load" button does (the stored language and first free id from
// the settings), then switches to --lang when given.
std::unique_ptr<mapdisc::MapDisc> loadDisc(CliContext& ctx, const DiscOptions& options);
// The node of --node, or an Error naming the path.
mapdisc::DiscNode* requireNode(const mapdisc::MapDisc& disc, const std::string& path);


} // namespace ardelon::cli
