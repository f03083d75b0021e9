#include "Db3PoiTestSupport.h"

#include "db3/Coordinate.h"
#include "db3/DuplicateSquare.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ardelon;

namespace {

// Positions around a centre, from a few centimetres to tens of metres in each
// direction, so every square edge has POIs just inside and just outside.
std::vector<int64_t> cloudAround(double lat, double lon) {
    std::vector<int64_t> codes;
    const double metre = 8.983152841195214e-6;
    const double cosLat = std::max(1e-9, std::cos(lat * 3.141592653589793 / 180.0));
    for (double dy : {-30.0, -1.2, -1.0, -0.99, -0.3, 0.0, 0.04, 0.5, 0.999, 1.001, 2.0, 30.0})
        for (double dx : {-25.0, -1.01, -0.98, -0.2, 0.0, 0.3, 0.97, 1.02, 40.0})
            codes.push_back(encodeCoordinate(lat + dy * metre, lon + dx * metre / cosLat));
    return codes;
}

} // namespace

// The index gives exactly the POIs the square's test holds, as the database search
// with that test does, wherever the square lies: in the middle of a grid cell, across
// coarse step boundaries of the code, across the sign change of the code north of the
// equator, at the date line, for range 0 and for a large range.
TEST(DuplicateIndex, FindsWhatTheSquareHolds) {
    const double signLat = 2147483648.0 / static_cast<double>(kCoordinateScale) - 180.0;
    const double coarseLon = static_cast<double>((std::llround(kCoordinateScale * (11.5 + 180.0)) >> 16) << 16) /
                                 static_cast<double>(kCoordinateScale) -
                             180.0;
    struct Case {
        double lat, lon, range;
    };
    const Case cases[] = {{48.1, 11.5, 1.0},        {signLat - 2e-6, 20.0, 1.0}, {signLat, 20.0, 5.0},
                          {48.1, coarseLon, 1.0},   {50.0, 180.0, 1.0},          {-33.86, -180.0, 1.0},
                          {48.1, 11.5, 0.0},        {70.5, 25.0, 250.0},         {-45.0, 170.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << ", " << c.lon << " range " << c.range);
        DuplicateIndex index(c.range);
        const std::vector<int64_t> codes = cloudAround(c.lat, c.lon);
        for (size_t i = 0; i < codes.size(); ++i)
            index.add(static_cast<int64_t>(i) + 1, codes[i]);
        index.add(999, encodeCoordinate(-c.lat, c.lon + 90)); // far away
        const DuplicateSquare square = DuplicateSquare::around(c.lat, c.lon, c.range);

        std::vector<std::pair<int64_t, int64_t>> want;
        for (size_t i = 0; i < codes.size(); ++i)
            if (square.holds(codes[i]))
                want.push_back({codes[i], static_cast<int64_t>(i) + 1});
        std::sort(want.begin(), want.end());
        const auto found = index.find(square);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, want);
        // At -180 the west corner's code wraps round to the east end and the code range
        // is empty: nothing there is a duplicate, as the database search has it.
        if (c.lon == -180.0) {
            EXPECT_TRUE(want.empty());
            continue;
        }
        ASSERT_FALSE(want.empty());

        // A removed POI is found no more; the others still are.
        index.remove(want.front().second, want.front().first);
        want.erase(want.begin());
        EXPECT_EQ(*index.find(square), want);
    }
}

// Near a pole the square is as wide as many cells: the index leaves such a square to
// the database search, and the import still replaces the POI there.
TEST(DuplicateIndex, SquareNearThePoleIsLeftToTheDatabase) {
    const double lat = 89.99999;
    DuplicateIndex index(1.0);
    index.add(1, encodeCoordinate(lat, 10.0));
    EXPECT_FALSE(index.find(DuplicateSquare::around(lat, 10.0, 1.0)).has_value());

    PoiEnv env;
    const int pid = env.partition(1);
    const PoiList file = {poi(deg(lat), "10", "Near the pole"), poi("48.1", "11.5", "Munich")};
    env.pois.db3InsertPois(pid, file, true, nullptr, true);
    const InsertCounts again = env.pois.db3InsertPois(pid, file, true, nullptr, true);
    EXPECT_EQ(again.replaced, 2);
    EXPECT_EQ(env.names(pid), (std::vector<std::string>{"Near the pole", "Munich"}));
}

