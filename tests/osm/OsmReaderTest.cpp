/*
 * Tests the OpenStreetMap extract reader, its area geometry and how extracts join the POI file
 * readers. read builds an OsmQuery from tag, box and polygon text and collects every POI that
 * readOsmExtract passes to appendingTo into a PoiList, so each case compares names or whole
 * records in reading order. Most tests loop over formats(), running the same expectations on the
 * XML extract and, when osmium-tool is present, on its PBF copy. errorOf turns a thrown Error into
 * its message so that tests can search it, and the varint, field and block helpers frame PBF
 * blocks by hand to feed damaged files to the reader.
 */
#include "TestDir.h"
#include "common/Error.h"
#include "common/TextFile.h"
#include "osm/OsmGeometry.h"
#include "osm/OsmReader.h"
#include "poifiles/PoiFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace ardelon;
using namespace ardelon::osm;

namespace {

const std::string kExtracts = ARDELON_OSM_EXTRACTS;

// The formats every case runs on: the XML written by make-extracts, and its PBF made by
// osmium-tool (when it is installed).
std::vector<std::string> formats() {
    // XML always runs; the PBF copy is added only when the build found osmium.
    std::vector<std::string> f{".osm"};
    if (ARDELON_HAVE_OSMIUM)
        f.push_back(".osm.pbf");
    return f;
}

PoiList read(const std::string& file, const std::string& tags, const std::string& bbox = {},
             const std::string& polygon = {}, std::optional<LocationIndex> index = std::nullopt) {
    OsmQuery q;
    q.tags = tags;
    q.bbox = bbox;
    q.polygon = polygon;
    PoiList list;
    NullProgress progress;
    readOsmExtract(file, q, appendingTo(list), progress, index);
    return list;
}

std::vector<std::string> names(const PoiList& list) {
    std::vector<std::string> out;
    for (const auto& p : list)
        out.push_back(p.POIName);
    return out;
}

std::string errorOf(const std::function<void()>& f) {
    // Only ardelon Error is caught, so any other exception escapes and fails the test. A call that
    // throws nothing yields "(no error)", which contains no expected message, so the caller's find
    // check fails.
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

using Names = std::vector<std::string>;

} // namespace

TEST(OsmReader, EachFilterFormTakesItsObjects) {
    // The reading order of the eight fuel objects in small; several cases below expect exactly
    // this list.
    const Names fuel{"Aral Mitte", "Shell", "Total", "F4", "fuel", "Privat", "Aral Nord", "Tankhof"};
    struct Case {
        const char* tags;
        Names names;
    } cases[] = {
        {"amenity=fuel", fuel},
        {"amenity=fuel,charging_station",
         {"Aral Mitte", "Shell", "Total", "F4", "fuel", "Ladepunkt", "Privat", "Aral Nord", "Tankhof"}},
        {"highway=speed_camera", {"speed_camera (50)"}},
        {"highway=speed_camera as Blitzer", {"Blitzer (50)"}},
        {"brand~^Aral$", {"Aral Mitte", "Aral Nord"}},
        {"amenity=fuel and not access=private",
         {"Aral Mitte", "Shell", "Total", "F4", "fuel", "Aral Nord", "Tankhof"}},
        {"shop; amenity=charging_station", {"Ladepunkt", "Bäcker"}},
        {"tourism=camp_site", {"Camp U"}},
        {"leisure=park", {"Park Ring"}},
        {"name=Open", {}}, // an open way is no area
    };
    for (const std::string& ext : formats())
        for (const Case& c : cases) {
            // The trace names the format and filter, so a failure shows which of the format ×
            // filter runs broke.
            SCOPED_TRACE(ext + " " + c.tags);
            EXPECT_EQ(names(read(kExtracts + "/small" + ext, c.tags)), c.names);
        }
}

TEST(OsmReader, NamesAddressesAndPointsOfNodesWaysAndMultipolygons) {
    for (const std::string& ext : formats()) {
        SCOPED_TRACE(ext);
        // Three alternatives joined by ; give 10 POIs: the 8 fuel objects, then the camp site and
        // the park, which is why indexes 8 and 9 are the areas.
        const PoiList l = read(kExtracts + "/small" + ext, "amenity=fuel; tourism; leisure");
        ASSERT_EQ(l.size(), 10u);
        TPOIStruct aral;
        aral.Lon = "13.4000000";
        aral.Lat = "52.5000000";
        aral.POIName = "Aral Mitte";
        aral.FStreet = "Hauptstraße";
        aral.FHouseNo = "1";
        aral.FCity = "10115 Berlin";
        aral.FIsoCountry = "DE";
        aral.FPhone = "+49 30 1";
        // The whole record must be equal. Coordinates print with seven decimals, and FCity holds
        // postcode and city in one field.
        EXPECT_EQ(l[0], aral);
        EXPECT_EQ(l[1].FPhone, "+49 30 2"); // contact:phone when phone is missing
        // A square's centroid; a U's centroid lies in its notch, so a point inside on the
        // line through it; a ring's centroid lies in its hole, likewise.
        EXPECT_EQ(l[7].Lon + " " + l[7].Lat, "13.4550000 52.4550000");
        EXPECT_EQ(l[8].POIName, "Camp U");
        EXPECT_EQ(l[8].Lon + " " + l[8].Lat, "10.0050000 50.0135714");
        EXPECT_EQ(l[9].POIName, "Park Ring");
        EXPECT_EQ(l[9].Lon + " " + l[9].Lat, "11.0050000 51.0200000");
    }
}

TEST(OsmReader, DenseFileIndexGivesTheSamePoints) {
    const std::string file = kExtracts + (ARDELON_HAVE_OSMIUM ? "/small.osm.pbf" : "/small.osm");
    const std::string tags = "amenity=fuel; tourism; leisure";
    // Both location index kinds must yield identical PoiLists from the same file and filter.
    EXPECT_EQ(read(file, tags, {}, {}, LocationIndex::DenseFile), read(file, tags, {}, {}, LocationIndex::SparseMemory));
    // The argument is a byte count: 100 MiB (100 << 20) selects the sparse in-memory index, and 4
    // GiB (4 << 30) selects the dense file index.
    EXPECT_EQ(locationIndexFor(100u << 20), LocationIndex::SparseMemory);
    EXPECT_EQ(locationIndexFor(4ull << 30), LocationIndex::DenseFile);
}

TEST(OsmReader, BoxAndPolygonCutTheArea) {
    TestDir dir;
    // A triangle around the first two stations and a square elsewhere, as one
    // FeatureCollection; the third station lies outside both.
    writeFileBytes(dir.file("cut.geojson"), R"({"type": "FeatureCollection", "features": [
        {"type": "Feature", "properties": {}, "geometry": {"type": "Polygon",
         "coordinates": [[[13.39, 52.49], [13.45, 52.49], [13.39, 52.53], [13.39, 52.49]]]}},
        {"type": "Feature", "properties": {}, "geometry": {"type": "MultiPolygon",
         "coordinates": [[[[13.59, 52.69], [13.61, 52.69], [13.61, 52.71], [13.59, 52.71], [13.59, 52.69]]]]}}]})");
    for (const std::string& ext : formats()) {
        SCOPED_TRACE(ext);
        const std::string file = kExtracts + "/small" + ext;
        // The box keeps seven of the eight fuel objects; only the one lying outside it is missing.
        EXPECT_EQ(names(read(file, "amenity=fuel", "13.0,52.0,13.5,52.6")),
                  (Names{"Aral Mitte", "Shell", "Total", "F4", "fuel", "Privat", "Tankhof"}));
        EXPECT_EQ(names(read(file, "amenity=fuel", {}, dir.file("cut.geojson"))),
                  (Names{"Aral Mitte", "Shell", "Aral Nord"}));
        // Box and polygon together keep only what lies in both. The triangle sits west of 13.5, so
        // only the station in the square remains.
        EXPECT_EQ(names(read(file, "amenity=fuel", "13.5,52.6,14,53", dir.file("cut.geojson"))), Names{"Aral Nord"});
    }
    writeFileBytes(dir.file("point.geojson"), R"({"type": "Point", "coordinates": [13, 52]})");
    struct Case {
        std::string bbox, polygon, message;
    };
    // Malformed boxes: only three numbers, min lon above max lon (14 > 13), and a trailing
    // non-digit. Also a GeoJSON file whose geometry is a Point.
    for (const Case& c : std::vector<Case>{
             {"13,52,14", "", "is not \"min lon,min lat,max lon,max lat\""},
             {"14,52,13,53", "", "is not \"min lon,min lat,max lon,max lat\""},
             {"13,52,14,53x", "", "is not \"min lon,min lat,max lon,max lat\""},
             {"", dir.file("point.geojson"), "holds no GeoJSON polygon: Point"},
         }) {
        SCOPED_TRACE(c.bbox + c.polygon);
        // Only the XML extract is used, because the fault lies in the options rather than in the
        // file format.
        EXPECT_NE(errorOf([&] { read(kExtracts + "/small.osm", "amenity=fuel", c.bbox, c.polygon); }).find(c.message),
                  std::string::npos);
    }
}

