#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ardelon {

struct AppPaths;

// Which country a coordinate lies in: the ISO 3166-1 alpha-2 code ("DE"), or "" at sea
// and in places no country claims.
//
// The borders are the Natural Earth countries of a world-atlas TopoJSON file (the one the
// map page shows), each polygon prepared once and found through an STR tree, so a lookup
// costs a tree walk and one or two point-in-polygon tests.
//
// A point just outside every polygon but within 0.1 degrees of one takes the nearest
// country: at the 1:50m scale a coast can lie kilometres away from the real one, lagoons
// and small islands are sea, and a speed camera on a coastal road or a harbour's car park
// belongs to its country, not to the sea. Borders between countries are shared lines in the file, so there is
// no gap between two neighbours; how exactly a point a few hundred metres from a border is placed depends on
// how coarse that line is.
//
// Every locator has its own GEOS context (GEOS_init_r), so locators in different threads
// never share state; one locator serialises its own lookups, because a prepared polygon
// builds its index lazily on first use.
class CountryLocator {
public:
    // The country file staged beside the program.
    static std::string defaultFile(const AppPaths& paths);

    // Reads a world-atlas TopoJSON country file. Throws Error (one line naming the file)
    // when it is missing, not a regular file, or no country borders in that form.
    static CountryLocator fromFile(const std::string& path);
    // The same from the file's text; `sourceName` names it in messages.
    static CountryLocator fromText(std::string_view topoJson, const std::string& sourceName);

    CountryLocator(CountryLocator&&) noexcept;
    CountryLocator& operator=(CountryLocator&&) noexcept;
    ~CountryLocator();

    std::string isoAt(double lat, double lon) const;

    // Countries with a code, and polygons indexed (for messages and benchmarks).
    std::size_t countryCount() const;
    std::size_t polygonCount() const;

private:
    struct Impl;
    explicit CountryLocator(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m;
};

// The alpha-2 code of an ISO 3166-1 numeric code as world-atlas files use them ("276"
// -> "DE"); "" for a code not in the table.
std::string alpha2FromNumeric(int numeric);

} // namespace ardelon
