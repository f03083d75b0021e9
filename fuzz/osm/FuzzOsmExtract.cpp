// The OpenStreetMap extract reader on PBF or XML bytes (XML when the first non-blank byte
// is "<"), with a filter that takes nodes, closed ways and multipolygons. Besides "no
// crash, no hang, no undefined behaviour": a damaged extract ends in an Error whose
// message is one bounded line, and every POI has a name, valid UTF-8 and coordinates on
// the earth.
#include "FuzzCheck.h"
#include "common/Error.h"
#include "osm/OsmReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace ardelon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    osm::OsmQuery query;
    query.tags = "amenity; highway=speed_camera as Blitzer; leisure~^p; name!~x and tourism";
    query.bbox = "-180,-90,180,90";
    NullProgress progress;
    try {
        osm::readOsmExtractData(
            bytes, query,
            [](TPOIStruct& p) {
                check(!p.POIName.empty());
                for (const std::string* f : {&p.POIName, &p.FStreet, &p.FHouseNo, &p.FCity, &p.FPhone})
                    check(isValidUtf8(*f));
                const double lon = std::strtod(p.Lon.c_str(), nullptr), lat = std::strtod(p.Lat.c_str(), nullptr);
                check(lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90);
            },
            progress);
    } catch (const Error& e) {
        check(isBoundedMessage(e.what()));
    }
    return 0;
}
