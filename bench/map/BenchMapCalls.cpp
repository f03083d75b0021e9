// What "Show all on map" costs the program itself for a large set: building the call
// texts for the page, once as one addMarker call per POI (a page that does not take
// runs) and once as addMarkers runs. The page's side is map-bench.mjs. Not a test.
//
//   bench_map_calls [COUNT]      (default 2,000,000)
#include "common/Progress.h"
#include "mapview/MapController.h"
#include "mapview/MapPage.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// A page that takes every text and keeps only its size, as the web view's queue would
// take it without the browser's share.
class CountingPage : public ardelon::MapPage {
public:
    explicit CountingPage(bool runs) : m_runs(runs) {}
    bool isReady() const override { return true; }
    std::string title() const override { return "GMap"; }
    void runScript(const std::string& text) override {
        ++calls;
        bytes += text.size();
    }
    void load(const std::string&) override {}
    bool takesMarkerRuns() const override { return m_runs; }

    size_t calls = 0, bytes = 0;

private:
    bool m_runs;
};

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? static_cast<size_t>(std::max(1, std::atoi(argv[1]))) : 2000000;
    ardelon::PoiList pois(count);
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> lat(47.3, 55.0), lon(5.9, 15.0);
    char buf[32];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%.7f", lat(random));
        pois[i].Lat = buf;
        std::snprintf(buf, sizeof buf, "%.7f", lon(random));
        pois[i].Lon = buf;
        pois[i].POIName = "Fuel station " + std::to_string(i);
    }
    std::printf("show all on map, %zu POIs, the program's side (building the texts)\n", count);
    for (const bool runs : {false, true}) {
        double best = 1e9, bestCpu = 1e9;
        CountingPage page(runs);
        for (int round = 0; round < 3; ++round) {
            page.calls = page.bytes = 0;
            ardelon::MapController map(page);
            ardelon::NullProgress progress;
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpuStart = std::clock();
            map.showAll(
                count, [&](size_t i) -> const ardelon::TPOIStruct& { return pois[i]; }, progress,
                [](size_t i) { return static_cast<long long>(i + 1); });
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            bestCpu = std::min(bestCpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
        }
        // The CPU time as well: on a busy machine the clock says little.
        std::printf("  %-26s %6.0f ms (best of 3; CPU %.0f ms), %zu calls, %.1f MB of text\n",
                    runs ? "addMarkers runs:" : "one addMarker per POI:", best * 1000, bestCpu * 1000, page.calls,
                    static_cast<double>(page.bytes) / 1e6);
    }
    return 0;
}
