/*
 * Tests how POI records are stored in and deleted from a copied database. The insert tests cover
 * skipping records with unreadable or off-earth coordinates, the string, address and coordinate
 * rows each POI gets, and how the schema version decides where names are read. They also cover
 * replacing duplicates inside a square around each point and rolling back a failed import; the
 * delete tests remove single POIs and whole categories. readFile turns a fixture file into a
 * PoiList, and squareCodes recomputes the corner codes that stored codes are compared with. Most
 * tests insert with env.pois.db3InsertPois into a partition from env.partition, the third argument
 * switching the duplicate check, then read back with env.names, env.count, env.scalar and
 * env.text.
 */
#include "Db3PoiTestSupport.h"

#include "common/Error.h"
#include "poifiles/PoiFileReader.h"

#include <algorithm>
#include <limits>

using namespace ardelon;

namespace {

// Folder of the fixture files, taken from ARDELON_DB3_FIXTURES at build time.
const std::string kFixtures = ARDELON_DB3_FIXTURES;

// Reads the file through PoiFileReader with a NullProgress and the env's prompter and returns the
// parsed records, leaving it to the insert to decide which to skip.
PoiList readFile(PoiEnv& env, const std::string& path) {
    PoiFileReader reader;
    NullProgress progress;
    reader.setFileName(path, progress, env.prompter);
    return reader.getPoiStruct();
}

// The corners' codes of the duplicate square, as the import computes them.
std::pair<int64_t, int64_t> squareCodes(double lat, double lon, double range) {
    // d is the half side of the square in latitude. dLon divides it by the cosine of the latitude
    // to keep the square's east-west width, so at latitude 60, with cosine 0.5, dLon is twice d.
    const double d = range * 8.983152841195214e-6;
    const double dLon = d / std::cos(lat * std::numbers::pi / 180.0);
    return {encodeCoordinate(lat - d, lon - dLon), encodeCoordinate(lat + d, lon + dLon)};
}

} // namespace

// three-one-bad.asc holds three records, the second with unreadable coordinates; First and Third
// are stored and the second is counted as skipped.
TEST(Db3PoiInsert, RecordsWithUnreadableCoordinatesAreSkippedAndCounted) {
    PoiEnv env;
    const int pid = env.partition(1);
    GaugeLog gauge;
    const InsertCounts n =
        env.pois.db3InsertPois(pid, readFile(env, kFixtures + "/three-one-bad.asc"), false, &gauge, true);
    EXPECT_EQ(n.inserted, 2);
    EXPECT_EQ(n.skipped, 1);
    EXPECT_EQ(env.names(pid), (std::vector<std::string>{"First", "Third"}));
    // The gauge runs over all three records and never stops at the broken one.
    EXPECT_EQ(gauge.maximum, 2);
    EXPECT_EQ(std::count(gauge.positions.begin(), gauge.positions.end(), 1), 0);
    EXPECT_EQ(gauge.positions.back(), 2);
    EXPECT_TRUE(gauge.finished);

    // A KML Placemark without a Point has empty coordinates and is left out too.
    const InsertCounts k =
        env.pois.db3InsertPois(pid, readFile(env, kFixtures + "/no-point.kml"), false, nullptr, true);
    EXPECT_EQ(k.inserted, 1);
    EXPECT_EQ(k.skipped, 1);
    EXPECT_EQ(env.names(pid).back(), "Has a point");
}