TEST(OsmReader, BadObjectsAreNamedInOneLine) {
    for (const std::string& ext : formats()) {
        SCOPED_TRACE(ext);
        const std::string missing = kExtracts + "/missing-nodes" + ext;
        // Here the way refers to a node that is absent from the extract, and the filter takes that
        // way.
        EXPECT_NE(errorOf([&] { read(missing, "amenity=fuel"); })
                      .find("way 10 refers to node 2, which is not in the extract"),
                  std::string::npos);
        // A way that is not taken may lack nodes.
        EXPECT_TRUE(read(missing, "highway").empty());
        // The cycle extract holds relations whose membership loops back; the reader must report
        // the loop, naming the relation it runs through, instead of recursing.
        EXPECT_NE(errorOf([&] { read(kExtracts + "/cycle" + ext, "amenity=fuel"); })
                      .find("relation 20 is part of a cycle of relations (through relation 20)"),
                  std::string::npos);
    }
    TestDir dir;
    // The node element is never closed, so the XML parser fails and its message carries the line.
    writeFileBytes(dir.file("broken.osm"), "<?xml version='1.0'?>\n<osm version='0.6'>\n <node id='1' lat='1'\n");
    EXPECT_NE(errorOf([&] { read(dir.file("broken.osm"), "amenity"); }).find("XML error in line"),
              std::string::npos);
    // An empty tag filter is an error even on a valid extract.
    EXPECT_NE(errorOf([&] { read(kExtracts + "/small.osm", ""); }).find("is read with a tag filter"),
              std::string::npos);
}

