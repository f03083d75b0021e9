#pragma once

#include "Db3TestSupport.h"
#include "settings/SettingsKeys.h"
#include "db3/Coordinate.h"
#include "db3/Db3Pois.h"
#include "db3/PoiListQuery.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// Template categories: 1 Favourites, 2 Fuel stations, 3 Parking, 4 Speed cameras (parent of
// 5 Fixed and 6 Mobile speed cameras).
struct PoiEnv : Db3Env {
    ardelon::Db3Pois pois{db, settings};

    PoiEnv() { openCopy(); }

    // A partition for the category with the add-POIs defaults, as the flow makes it.
    int partition(int categoryId) {
        auto& c = db.connection();
        c.exec(
            "insert into PoiPartition_BaseAttributes (Icon_ID,MapZoomLevel,MapPriority,AlertDistance) values "
            "(1,400000,3,NULL)");
        const int pid = static_cast<int>(c.lastInsertRowId());
        c.exec("insert into PoiPartition_Category_Relation (PoiPartition_ID,Category_ID) values (" +
               std::to_string(pid) + "," + std::to_string(categoryId) + ")");
        return pid;
    }
    void setDuplRange(double metres) { settings.writeFloat(ardelon::keys::DuplRange, metres); }
    void setPoiVersion(const std::string& version) {
        db.connection().exec("update DatabaseAttribute set Value='" + version +
                             "' where Category='schema' and Name='poi'");
        db.refreshInfoLabels();
    }
    long long count(const std::string& table) { return scalar("select count(*) from " + table); }
    // Names of the partition's POIs in Poi_ID order, from the string table.
    std::vector<std::string> names(int partitionId) {
        std::vector<std::string> out;
        ardelon::sqlite::Statement q(
            db.connection(), "select S.Value from Poi_BaseAttributes B join String_BaseAttributes S on "
                             "S.String_ID=B.Name_String_ID where B.PoiPartition_ID=" +
                                 std::to_string(partitionId) + " order by B.Poi_ID");
        while (q.step())
            out.push_back(q.text(0));
        return out;
    }
};

inline ardelon::TPOIStruct poi(const std::string& lat, const std::string& lon, const std::string& name) {
    ardelon::TPOIStruct p;
    p.Lat = lat;
    p.Lon = lon;
    p.POIName = name;
    return p;
}

inline std::string deg(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", v);
    return buf;
}

// A position `north` and `east` metres away from (lat, lon), by the same metre-to-degree
// rule the duplicate square uses.
inline ardelon::TPOIStruct poiNear(double lat, double lon, double north, double east,
                                   const std::string& name) {
    constexpr double kDegPerMetre = 8.983152841195214e-6;
    const double dLat = north * kDegPerMetre;
    const double dLon = east * kDegPerMetre / std::cos(lat * std::numbers::pi / 180.0);
    return poi(deg(lat + dLat), deg(lon + dLon), name);
}

// Records every position a gauge is set to.
struct GaugeLog : ardelon::Progress {
    long long maximum = -1;
    std::vector<long long> positions;
    bool finished = false;
    void setMaximum(long long m) override { maximum = m; }
    void setPosition(long long p) override { positions.push_back(p); }
    void step(long long by) override { positions.push_back(positions.empty() ? by : positions.back() + by); }
    void setText(const std::string&) override {}
    void finish() override { finished = true; }
};