TEST(Db3PoiInsert, PointsOffTheEarthAreSkippedAndCountedWithTheUnreadable) {
    PoiEnv env;
    const int pid = env.partition(1);
    // Stored, these wrapped without a word: 91 stayed 91, 181 became -179.000021, 1e308
    // became -180 / -180.
    const PoiList list = {poi("91", "10", "North of the pole"), poi("50", "181", "Past the date line"),
                          poi("1e308", "1e308", "Far away"),    poi("2900", "-16140", "OV2 noise"),
                          poi("-90", "-180", "South west"),     poi("90", "180", "North east"),
                          poi("abc", "10", "Unreadable")};
    // Seven records go in; latitude 91, longitude 181, 1e308, the large OV2 values and 'abc' all
    // count as skipped, with no separate count for points off the earth.
    const InsertCounts n = env.pois.db3InsertPois(pid, list, true, nullptr, true);
    EXPECT_EQ(n.inserted, 2);
    EXPECT_EQ(n.skipped, 5);
    EXPECT_EQ(env.names(pid), (std::vector<std::string>{"South west", "North east"}));
    // The bounds themselves are kept and read back where they were put.
    const auto sw = decodeCoordinate(env.scalar("select Coordinate from Poi_BaseAttributes where cast(Name as text)='South west'"));
    const auto ne = decodeCoordinate(env.scalar("select Coordinate from Poi_BaseAttributes where cast(Name as text)='North east'"));
    EXPECT_NEAR(sw.lat, -90, 1e-6);
    EXPECT_NEAR(sw.lon, -180, 1e-6);
    EXPECT_NEAR(ne.lat, 90, 1e-6);
    EXPECT_NEAR(ne.lon, 180, 1e-6);
}

// A record with all eight address texts and a bare one are inserted; new String_IDs are tracked
// from the highest id before the insert.
TEST(Db3PoiInsert, StringsAddressRowAndCoordinate) {
    PoiEnv env;
    const int pid = env.partition(2);
    TPOIStruct full = poi("48.1", "11.5", "Tankstelle Süd");
    full.FCity = "München";
    full.FPhone = "+49 89 1";
    full.FCountry = "Germany";
    full.FStreet = "Hauptstr.";
    full.FVillage = "Au";
    full.FRegion = "Bayern";
    full.FIsoCountry = "DE";
    full.FHouseNo = "12a";
    // The new string rows are expected at lastString + 1 onward, with no gaps between them.
    const long long lastString = env.scalar("select max(String_ID) from String_BaseAttributes");
    env.pois.db3InsertPois(pid, {full, poi("50", "14", "Bare")}, false, nullptr, true);

    // One string row per text, in this order: name, then city, phone, country, street,
    // village, region, ISO country, house number; all stored as BLOBs.
    const std::vector<std::string> order = {
        "Tankstelle Süd", "München", "+49 89 1", "Germany", "Hauptstr.", "Au", "Bayern", "DE", "12a"};
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string id = std::to_string(lastString + 1 + static_cast<long long>(i));
        EXPECT_EQ(env.text("select Value from String_BaseAttributes where String_ID=" + id), order[i]);
        EXPECT_EQ(env.text("select typeof(Value) from String_BaseAttributes where String_ID=" + id), "blob");
    }
    const std::string first = "(select min(Poi_ID) from Poi_BaseAttributes)";
    // The stored code is checked against encodeCoordinate and against a fixed value, so a change
    // in the encoding shows up as a failure.
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + first),
              encodeCoordinate(48.1, 11.5));
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + first),
              -4014943187660000472);
    // Each address column of the full POI points at the string row holding its text; the column
    // name is streamed on failure to show which one differed.
    const std::pair<const char*, const char*> columns[] = {
        {"City_String_ID", "München"},    {"PhoneNumber_String_ID", "+49 89 1"},
        {"Country_String_ID", "Germany"}, {"Street_String_ID", "Hauptstr."},
        {"Village_String_ID", "Au"},      {"Region_String_ID", "Bayern"},
        {"IsoCountry_String_ID", "DE"},   {"HouseNumber_String_ID", "12a"}};
    for (const auto& [column, value] : columns)
        EXPECT_EQ(
            env.text(std::string("select S.Value from Poi_AddressAttributes A join String_BaseAttributes S "
                                 "on S.String_ID=A.") +
                     column + " where A.Poi_ID=" + first),
            value)
            << column;

    // A record without address texts still gets its address row, all NULL, and makes
    // exactly one string row: its name.
    EXPECT_EQ(env.scalar("select max(String_ID) from String_BaseAttributes"), lastString + 10);
    const std::string bare = "(select max(Poi_ID) from Poi_BaseAttributes)";
    EXPECT_EQ(
        env.scalar("select count(*) from Poi_AddressAttributes where Poi_ID=" + bare +
                   " and coalesce(HouseNumber_String_ID,Street_String_ID,Village_String_ID,City_String_ID,"
                   "Region_String_ID,Country_String_ID,IsoCountry_String_ID,PhoneNumber_String_ID) is null"),
        1);
}

