#pragma once

#include <string>
#include <string_view>

// What to take from an OpenStreetMap extract. This header is light on purpose: the POI
// file layer, the database's batch list and the GUI carry a query around without
// seeing anything of libosmium, which stays inside the .cpp files of this folder.
namespace ardelon::osm {

struct OsmQuery {
    // The tag filter (grammar in TagFilter.h and the README); alternatives joined by ";".
    std::string tags;
    // "min lon,min lat,max lon,max lat" in degrees, or "".
    std::string bbox;
    // Path of a GeoJSON file with a Polygon or MultiPolygon (also inside a Feature or a
    // FeatureCollection), or "".
    std::string polygon;

    bool empty() const { return tags.empty() && bbox.empty() && polygon.empty(); }
    bool operator==(const OsmQuery&) const = default;

    // Adds one more alternative (a further --tags) to the filter.
    void addTags(std::string_view alternative);

    // The form a batch-list line keeps after the quoted path:
    //   tags="amenity=fuel and not access=private" bbox="5.8,47.2,15.1,55.1" polygon="/x/de.geojson"
    // Each value quoted like the path (a quote inside doubled); empty values left out, so
    // a query-less file keeps its old line.
    std::string toBatchOptions() const;
    // Reads that form back; unknown names are ignored, so a newer list stays readable.
    static OsmQuery fromBatchOptions(std::string_view text);
    // Takes one pair of that form; false (and nothing taken) for a name that is not the
    // query's, so a reader of a line holding other options too parses it once.
    bool takeBatchOption(std::string_view name, std::string& value);
};

// The credit OpenStreetMap's licence (ODbL) asks for, as an ASC comment line: files
// written from an extract begin with it.
inline constexpr const char* kAttribution = "; Data (c) OpenStreetMap contributors, ODbL 1.0, "
                                            "https://www.openstreetmap.org/copyright";

// ".osm.pbf" or ".osm" at the end of a file name, any letter case.
bool isOsmExtractName(std::string_view filename);

} // namespace ardelon::osm
