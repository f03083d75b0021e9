#pragma once

#include <string>
#include <vector>

namespace ardelon {

// One point of interest as every POI file reader delivers it and every writer takes it.
// All fields are UTF-8 text; coordinates are decimal degrees with "." as separator,
// passed through from the file as they stand (only OV2 formats them itself).
struct TPOIStruct {
    std::string Lon;
    std::string Lat;
    std::string POIName;
    std::string FPhone;
    std::string FCity;
    std::string FCountry;
    std::string FStreet;
    std::string FHouseNo;
    std::string FVillage;
    std::string FRegion;
    std::string FIsoCountry;

    bool operator==(const TPOIStruct&) const = default;
};

// The ordered list the readers fill, in file order. It owns its records by value, so
// clearing or destroying it is all the clean-up there is.
using PoiList = std::vector<TPOIStruct>;

// Stored instead of an empty name by every reader.
inline constexpr const char* kNoName = "N/A";

} // namespace ardelon