// For each schema version the POI is inserted, its name is changed only in its string row, and it
// is read back through PoiListQuery and poiDetail. Without a Name column both show the string row;
// 2.0 lists the copy on the POI row but details the string row; 3.0 shows the copy in both.
TEST(Db3PoiInsert, SchemaVersionDecidesTheNameCopyAndWhereListsReadNames) {
    struct Case {
        const char* version;
        bool nameColumn;        // the POI row carries Name
        const char* listName;   // what the list shows after the string row changed
        const char* detailName; // what the detail panel shows
    };
    for (const Case& c : {Case{"1.05", false, "changed", "changed"}, Case{"2.0", true, "Original", "changed"},
                          Case{"3.0", true, "Original", "Original"}}) {
        SCOPED_TRACE(c.version);
        PoiEnv env;
        env.setPoiVersion(c.version);
        if (!c.nameColumn)
            env.db.connection().exec("alter table Poi_BaseAttributes drop column Name");
        const int pid = env.partition(1);
        ASSERT_NO_THROW(env.pois.db3InsertPois(pid, {poi("50", "14", "Original")}, false, nullptr, true));
        if (c.nameColumn) {
            EXPECT_EQ(env.text("select Name from Poi_BaseAttributes"), "Original");
        }
        // Only the string row changes, so wherever 'Original' still appears, the name was read
        // from the POI row's copy.
        env.db.connection().exec(
            "update String_BaseAttributes set Value=cast('changed' as blob) where String_ID="
            "(select Name_String_ID from Poi_BaseAttributes)");
        PoiListQuery list(env.db);
        list.setCategory(1);
        const auto rows = list.fetch(0, 10);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, c.listName);
        const auto detail = env.pois.poiDetail(rows[0].poiId);
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->name, c.detailName);
    }
}

// The same three records go first into another partition and then twice into pid with the check
// on. The first pass into pid replaces nothing, so POIs in another partition do not count as
// duplicates.
TEST(Db3PoiInsert, ReimportWithDuplicateCheckLeavesOneCopy) {
    PoiEnv env;
    const int pid = env.partition(1);
    const int other = env.partition(2);
    const PoiList file = {poi("48.1", "11.5", "A"), poi("50.05", "14.44", "B"), poi("-33.86", "151.2", "C")};
    env.pois.db3InsertPois(other, file, false, nullptr, true);
    EXPECT_EQ(env.pois.db3InsertPois(pid, file, true, nullptr, true).replaced, 0);
    // strings is counted after the first pass into pid; each replacement removes as many strings
    // as it adds, so the count is the same after the second pass.
    const long long strings = env.count("String_BaseAttributes");
    const InsertCounts again = env.pois.db3InsertPois(pid, file, true, nullptr, true);
    EXPECT_EQ(again.inserted, 3);
    EXPECT_EQ(again.replaced, 3);
    EXPECT_EQ(env.names(pid), (std::vector<std::string>{"A", "B", "C"}));
    // The replaced POIs took their strings and address rows with them; the same POIs of
    // another partition are no duplicates.
    EXPECT_EQ(env.count("String_BaseAttributes"), strings);
    // Six address rows remain: three in other and three in pid.
    EXPECT_EQ(env.count("Poi_AddressAttributes"), 6);
    EXPECT_EQ(env.names(other).size(), 3u);
}

