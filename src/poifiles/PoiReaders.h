#pragma once

#include "common/Progress.h"
#include "common/TextCodec.h"
#include "poifiles/TPOIStruct.h"

#include <string_view>

// The four POI file readers. Each takes the file's bytes and appends its records to
// `list` in file order; none of them shows anything, they only report progress.
// PoiFileReader picks the reader and the encodings; these are the parts it is built from.
namespace ardelon {

// ASC text in `codec`. Never fails: odd lines give odd records.
void parseASC(std::string_view bytes, const TextCodec& codec, PoiList& list, Progress& progress);

// GPX. The file is decoded with `configured` unless its XML declaration says otherwise:
// a declared UTF-8 wins over any setting, and a file without that declaration is read
// with `ansi` when the setting is UTF-8. Waypoints (`wpt` children of the root `gpx`)
// only; routes and tracks are not POIs. Throws Error for text that is not well-formed XML.
void parseGPX(std::string_view bytes, const TextCodec& configured, const TextCodec& ansi, PoiList& list,
              Progress& progress);

// KML. Placemarks directly under the root or inside any nesting of Document and Folder.
// Throws Error for text that is not well-formed XML.
void parseKML(std::string_view bytes, const TextCodec& codec, PoiList& list, Progress& progress);

// TomTom OV2 records; names in `ansi`. Never fails: a truncated or damaged file gives the
// records that can be made out, and reading always moves forward.
void parseOV2(std::string_view bytes, const TextCodec& ansi, PoiList& list, Progress& progress);

} // namespace ardelon
