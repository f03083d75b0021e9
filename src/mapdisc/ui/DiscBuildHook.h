#pragma once

namespace ardelon {
class MapDiscTabController;
}

namespace ardelon::mapdisc {

// Gives the "Build in DVD POIs" tab its adding, rebuild and image commands (its menu
// items "Add POI/group category", "Rebuild new IDX/URL" and the buttons "Mutli rebuild"
// and "Create ISO && Burn DVD").
void attachDiscBuildCommands(MapDiscTabController& tab);

} // namespace ardelon::mapdisc