TEST(Db3PoiInsert, DuplicateSquare) {
    // Within one file: of two records 50 cm apart only the later one stays.
    {
        PoiEnv env;
        const int pid = env.partition(1);
        // Both records are in one list with the check on, and the later record replaces the
        // earlier one.
        env.pois.db3InsertPois(pid, {poi("48.1", "11.5", "Earlier"), poiNear(48.1, 11.5, 0.5, 0, "Later")},
                               true, nullptr, true);
        EXPECT_EQ(env.names(pid), (std::vector<std::string>{"Later"}));
    }
    // Range 0: only the very same code is a duplicate.
    {
        PoiEnv env;
        // With range 0 the 1 cm neighbour already has a different code, as the assert checks.
        // '48.1000000' encodes to Old's code, so Old alone is replaced.
        env.setDuplRange(0);
        const int pid = env.partition(1);
        const TPOIStruct near = poiNear(48.1, 11.5, 0.01, 0, "One centimetre");
        ASSERT_NE(encodeCoordinate(std::stod(near.Lat), std::stod(near.Lon)), encodeCoordinate(48.1, 11.5));
        // The check is off here so that Old and its 1 cm neighbour are both stored.
        env.pois.db3InsertPois(pid, {poi("48.1", "11.5", "Old"), near}, false, nullptr, true);
        EXPECT_EQ(
            env.pois.db3InsertPois(pid, {poi("48.1000000", "11.5", "New")}, true, nullptr, true).replaced, 1);
        EXPECT_EQ(env.names(pid), (std::vector<std::string>{"One centimetre", "New"}));
    }
    // A POI 10 m away whose code lies between the square's corner codes is no duplicate.
    // Such neighbours exist where the square straddles a coarse step boundary of the
    // code, here one of 2^16 longitude steps.
    {
        PoiEnv env;
        const int pid = env.partition(1);
        // lonSteps is the longitude counted in code steps. Clearing its low 16 bits and adding
        // 1e-7 degrees puts lon just east of a 2^16-step boundary, so the 1 m square straddles
        // that boundary.
        const long long lonSteps = std::llround(static_cast<double>(kCoordinateScale) * (11.5 + 180.0));
        const double lon = static_cast<double>((lonSteps >> 16) << 16) / kCoordinateScale - 180.0 + 1e-7;
        const auto [low, high] = squareCodes(48.1, lon, 1.0);
        const TPOIStruct south = poiNear(48.1, lon, -10, 0, "Ten metres south");
        const int64_t code = encodeCoordinate(std::stod(south.Lat), std::stod(south.Lon));
        // The neighbour's code lies between the corner codes, yet replaced is 0, so a code between
        // the corners alone does not make a record a duplicate.
        ASSERT_TRUE(code >= low && code <= high);
        env.pois.db3InsertPois(pid, {south}, false, nullptr, true);
        EXPECT_EQ(env.pois.db3InsertPois(pid, {poi("48.1", deg(lon), "New")}, true, nullptr, true).replaced,
                  0);
        EXPECT_EQ(env.names(pid), (std::vector<std::string>{"Ten metres south", "New"}));
    }
}

TEST(Db3PoiInsert, DuplicateSquareAcrossTheSignOfTheCode) {
    // Latitude + 180 reaches 2^31 steps just north of the equator, where the stored code
    // changes its sign: the square around a point there has a positive south-west and a
    // negative north-east code, and one signed range between them would be empty.
    const double boundary = 2147483648.0 / static_cast<double>(kCoordinateScale) - 180.0;
    const double lat = boundary - 0.2 / 111320.0; // 20 cm south of it
    const auto [low, high] = squareCodes(lat, 20.0, 1.0);
    ASSERT_GT(low, 0);
    ASSERT_LT(high, 0);

    PoiEnv env;
    const int pid = env.partition(1);
    const TPOIStruct northOfIt = poiNear(lat, 20.0, 0.5, 0, "North of the sign change");
    // The record 0.5 m north already has a negative code although it lies inside the square.
    ASSERT_LT(encodeCoordinate(std::stod(northOfIt.Lat), 20.0), 0);
    const TPOIStruct farther = poiNear(lat, 20.0, 3.0, 0, "Three metres");
    // The point itself (positive code), the record 0.5 m north (negative code) and one 3 m north
    // are stored. The new import at the same point replaces the first two and keeps the one 3 m
    // away.
    env.pois.db3InsertPois(pid, {northOfIt, poi(deg(lat), "20", "South of it"), farther}, false, nullptr,
                           true);

    const InsertCounts n = env.pois.db3InsertPois(pid, {poi(deg(lat), "20.0", "New")}, true, nullptr, true);
    EXPECT_EQ(n.replaced, 2);
    EXPECT_EQ(env.names(pid), (std::vector<std::string>{"Three metres", "New"}));
}

