// Assigns countries to 100,000 random points with the borders staged beside the program:
// once over Europe (nearly all on land, where a point costs a point-in-polygon test) and
// once over the whole world (mostly sea, where the coast check runs). Target: < 1 s each.
#include "common/AppPaths.h"
#include "geo/CountryLocator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Area {
    const char* name;
    double minLat, maxLat, minLon, maxLon;
};

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const ardelon::AppPaths paths = ardelon::AppPaths::fromExecutable();
    const auto t0 = std::chrono::steady_clock::now();
    const ardelon::CountryLocator locator =
        ardelon::CountryLocator::fromFile(ardelon::CountryLocator::defaultFile(paths));
    const double load = seconds(std::chrono::steady_clock::now() - t0);
    std::printf("country borders: %zu countries, %zu polygons, loaded in %.3f s\n", locator.countryCount(),
                locator.polygonCount(), load);

    bool ok = true;
    const Area areas[] = {{"Europe", 36, 70, -10, 40}, {"world", -85, 85, -180, 180}};
    for (const Area& a : areas) {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> lat(a.minLat, a.maxLat), lon(a.minLon, a.maxLon);
        std::vector<std::pair<double, double>> points(static_cast<size_t>(count));
        for (auto& p : points)
            p = {lat(random), lon(random)};
        std::vector<double> runs;
        size_t placed = 0;
        for (int run = 0; run < 3; ++run) {
            placed = 0;
            const auto start = std::chrono::steady_clock::now();
            for (const auto& [la, lo] : points)
                placed += !locator.isoAt(la, lo).empty();
            runs.push_back(seconds(std::chrono::steady_clock::now() - start));
        }
        std::sort(runs.begin(), runs.end());
        const bool met = runs[1] < 1.0;
        ok = ok && met;
        std::printf("  %d points over %-6s: median %.3f s, %zu in a country (target < 1 s)%s\n", count,
                    a.name, runs[1], placed, met ? "" : "  MISSED");
    }
    return ok ? 0 : 1;
}
