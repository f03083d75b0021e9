/*
 * Adds the OpenStreetMap extract options (--tags, --bbox, --polygon) to a command and turns them
 * into an osm::OsmQuery, refusing any of them for a POI file that is not an extract.
 */
#include "cli/OsmOptions.h"

#include "common/Error.h"
#include "common/Translator.h"

#include <filesystem>

namespace ardelon::cli {

void addOsmOptions(CLI::App* command, OsmCliOptions& options) {
    command->add_option("--tags", options.tags,
                        "OpenStreetMap extracts (.osm.pbf, .osm): the tag filter, e.g. \"amenity=fuel\",\n"
                        "\"amenity=fuel,charging_station\", \"brand~^Aral$\",\n"
                        "\"amenity=fuel and not access=private\", \"highway=speed_camera as Blitzer\".\n"
                        "Given more than once, an object matching any of them is taken.")
        ->take_all()
        ->allow_extra_args(false);
    command->add_option("--bbox", options.bbox,
                        "Extracts: only POIs inside \"min lon,min lat,max lon,max lat\" (degrees) (default: no cut)");
    command->add_option("--polygon", options.polygon,
                        "Extracts: only POIs inside the (Multi)Polygon of this GeoJSON file (default: no cut)")
        ->check(CLI::ExistingFile);
}

osm::OsmQuery osmQueryFor(const OsmCliOptions& options, const std::string& poiFile) {
    osm::OsmQuery query;
    for (const std::string& t : options.tags)
        query.addTags(t);
    query.bbox = options.bbox;
    if (!options.polygon.empty()) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(options.polygon, ec);
        // The polygon path is made absolute and normalised; if that fails, it is kept as given.
        query.polygon = ec ? options.polygon : absolute.lexically_normal().string();
    }
    // An empty query is accepted for any file; only a non-empty one requires an extract name.
    if (!query.empty() && !osm::isOsmExtractName(poiFile))
        throw Error(tr("--tags, --bbox and --polygon apply to OpenStreetMap extracts (.osm.pbf, .osm) only."));
    return query;
}

} // namespace ardelon::cli