namespace {

// Protocol-buffer pieces, enough to frame PBF blocks by hand.
std::string varint(std::uint64_t v) {
    std::string out;
    // Base-128 varint, least significant seven bits first, with the high bit set on every byte but
    // the last. For example, 300 becomes 0xAC 0x02.
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
    return out;
}
std::string field(int tag, const std::string& bytes) {
    // Wire type 2 (length-delimited): key tag<<3|2, then length and bytes. For example, field(1,
    // "ab") is 0x0A 0x02 'a' 'b'.
    return varint(static_cast<std::uint64_t>(tag) << 3 | 2) + varint(bytes.size()) + bytes;
}
std::string fieldInt(int tag, std::uint64_t v) {
    // Wire type 0 (varint): the key is tag<<3 with the low three bits zero.
    return varint(static_cast<std::uint64_t>(tag) << 3) + varint(v);
}
std::string block(const std::string& type, const std::string& blob, std::uint64_t claimedSize = 0) {
    // BlobHeader: type in field 1, blob length in field 3. A non-zero claimedSize replaces the
    // real length so that a case can misstate it.
    const std::string header = field(1, type) + fieldInt(3, claimedSize ? claimedSize : blob.size());
    std::string out;
    // Each block is preceded by its header length as a 4-byte big-endian integer.
    for (int shift : {24, 16, 8, 0})
        out += static_cast<char>((header.size() >> shift) & 0xff);
    return out + header + blob;
}
// A header block stored raw: the features every reader must know.
std::string headerBlock() {
    // required_features are field 4 of HeaderBlock. The Blob holds it raw in field 1 with raw_size
    // in field 2.
    const std::string headerBlock = field(4, "OsmSchema-V0.6") + field(4, "DenseNodes");
    return block("OSMHeader", field(1, headerBlock) + fieldInt(2, headerBlock.size()));
}

} // namespace

