#pragma once

#include "mapview/MapPage.h"

#include <string>
#include <vector>

namespace ardelon {

// A map page that records every script it is asked to run, for tests of the call order
// and for running windows without a browser. Ready and titled "GMap" unless told
// otherwise.
class RecordingMapPage : public MapPage {
public:
    bool ready = true;
    std::string pageTitle = "GMap";
    std::vector<std::string> scripts;
    std::vector<std::string> loads;
    // Whether it takes runs of POIs (MapPage::takesMarkerRuns); off, every POI is a call.
    bool markerRuns = false;

    bool isReady() const override { return ready; }
    std::string title() const override { return pageTitle; }
    void runScript(const std::string& text) override { scripts.push_back(text); }
    void load(const std::string& url) override { loads.push_back(url); }
    bool takesMarkerRuns() const override { return markerRuns; }
    // The page says something, as the browser's page would after a drag or a right click.
    void send(const std::string& message) { deliver(message); }

    // The function names of the recorded calls, in order ("placeMarker", ...).
    std::vector<std::string> functions() const {
        std::vector<std::string> names;
        for (const auto& s : scripts)
            names.push_back(s.substr(0, s.find('(')));
        return names;
    }
};

} // namespace ardelon
