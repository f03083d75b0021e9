#pragma once

#include "osm/OsmQuery.h"

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace ardelon::cli {

// The options that say what to take from an OpenStreetMap extract, shared by `poi read`
// and `db import`.
struct OsmCliOptions {
    std::vector<std::string> tags;
    std::string bbox, polygon;
};

void addOsmOptions(CLI::App* command, OsmCliOptions& options);

// The query for `poiFile`. The options belong to extracts only: given with another file
// they are an error rather than silently ignored. The polygon's path is made absolute,
// so the batch list that keeps it works from any folder.
osm::OsmQuery osmQueryFor(const OsmCliOptions& options, const std::string& poiFile);

} // namespace ardelon::cli