namespace {

// Everything the partitions' POIs store, in Poi_ID order: ids, partition, coordinate, the
// name copy and every string with its storage type; then the row counts of the tables.
// String ids are left out: nothing shows them, only what they point to.
std::vector<std::string> storedPois(PoiEnv& env) {
    std::string sql =
        "select B.Poi_ID, B.PoiPartition_ID, B.Coordinate, typeof(B.Name), hex(B.Name), typeof(SN.Value), "
        "hex(SN.Value), A.Poi_ID";
    const char* columns[] = {"City",    "PhoneNumber", "Country",    "Street",
                             "Village", "Region",      "IsoCountry", "HouseNumber"};
    std::string joins;
    for (int k = 0; k < 8; ++k) {
        const std::string s = "S" + std::to_string(k);
        sql += ", typeof(" + s + ".Value), hex(" + s + ".Value)";
        joins += " left join String_BaseAttributes " + s + " on " + s + ".String_ID=A." + columns[k] + "_String_ID";
    }
    sql += " from Poi_BaseAttributes B left join Poi_AddressAttributes A on A.Poi_ID=B.Poi_ID left join "
           "String_BaseAttributes SN on SN.String_ID=B.Name_String_ID" +
           joins + " order by B.Poi_ID";
    std::vector<std::string> out;
    sqlite::Statement q(env.db.connection(), sql);
    while (q.step()) {
        std::string row;
        for (int c = 0; c < q.columnCount(); ++c)
            row += q.text(c) + "|";
        out.push_back(row);
    }
    for (const char* table : {"String_BaseAttributes", "Poi_BaseAttributes", "Poi_AddressAttributes"})
        out.push_back(std::string(table) + " " + std::to_string(env.count(table)));
    return out;
}

TPOIStruct withAddress(TPOIStruct p, const std::string& street, const std::string& city) {
    p.FStreet = street;
    p.FCity = city;
    p.FHouseNo = "12a";
    p.FPhone = "+49 89 1";
    return p;
}

} // namespace

// A re-import with the duplicate check stores what deleting every duplicate and writing
// the record anew stores, whether or not a duplicate holds exactly the record: the same
// POI ids in the same order (a POI written after the old one comes before the new one),
// the same texts and coordinates, the same number of rows, and the same replaced counts.
TEST(DuplicateIndex, ReimportStoresWhatDeleteAndWriteStores) {
    const TPOIStruct cafe = withAddress(poi("48.1", "11.5", "Caf\xC3\xA9"), "Hauptstr.", "M\xC3\xBCnchen");
    auto changed = [&](auto change) {
        TPOIStruct p = cafe;
        change(p);
        return p;
    };
    struct Case {
        const char* name;
        PoiList list;
    };
    const Case cases[] = {
        {"identical", {cafe}},
        {"name differs", {changed([](TPOIStruct& p) { p.POIName = "Cafe"; })}},
        {"street differs", {changed([](TPOIStruct& p) { p.FStreet = "Hauptstrasse"; })}},
        {"city left out", {changed([](TPOIStruct& p) { p.FCity.clear(); })}},
        {"region added", {changed([](TPOIStruct& p) { p.FRegion = "Bayern"; })}},
        {"moved inside the square", {withAddress(poiNear(48.1, 11.5, 0.5, 0, "Caf\xC3\xA9"), "Hauptstr.", "M\xC3\xBCnchen")}},
        {"two in one square, identical first", {cafe, changed([](TPOIStruct& p) { p.POIName = "Later"; })}},
        {"two in one square, identical last", {changed([](TPOIStruct& p) { p.POIName = "Earlier"; }), cafe}},
        {"the same record twice", {cafe, cafe}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old POI, then one far away written after it.
        auto filled = [&](PoiEnv& env) {
            const int pid = env.partition(1);
            env.pois.db3InsertPois(pid, {cafe, poi("50.05", "14.44", "Elsewhere")}, false, nullptr, true);
            return pid;
        };
        PoiEnv imported, rewritten;
        const int pid = filled(imported);
        ASSERT_EQ(filled(rewritten), pid);
        const InsertCounts counts = imported.pois.db3InsertPois(pid, c.list, true, nullptr, true);

        // Record by record: every duplicate deleted with its strings, then the record written.
        int replaced = 0;
        const double range = rewritten.pois.duplicateRange();
        for (const TPOIStruct& p : c.list) {
            replaced += rewritten.pois.removeDuplicates(pid, std::stod(p.Lat), std::stod(p.Lon), range);
            rewritten.pois.db3InsertPois(pid, {p}, false, nullptr, true);
        }
        EXPECT_EQ(counts.replaced, replaced);
        EXPECT_EQ(storedPois(imported), storedPois(rewritten));
    }
}