TEST(Db3PoiInsert, FailureRollsBackTheWholeImport) {
    PoiEnv env;
    const std::string poiFile = env.dir.file("cameras.asc");
    writeFileBytes(poiFile, "14.1, 50.1, \"x\"\r\n");
    PoiList big;
    for (int i = 0; i < 3000; ++i)
        big.push_back(poi(deg(50 + i * 0.001), "14", "Camera number " + std::to_string(i)));
    // CountPoi and the string count before the import are compared after the failure to show that
    // neither changed.
    const std::string countBefore = env.text("select Value from DatabaseAttribute where Name='CountPoi'");
    const long long strings = env.count("String_BaseAttributes");

    // A full disk, as SQLite reports it.
    const long long pages = env.scalar("pragma page_count");
    // Capping the file at 8 pages above its current size makes storing 3000 POIs fail with
    // SQLite's full-disk error.
    env.db.connection().exec("pragma max_page_count=" + std::to_string(pages + 8));
    AddPoisRequest request;
    try {
        env.pois.addPoisToCategory(1, 1, request, big, poiFile, nullptr);
        FAIL() << "no error";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("database or disk is full"), std::string::npos) << message;
        EXPECT_NE(message.find("Storing POI"), std::string::npos) << message;
        EXPECT_NE(message.find("Nothing was imported"), std::string::npos) << message;
    }
    // After the error no transaction is open, no POI, partition, relation or string row remains,
    // and no batch list file exists.
    EXPECT_FALSE(env.db.connection().inTransaction());
    EXPECT_EQ(env.count("Poi_BaseAttributes"), 0);
    EXPECT_EQ(env.count("PoiPartition_BaseAttributes"), 0);
    EXPECT_EQ(env.count("PoiPartition_Category_Relation"), 0);
    EXPECT_EQ(env.count("String_BaseAttributes"), strings);
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), countBefore);
    EXPECT_FALSE(std::filesystem::exists(env.pois.batchListPath()));

    // With room again the same import goes through.
    env.db.connection().exec("pragma max_page_count=1073741823");
    // With the cap raised, the same request and list store all 3000 POIs and set CountPoi to 3000.
    const AddPoisResult r = env.pois.addPoisToCategory(1, 1, request, big, poiFile, nullptr);
    EXPECT_EQ(r.counts.inserted, 3000);
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "3000");
}

// ---- deletion ---------------------------------------------------------------------------------

TEST(Db3PoiDelete, OnePoiWithItsStrings) {
    // A and B each carry a name, city and street, three strings each; deleting A removes its
    // strings and address row and lowers CountPoi to 1.
    PoiEnv env;
    const int pid = env.partition(1);
    TPOIStruct a = poi("50", "14", "A");
    a.FCity = "Praha";
    a.FStreet = "Na Příkopě";
    TPOIStruct b = a;
    b.POIName = "B";
    const long long before = env.count("String_BaseAttributes");
    env.pois.db3InsertPois(pid, {a, b}, false, nullptr, true);
    const long long idA = env.scalar("select min(Poi_ID) from Poi_BaseAttributes");

    EXPECT_TRUE(env.pois.deletePoiFlow(idA));
    EXPECT_EQ(env.count("String_BaseAttributes"), before + 3); // B's three strings stay
    EXPECT_EQ(env.names(pid), (std::vector<std::string>{"B"}));
    EXPECT_EQ(env.count("Poi_AddressAttributes"), 1);
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "1");

    // An empty id and an id already deleted both return false and leave the string count
    // unchanged.
    EXPECT_FALSE(env.pois.deletePoiFlow(std::nullopt));
    EXPECT_FALSE(env.pois.db3DeletePOI(idA, true)); // gone already: nothing happens
    EXPECT_EQ(env.count("String_BaseAttributes"), before + 3);

    // The last POI of a category goes, its partition stays.
    EXPECT_TRUE(env.pois.db3DeletePOI(env.scalar("select Poi_ID from Poi_BaseAttributes"), true));
    EXPECT_EQ(env.count("Poi_BaseAttributes"), 0);
    EXPECT_EQ(env.count("String_BaseAttributes"), before);
    EXPECT_EQ(env.count("PoiPartition_BaseAttributes"), 1);
    EXPECT_EQ(env.count("PoiPartition_Category_Relation"), 1);
}

