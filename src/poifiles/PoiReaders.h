#pragma once

#include "common/Progress.h"
#include "common/TextCodec.h"
#include "poifiles/TPOIStruct.h"

#include <functional>
#include <string_view>

// The four POI file readers. Each takes the file's bytes and hands its records, in file
// order, one by one to a sink: a caller that writes them out or stores them never needs
// the whole list in memory. None of them shows anything; they only report progress, as
// a position in the file's bytes (maximum: the file's size), so a caller can also tell
// how far the file has been consumed.
// PoiFileReader picks the reader and the encodings; these are the parts it is built from.
namespace ardelon {

// Receives each record; it may move the texts out.
using PoiSink = std::function<void(TPOIStruct&)>;

// ASC text in `codec`. Never fails: odd lines give odd records.
void parseASC(std::string_view bytes, const TextCodec& codec, const PoiSink& sink, Progress& progress);

// GPX. The file is decoded with `configured` unless its XML declaration says otherwise:
// a declared UTF-8 wins over any setting, and a file without that declaration is read
// with `ansi` when the setting is UTF-8. Waypoints (`wpt` children of the root `gpx`)
// only; routes and tracks are not POIs. The street, city, state, country and phone of
// Garmin's waypoint extension are read into the address fields. Throws Error for text that is not well-formed XML
// (records handed on before the error stay handed on).
void parseGPX(std::string_view bytes, const TextCodec& configured, const TextCodec& ansi, const PoiSink& sink,
              Progress& progress);

// KML. Placemarks directly under the root or inside any nesting of Document and Folder.
// Throws Error for text that is not well-formed XML.
void parseKML(std::string_view bytes, const TextCodec& codec, const PoiSink& sink, Progress& progress);

// TomTom OV2 records; names in `ansi`. Never fails: a truncated or damaged file gives the
// records that can be made out, and reading always moves forward.
void parseOV2(std::string_view bytes, const TextCodec& ansi, const PoiSink& sink, Progress& progress);

// A sink that appends to a list.
inline PoiSink appendingTo(PoiList& list) {
    return [&list](TPOIStruct& poi) { list.push_back(std::move(poi)); };
}

inline void parseASC(std::string_view bytes, const TextCodec& codec, PoiList& list, Progress& progress) {
    parseASC(bytes, codec, appendingTo(list), progress);
}
inline void parseGPX(std::string_view bytes, const TextCodec& configured, const TextCodec& ansi, PoiList& list,
                     Progress& progress) {
    parseGPX(bytes, configured, ansi, appendingTo(list), progress);
}
inline void parseKML(std::string_view bytes, const TextCodec& codec, PoiList& list, Progress& progress) {
    parseKML(bytes, codec, appendingTo(list), progress);
}
inline void parseOV2(std::string_view bytes, const TextCodec& ansi, PoiList& list, Progress& progress) {
    parseOV2(bytes, ansi, appendingTo(list), progress);
}

} // namespace ardelon
