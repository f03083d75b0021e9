#pragma once

#include "osm/OsmGeometry.h"
#include "osm/OsmQuery.h"
#include "poifiles/PoiReaders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// POIs from OpenStreetMap extracts (.osm.pbf and .osm XML), read with libosmium:
// tagged nodes that match the query's tag filter become POIs, and so do matching closed
// ways and multipolygon relations, at a point inside them.
//
// A POI's name is the first of the tags name, brand, operator, ref, else the filter's
// label; an object with a maxspeed tag (speed cameras) has it added in parentheses,
// "Blitzer (50)". Street, house number and city come from addr:street,
// addr:housenumber and "addr:postcode addr:city"; the country code from addr:country;
// the phone from phone, else contact:phone. Coordinates have seven decimals, the
// precision of the format.
//
// The file is read twice: first its relations (a multipolygon's ways come before the
// relation that joins them), then its nodes and ways. The locations of all nodes are
// kept for the ways in an index chosen by the file's size (see LocationIndex).
namespace ardelon::osm {

enum class LocationIndex {
    // Locations in the order of their ascending ids, in memory, 12 bytes a node (ids as
    // 32-bit offsets in chunks of 65,536): extracts below 1 GiB.
    SparseMemory,
    // libosmium's dense_file_array: a location for every id up to the largest, in a
    // temporary file the system pages in and out (TMPDIR, else /var/tmp): big extracts,
    // whose nodes would not fit in memory.
    DenseFile,
};

// Files from this size on get the dense file index.
inline constexpr std::uint64_t kDenseIndexFromBytes = 1ull << 30;
LocationIndex locationIndexFor(std::uint64_t fileSize);
const char* locationIndexName(LocationIndex index);

// "min lon,min lat,max lon,max lat"; throws Error for anything else.
struct BBox {
    double minLon, minLat, maxLon, maxLat;
};
BBox parseBBox(std::string_view text);
// A GeoJSON Polygon or MultiPolygon, also as the geometry of a Feature or the features of a
// FeatureCollection. Throws Error naming the file for anything it cannot use.
PolygonSet loadPolygonFile(const std::string& path);

// Reads an extract (the format from the name: .osm.pbf or .osm) into `sink`; returns the
// number of POIs. Throws Error (one line naming the file and the block or object) for a
// damaged file, a matching way whose nodes the file lacks, a cycle of relations behind a
// matching multipolygon, or a query that is not valid. `index` overrides the choice by
// size (tests).
std::size_t readOsmExtract(const std::string& filename, const OsmQuery& query, const PoiSink& sink,
                           Progress& progress, std::optional<LocationIndex> index = std::nullopt);

// The same for an extract in memory: PBF, or XML when the first non-blank byte is "<".
std::size_t readOsmExtractData(std::string_view bytes, const OsmQuery& query, const PoiSink& sink,
                               Progress& progress);

} // namespace ardelon::osm