TEST(OsmReader, DamagedPbfBlocksAreNamed) {
    TestDir dir;
    const std::string head = headerBlock();
    const std::string offset = std::to_string(head.size());
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"truncated", head + block("OSMData", field(1, std::string(100, 'x'))).substr(0, 40),
         "block 2 at byte " + offset + ": truncated"},
        {"2 GB", head + block("OSMData", "", 2147483648ull) + "xxxx",
         "block 2 at byte " + offset + ": it claims 2147483648 bytes"},
        {"lzma", head + block("OSMData", fieldInt(2, 3) + field(4, "abc")),
         "block 2 at byte " + offset + ": unknown compression (field 4"},
        {"zstd", head + block("OSMData", fieldInt(2, 3) + field(7, "abc")),
         "block 2 at byte " + offset + ": unknown compression (field 7"},
        // libosmium compares the type of a block without one through a null pointer.
        {"no type", block("", field(1, "x") + fieldInt(2, 1)), "block 1 at byte 0: unknown block type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(dir.file("bad.osm.pbf"), c.bytes);
        const std::string message = errorOf([&] { read(dir.file("bad.osm.pbf"), "amenity"); });
        EXPECT_NE(message.find("bad.osm.pbf: damaged extract, " + c.message), std::string::npos) << message;
        // Every damage message must stay on one line.
        EXPECT_EQ(message.find('\n'), std::string::npos);
        // The same bytes in memory (the fuzz harness's way in).
        PoiList list;
        NullProgress progress;
        // The fields are in the order tags, bbox, polygon. The in-memory path has no file name, so
        // only the part after the file prefix is matched.
        EXPECT_NE(errorOf([&] { readOsmExtractData(c.bytes, OsmQuery{"amenity", {}, {}}, appendingTo(list), progress); })
                      .find(c.message),
                  std::string::npos);
    }
    // The header block alone is a valid, empty extract.
    writeFileBytes(dir.file("empty.osm.pbf"), head);
    EXPECT_TRUE(read(dir.file("empty.osm.pbf"), "amenity").empty());
}

TEST(OsmReader, ExtractsJoinThePoiFileReaders) {
    // The kind comes from the extension regardless of case; a bare .pbf is not taken as OSM.
    EXPECT_EQ(poiFileKind("/x/Germany.OSM.PBF"), PoiFileKind::Osm);
    EXPECT_EQ(poiFileKind("map.osm"), PoiFileKind::Osm);
    EXPECT_EQ(poiFileKind("map.pbf"), PoiFileKind::Unknown);
    PoiFileEncodings encodings;
    // The filter travels in the encodings because setFileName takes none; the only speed camera in
    // small matches.
    encodings.osm.tags = "highway=speed_camera";
    PoiFileReader reader(encodings);
    NullProgress progress;
    // Records every message and declines every question, so the read runs without user
    // interaction.
    class Silent : public Prompter {
    public:
        void information(const std::string& t) override { said += t; }
        void warning(const std::string& t) override { said += t; }
        void error(const std::string& t) override { said += t; }
        bool confirm(const std::string&) override { return false; }
        bool okCancel(const std::string&) override { return false; }
        bool askText(const std::string&, const std::string&, std::string&) override { return false; }
        std::string said;
    } prompter;
    reader.setFileName(kExtracts + "/small.osm", progress, prompter);
    ASSERT_EQ(reader.getPoiStruct().size(), 1u);
    EXPECT_EQ(reader.getPoiStruct()[0].POIName, "speed_camera (50)");
    std::vector<std::string> asc;
    reader.getAscFormat(asc);
    // getAscFormat gives only lon, lat and the quoted name here: no credit line and no empty
    // fields, unlike the CLI's --asc output.
    EXPECT_EQ(asc, std::vector<std::string>{"13.4600000, 52.5600000, \"speed_camera (50)\""});
}

TEST(OsmGeometry, AreaPointStaysInsideAnyShape) {
    // A thin L: the centroid falls outside, the point must not.
    const std::vector<Ring> l{{{0, 0}, {10, 0}, {10, 1}, {1, 1}, {1, 10}, {0, 10}}};
    auto p = areaPoint(l);
    ASSERT_TRUE(p);
    // For the L the test checks only that the point is inside, not a fixed value.
    EXPECT_TRUE(insideRings(l, *p));
    // Rings given clockwise work the same; a degenerate ring has no inside.
    const std::vector<Ring> cw{{{0, 0}, {0, 2}, {2, 2}, {2, 0}}};
    p = areaPoint(cw);
    ASSERT_TRUE(p);
    // The 2×2 square's centroid (1,1) is inside, so it comes back unchanged.
    EXPECT_DOUBLE_EQ(p->x, 1);
    EXPECT_DOUBLE_EQ(p->y, 1);
    // Three collinear points enclose no area, so areaPoint returns an empty optional.
    EXPECT_FALSE(areaPoint({{{0, 0}, {1, 1}, {2, 2}}}));
}