TEST(Db3PoiDelete, CategoryLiteAndFullWithBatchListUpkeep) {
    PoiEnv env;
    const std::string fileA = env.dir.file("a.asc"), fileB = env.dir.file("b.asc"),
                      fileC = env.dir.file("c.asc");
    for (const auto& f : {fileA, fileB, fileC})
        writeFileBytes(f, "14, 50, x\r\n");
    TPOIStruct p = poi("50", "14", "P");
    p.FCountry = "CZ";
    // Category 1 gets two POIs from fileA and one from fileB, and category 2 one from fileC.
    env.pois.addPoisToCategory(1, 1, {}, {p, p}, fileA, nullptr);
    env.pois.addPoisToCategory(1, 1, {}, {p}, fileB, nullptr);
    env.pois.addPoisToCategory(2, 2, {}, {p}, fileC, nullptr);
    // Four POIs with a name and a country each make 8 strings, so templateStrings is what the
    // database had before.
    const long long templateStrings = env.count("String_BaseAttributes") - 8;
    BatchList list = env.pois.batchList();
    list.load();
    const auto lines = list.lines();
    // The batch list has three lines after the three imports.
    ASSERT_EQ(lines.size(), 3u);

    // With true, category 1 is emptied but keeps its partition, and the batch list is left
    // unchanged; the two remaining strings belong to category 2's POI.
    env.pois.DB3DeletePOIs(1, true);
    EXPECT_EQ(env.db.countCategoryPois(1), 0);
    EXPECT_EQ(env.db.countCategoryPois(2), 1);
    EXPECT_TRUE(env.pois.categoryPartition(1));
    EXPECT_EQ(env.count("String_BaseAttributes"), templateStrings + 2);
    EXPECT_EQ(env.count("Poi_AddressAttributes"), 1);
    list.load();
    EXPECT_EQ(list.lines(), lines); // a rebuild keeps the list

    // "Delete POIs" asks first; it takes the partition and the category's batch lines.
    env.prompter.answerNo();
    EXPECT_FALSE(env.pois.deletePoisFlow(2));
    EXPECT_EQ(env.db.countCategoryPois(2), 1);
    env.prompter.answerYes();
    EXPECT_TRUE(env.pois.deletePoisFlow(2));
    // The confirm text is asked once for No and once for Yes.
    EXPECT_EQ(env.messages("confirm"), (std::vector<std::string>{"Delete all pois for this category?",
                                                                 "Delete all pois for this category?"}));
    // After Yes, category 2 loses its partition and its batch line lines[2], the strings are back
    // to the template count and CountPoi reads 0.
    EXPECT_FALSE(env.pois.categoryPartition(2));
    EXPECT_EQ(env.count("PoiPartition_BaseAttributes"), 1);
    EXPECT_EQ(env.count("PoiPartition_Category_Relation"), 1);
    EXPECT_EQ(env.count("String_BaseAttributes"), templateStrings);
    EXPECT_EQ(env.count("Poi_AddressAttributes"), 0);
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "0");
    list.load();
    EXPECT_EQ(list.lines(), (std::vector<std::string>{lines[0], lines[1]}));
}
