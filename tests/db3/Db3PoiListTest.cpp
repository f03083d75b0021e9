/*
 * Tests the POI list query, the row and detail readers, extraction to files, and the in-memory
 * name index against one another. Each test makes a PoiEnv over a fresh copy of the template, adds
 * partitions with env.partition and fills them with db3InsertPois. It then reads the rows back
 * through PoiListQuery, currentPoiRecord, poiDetail, extractPoisFlow or PoiNameIndex. Where order
 * matters, the expected lists come from the insert order or are stated explicitly; listNames sorts
 * so that only membership is compared.
 */
#include "Db3PoiTestSupport.h"

#include "db3/PoiNumberText.h"

#include <cstring>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Gathers every row's name through forEach, then sorts by byte value so the result can be compared
// with a literal list whatever order the query yields. Uppercase sorts first, so "CAFE" comes
// before "Cafe Roma".
std::vector<std::string> listNames(PoiListQuery& q) {
    std::vector<std::string> out;
    // The callback returns true for every row, so each row is visited.
    q.forEach([&](const PoiListRow& r) {
        out.push_back(r.name);
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(Db3PoiList, SearchFiltersByNameWithinTheCategory) {
    PoiEnv env;
    const std::vector<std::string> names = {"Cafe Roma", "CAFE", "Le Cafe", "Joe's Bar",
                                            "100% Beef", "a_b",  "axb"};
    PoiList list;
    for (size_t i = 0; i < names.size(); ++i)
        list.push_back(poi(deg(50 + static_cast<double>(i) * 0.01), "14", names[i]));
    env.pois.db3InsertPois(env.partition(1), list, false, nullptr, true);
    // A category 2 POI whose name also starts with "Cafe", so a filter that leaked across
    // categories would show up.
    env.pois.db3InsertPois(env.partition(2), {poi("51", "15", "Cafe Other")}, false, nullptr, true);

    PoiListQuery q(env.db);
    q.setCategory(1);
    // Seven, not eight: the category 2 row is not counted.
    EXPECT_EQ(q.count(), 7);
    // With no search text the last line of the SQL is the marker alone; compare with the where
    // clause added once a search is set.
    EXPECT_EQ(q.lines().back(), "/*bsearchline*/");
    using V = std::vector<std::string>;
    // "caf" matches only at the start but ignores case, so "Le Cafe" is left out. A leading "%"
    // matches anywhere. "_" matches any one character, so "a_b" also finds "axb". Quote and
    // SQL-shaped texts match nothing. An empty text lists all seven.
    const std::pair<const char*, V> cases[] = {
        {"caf", V{"CAFE", "Cafe Roma"}},
        {"%caf", V{"CAFE", "Cafe Roma", "Le Cafe"}},
        {"Joe's", V{"Joe's Bar"}},
        {"'", V{}},
        {"\"", V{}},
        {"100%", V{"100% Beef"}},
        {"a_b", V{"a_b", "axb"}},
        {"x' or '1'='1", V{}},
        {"'; drop table Poi_BaseAttributes; --", V{}},
        {"", V{"100% Beef", "CAFE", "Cafe Roma", "Joe's Bar", "Le Cafe", "a_b", "axb"}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        q.setSearchText(text);
        EXPECT_EQ(listNames(q), expected);
        // The count runs the same filter as the rows, so it equals the number of listed names in
        // every case.
        EXPECT_EQ(q.count(), static_cast<long long>(expected.size()));
    }
    // Still 7 + 1 rows after the SQL-shaped searches: the text reached the query only as a value.
    EXPECT_EQ(env.count("Poi_BaseAttributes"), 8);

    // The filter stays when another category is chosen.
    q.setSearchText("caf");
    // The search is bound as the :search parameter of a like on the name cast to text, not spliced
    // into the SQL.
    EXPECT_EQ(q.lines().back(), "/*bsearchline*/ where cast(name as text) like :search");
    // Switching to category 2 keeps "caf", so only "Cafe Other" is listed.
    q.setCategory(2);
    EXPECT_EQ(listNames(q), (std::vector<std::string>{"Cafe Other"}));
}

TEST(Db3PoiList, WindowsCoverTheListInOrder) {
    PoiEnv env;
    PoiList list;
    for (int i = 0; i < 1000; ++i)
        list.push_back(poi(deg(40 + (i * 37 % 1000) * 0.01), deg(5 + i * 0.001), "P" + std::to_string(i)));
    env.pois.db3InsertPois(env.partition(3), list, false, nullptr, true);

    PoiListQuery q(env.db);
    q.setCategory(3);
    ASSERT_EQ(q.count(), 1000);
    std::vector<long long> all;
    q.forEach([&](const PoiListRow& r) {
        all.push_back(r.poiId);
        return true;
    });
    std::vector<long long> windows;
    // Windows start at 0, 128, …, 896; the last one holds only rows 896..999 (104 rows).
    for (long long offset = 0; offset < 1000; offset += 128)
        for (const auto& r : q.fetch(offset, 128))
            windows.push_back(r.poiId);
    EXPECT_EQ(windows, all);
    // A window starting at the end is empty, and a count of -1 reads to the end: 995..999 gives 5
    // rows.
    EXPECT_TRUE(q.fetch(1000, 10).empty());
    EXPECT_EQ(q.fetch(995, -1).size(), 5u);

    // Every field of a row.
    const PoiListRow r = q.fetch(0, 1).front();
    EXPECT_EQ(r.partitionId, env.pois.categoryPartition(3)->partitionId);
    EXPECT_EQ(r.coordinate, env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" +
                                       std::to_string(r.poiId)));
    EXPECT_EQ(r.nameStringId, env.scalar("select Name_String_ID from Poi_BaseAttributes where Poi_ID=" +
                                         std::to_string(r.poiId)));
    // lat and lon in the row must be exactly what decodeCoordinate gives for the stored code.
    const LatLon p = decodeCoordinate(r.coordinate);
    EXPECT_EQ(r.lat, p.lat);
    EXPECT_EQ(r.lon, p.lon);
}

// The list and the extraction come in the order of import, not in the order of the
// position codes that the duplicate search's index would give.
TEST(Db3PoiList, RowsComeInTheOrderOfImport) {
    PoiEnv env;
    PoiList list;
    std::vector<std::string> imported;
    for (int i = 0; i < 300; ++i) {
        // South to north and back, east to west: far from the order of the codes.
        list.push_back(poi(deg(60 - (i * 37 % 300) * 0.1), deg(20 - i * 0.05), "P" + std::to_string(i)));
        imported.push_back(list.back().POIName);
    }
    env.pois.db3InsertPois(env.partition(3), list, false, nullptr, true);
    // Another category's POIs between them in the table change nothing.
    env.pois.db3InsertPois(env.partition(1), {poi("50", "14", "Elsewhere")}, false, nullptr, true);
    // "Last" goes into the category's existing partition after another category's insert, so
    // Poi_IDs of another category lie between P299 and Last. The list must still end with Last.
    env.pois.db3InsertPois(env.pois.categoryPartition(3)->partitionId, {poi("-10", "-10", "Last")}, false,
                           nullptr, true);
    imported.push_back("Last");

    PoiListQuery q(env.db);
    q.setCategory(3);
    auto names = [](const std::vector<PoiListRow>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            out.push_back(r.name);
        return out;
    };
    EXPECT_EQ(names(q.fetch(0, -1)), imported);
    std::vector<std::string> paged;
    // Offsets 0, 64, …, 256; the last window reads rows 256..300 (45 rows).
    for (long long offset = 0; offset < 301; offset += 64)
        for (const auto& n : names(q.fetch(offset, 64)))
            paged.push_back(n);
    EXPECT_EQ(paged, imported);
    // The "P2" prefix matches P2, P20–P29 and P200–P299: 1 + 10 + 100 = 111 names. In import order
    // that puts P20 at position 1 and P200 at position 11.
    q.setSearchText("P2");
    const auto found = names(q.fetch(0, -1));
    ASSERT_EQ(found.size(), 111u);
    EXPECT_EQ(found[0], "P2");
    EXPECT_EQ(found[1], "P20");
    EXPECT_EQ(found[11], "P200");
    EXPECT_EQ(found.back(), "P299");

    // Without a sort: the plan walks the template's indexes in that order, so a page of a
    // large category costs what it reads and counting costs only the index.
    for (const std::string& text : {std::string(), std::string("P2")}) {
        q.setSearchText(text);
        // Column 3 of an explain query plan row is the plan step's detail text. Steps are joined
        // so one string can be searched.
        sqlite::Statement plan(env.db.connection(), "explain query plan " + q.sql());
        std::string detail;
        while (plan.step())
            detail += plan.text(3) + "; ";
        // No temporary B-tree means the plan has no sort step, with or without a search.
        EXPECT_EQ(detail.find("TEMP B-TREE"), std::string::npos) << detail;
        EXPECT_NE(detail.find("Poi_BaseAttributes_Partition (PoiPartition_ID=?)"), std::string::npos) << detail;
    }

    // The extracted file has the same order.
    PoiList scratch;
    // Writes category 3 to the named .asc file and fills scratch with the extracted POIs. The
    // result is the written path, or empty on failure.
    const auto path = env.pois.extractPoisFlow(3, env.dir.file("order.asc"), scratch);
    ASSERT_TRUE(path);
    std::vector<std::string> extracted;
    for (const auto& p : scratch)
        extracted.push_back(p.POIName);
    EXPECT_EQ(extracted, imported);
    const std::string text = readFileBytes(*path);
    // The file itself, not only the list, has P0 before P1 and P299 before Last.
    EXPECT_LT(text.find("\"P0\""), text.find("\"P1\""));
    EXPECT_LT(text.find("\"P299\""), text.find("\"Last\""));
}

TEST(Db3PoiList, CurrentPoiRecordAndDetails) {
    PoiEnv env;
    TPOIStruct full = poi("48.1", "11.5", "Blitzer A9");
    full.FHouseNo = "1";
    full.FStreet = "A9";
    full.FVillage = "Garching";
    full.FCity = "München";
    full.FRegion = "Bayern";
    full.FCountry = "Deutschland";
    full.FIsoCountry = "DE";
    full.FPhone = "110";
    env.pois.db3InsertPois(env.partition(5), {full, poi("-33.5", "-70.25", "No address")}, false, nullptr,
                           true);
    PoiListQuery q(env.db);
    q.setCategory(5);
    const auto rows = q.fetch(0, 10);
    ASSERT_EQ(rows.size(), 2u);

    // Which row holds the full record is chosen by name rather than taken from the fetch order.
    const TPOIStruct record = currentPoiRecord(rows[0].name == "Blitzer A9" ? rows[0] : rows[1]);
    // The stored code decodes to 48.09999996647238, not 48.1, and currentPoiRecord keeps those
    // digits. The list formatter rounds the same value to "48.100000". A list row carries no
    // address, so FCity is empty.
    EXPECT_EQ(record.Lat, "48.0999999664724");
    EXPECT_EQ(record.Lon, "11.5");
    EXPECT_EQ(record.POIName, "Blitzer A9");
    EXPECT_EQ(record.FCity, "");
    EXPECT_EQ(formatListDegrees(48.09999996647238), "48.100000");
    // Rounding to six decimals keeps the minus sign of a tiny negative value.
    EXPECT_EQ(formatListDegrees(-0.0000001), "-0.000000");

    const long long id =
        env.scalar("select Poi_ID from Poi_BaseAttributes where cast(Name as text)='Blitzer A9'");
    const auto d = env.pois.poiDetail(id);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->poiId, id);
    EXPECT_EQ(d->name, "Blitzer A9");
    EXPECT_EQ(d->houseNumber, "1");
    EXPECT_EQ(d->street, "A9");
    EXPECT_EQ(d->village, "Garching");
    EXPECT_EQ(d->city, "München");
    EXPECT_EQ(d->region, "Bayern");
    EXPECT_EQ(d->country, "Deutschland");
    EXPECT_EQ(d->isoCountry, "DE");
    EXPECT_EQ(d->phoneNumber, "110");
    // lat is optional here and is dereferenced; it holds the decoded value, not the typed 48.1.
    EXPECT_DOUBLE_EQ(*d->lat, 48.09999996647238);

    const long long other =
        env.scalar("select Poi_ID from Poi_BaseAttributes where cast(Name as text)='No address'");
    // A POI whose address texts are all empty still has a detail, with an empty city.
    EXPECT_EQ(env.pois.poiDetail(other)->city, "");
    // Once its address row is deleted, poiDetail gives nothing for that POI, just as for an id
    // that does not exist.
    env.db.connection().exec("delete from Poi_AddressAttributes where Poi_ID=" + std::to_string(other));
    EXPECT_FALSE(env.pois.poiDetail(other));
    EXPECT_FALSE(env.pois.poiDetail(123456));
}

// ---- extraction ----------------------------------------------------------------------------------

TEST(Db3PoiExtract, CoordinateFormat) {
    // Extract numbers keep at most seven decimals, rounded: 50.12345675 becomes 50.1234568.
    // Trailing zeros and a leading zero are dropped (".5", "-.25"). Whole numbers lose the point.
    // Anything that rounds to zero is "0" with no sign. -33.86879998967 rounds to -33.8688000 and
    // is cut to "-33.8688".
    const std::pair<double, const char*> cases[] = {{0.5, ".5"},
                                                    {14.4434440, "14.443444"},
                                                    {-0.25, "-.25"},
                                                    {14.0, "14"},
                                                    {-179.9999999, "-179.9999999"},
                                                    {0.00000004, "0"},
                                                    {-0.00000004, "0"},
                                                    {0.0, "0"},
                                                    {50.12345675, "50.1234568"},
                                                    {-33.86879998967, "-33.8688"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatExtractDegrees(value), text) << value;
    // Slash, colon, question mark, angle brackets, double quotes, bar, star, backslash and tab
    // each become "_"; spaces stay. Non-ASCII letters pass unchanged.
    EXPECT_EQ(sanitizeFileName("Speed/Red: light? <\"x\"> a|b*c\\d\te"), "Speed_Red_ light_ __x__ a_b_c_d_e");
    EXPECT_EQ(sanitizeFileName("Blitzer Česko"), "Blitzer Česko");
}

TEST(Db3PoiExtract, WritesTheCategoryAsExtendedAsc) {
    PoiEnv env;
    env.db.renameCategory(3, "Parking/Park & Ride: Café");
    TPOIStruct a = poi("50.050892", "14.443444", "Two\nlines \"quoted\"");
    a.FCountry = "CZ";
    a.FRegion = "Praha";
    a.FCity = "Praha \"1\"";
    a.FStreet = "Václavské nám.";
    a.FHouseNo = "1";
    a.FPhone = "112";
    a.FVillage = "not extracted";
    a.FIsoCountry = "CZ";
    env.pois.db3InsertPois(env.partition(3), {a, poi("-0.25", "0.5", "Café")}, false, nullptr, true);
    // Removes the address row of the last-inserted POI ("Café"), so its address fields come out as
    // empty strings.
    env.db.connection().exec("delete from Poi_AddressAttributes where Poi_ID=(select max(Poi_ID) from "
                             "Poi_BaseAttributes)");

    PoiList list;
    const auto path = env.pois.extractPoisFlow(3, env.dir.path(), list);
    ASSERT_TRUE(path);
    // Given a directory, the file takes the sanitized category name plus ".asc".
    EXPECT_EQ(*path, env.dir.file("Parking_Park & Ride_ Café.asc"));
    EXPECT_EQ(env.messages("information"), (std::vector<std::string>{"Saved as: '" + *path + "'"}));
    ASSERT_EQ(list.size(), 2u);
    // The default ASC encoding is the ANSI code page.
    EXPECT_EQ(readFileBytes(*path), "14.443444, 50.050892, \"Two\\nlines quoted\", \"CZ\", \"Praha\", "
                                    "\"Praha \"1\"\", \"V\xE1\x63lavsk\xE9 "
                                    "n\xE1m.\", \"1\", \"112\"\r\n"
                                    ".5, -.25, \"Caf\xE9\", \"\", \"\", \"\", \"\", \"\", \"\"\r\n");

    // In UTF-8 when the settings say so; an existing file is replaced.
    env.settings.writeInteger(keys::EncAsc, 0);
    const std::string target = env.dir.file("out.asc");
    writeFileBytes(target, "old");
    // An explicit file target is returned as is, and its old content is overwritten.
    ASSERT_EQ(env.pois.extractPoisFlow(3, target, list), target);
    EXPECT_NE(readFileBytes(target).find("\"Café\""), std::string::npos);
    EXPECT_EQ(readFileBytes(target).find("old"), std::string::npos);
}

TEST(Db3PoiExtract, OtherFormatsByExtensionOrChoice) {
    PoiEnv env;
    env.db.renameCategory(3, "Cafés");
    TPOIStruct a = poi("50.050892", "14.443444", "Tank & Rast");
    a.FCity = "Praha";
    a.FPhone = "112";
    env.pois.db3InsertPois(env.partition(3), {a}, false, nullptr, true);
    struct Case {
        std::string target;
        std::optional<PoiWriteFormat> format;
        std::string file;
        std::string expected;
    };
    // The format follows the extension, matched regardless of case (".KML"). An explicit format
    // overrides the extension ("named.txt" written as KML). With a directory target, the category
    // name gives the file name ("Cafés.ov2"). GPX and KML escape "&"; CSV writes it plain.
    const Case cases[] = {
        {env.dir.file("out.gpx"), std::nullopt, "out.gpx",
         "<wpt lat=\"50.050892\" lon=\"14.443444\"><name>Tank &amp; Rast</name>"},
        {env.dir.file("out.KML"), std::nullopt, "out.KML", "<coordinates>14.443444,50.050892</coordinates>"},
        {env.dir.file("out.csv"), std::nullopt, "out.csv", "Tank & Rast,50.050892,14.443444,,,Praha,,,,,112\r\n"},
        {env.dir.path(), PoiWriteFormat::Ov2, "Cafés.ov2", "Tank & Rast"},
        {env.dir.file("named.txt"), PoiWriteFormat::Kml, "named.txt", "<name>Tank &amp; Rast</name>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PoiList list;
        const auto path = env.pois.extractPoisFlow(3, c.target, list, c.format);
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, env.dir.file(c.file));
        EXPECT_NE(readFileBytes(*path).find(c.expected), std::string::npos) << readFileBytes(*path);
    }
}

TEST(Db3PoiExtract, NothingToExtract) {
    PoiEnv env;
    PoiList list = {poi("1", "2", "kept")};
    // Without a category nothing is written and no message is shown.
    EXPECT_FALSE(env.pois.extractPoisFlow(std::nullopt, env.dir.path(), list));
    EXPECT_TRUE(env.prompter.messages().empty());
    // An empty category gives one warning and no file. The caller's list keeps its old content
    // rather than being cleared.
    EXPECT_FALSE(env.pois.extractPoisFlow(1, env.dir.path(), list));
    EXPECT_EQ(env.messages("warning"), (std::vector<std::string>{"Category has no POIs!"}));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_FALSE(fs::exists(env.dir.file("Favourites.asc")));
}

// The list in memory answers every search and order exactly as the list query does.
TEST(Db3PoiList, NameIndexAnswersLikeTheQuery) {
    PoiEnv env;
    // Mixes case and accent variants, duplicate "Cafe", an empty name, and bytes that are not
    // valid UTF-8 ("caf\xC3", "\xFF\xFE").
    const std::vector<std::string> names = {
        "Cafe Roma", "CAFE",    "cafe",      "Le Cafe",     "Joe's Bar", "100% Beef", "a_b",     "axb",
        "\"Quoted\"", "Ärger",  "ärger",     "Ecole",       "École",     "é1",        "Zoo",     "zoo",
        "",          "Cafe",   "caf\xC3",  "caf\xC3\xA9", "bad \xFF\xFE", "a%b",     "_x",      "Cafe"};
    PoiList list;
    for (size_t i = 0; i < names.size(); ++i)
        // Some positions shared, so that the orders by position have ties.
        list.push_back(poi(deg(50 + static_cast<double>(i % 7) * 0.01), deg(14 - static_cast<double>(i % 5) * 0.02),
                           names[i]));
    env.pois.db3InsertPois(env.partition(1), list, false, nullptr, true);
    env.pois.db3InsertPois(env.partition(2), {poi("51", "15", "Cafe Other")}, false, nullptr, true);
    // Goes into category 1's first partition after category 2's insert, so its Poi_ID is above
    // "Cafe Other".
    env.pois.db3InsertPois(env.pois.categoryPartition(1)->partitionId, {poi("49", "13", "Cafe Late")}, false,
                           nullptr, true);
    // A second partition of the category, its POIs listed after the first one's.
    env.pois.db3InsertPois(env.partition(1), {poi("48", "12", "Cafe Second"), poi("47", "12", "a_c")}, false,
                           nullptr, true);

    const char* searches[] = {"",     "caf",   "CAF",   "%caf",    "%CAFE", "Cafe ", "100%",   "a_b",  "_",
                              "%",    "%%",    "'",     "\"",      "Joe's", "x' or '1'='1",     "ä",    "Ä",
                              "é",    "É",     "_co",   "__",      "\xC3",  "caf\xC3", "caf_", "%\xFF", "zzz",
                              "%e%a", "z%o",   "a\\%"};
    // Runs once on the template's schema, then with the poi schema version set to "1.05", so that
    // both query kinds are compared.
    for (const char* version : {"", "1.05"}) {
        if (*version)
            env.setPoiVersion(version);
        std::atomic<bool> cancel{false};
        // Reads category 1 from the raw connection handle with the database's query kind. A set
        // cancel flag gives a null result, as the last check shows.
        const std::unique_ptr<PoiNameIndex> index =
            PoiNameIndex::read(env.db.connection().handle(), env.db.poiQueryKind(), 1, cancel);
        ASSERT_TRUE(index);
        PoiListQuery q(env.db);
        q.setCategory(1);
        // Four orders, two directions and 29 search texts: 232 comparisons per schema version.
        for (const PoiListOrder order :
             {PoiListOrder::Import, PoiListOrder::Name, PoiListOrder::Latitude, PoiListOrder::Longitude})
            for (const bool descending : {false, true})
                for (const char* text : searches) {
                    SCOPED_TRACE(std::string(version) + " search '" + text + "' order " +
                                 std::to_string(static_cast<int>(order)) + (descending ? " desc" : ""));
                    q.setSearchText(text);
                    q.setOrder(order, descending);
                    std::vector<long long> expected;
                    for (const PoiListRow& r : q.fetch(0, -1))
                        expected.push_back(r.poiId);
                    std::vector<long long> got;
                    // select gives positions into the index; row(at) maps each one back to its
                    // POI.
                    for (uint32_t at : index->select(text, order, descending))
                        got.push_back(index->row(at).poiId);
                    EXPECT_EQ(got, expected);
                }
        // Typed one key at a time: each list narrows the one before.
        for (const PoiListOrder order : {PoiListOrder::Name, PoiListOrder::Latitude})
            for (const char* typed : {"Cafe R", "%e%a", "a_c"}) {
                // Starts from the full list in the same order and direction, then passes each
                // result as the candidate set for the next, longer prefix. "Cafe R" is checked as
                // "C", "Ca", … "Cafe R", and each step must equal a fresh query.
                std::vector<uint32_t> before = index->select("", order, true);
                for (size_t n = 1; n <= std::strlen(typed); ++n) {
                    const std::string text(typed, n);
                    SCOPED_TRACE(std::string(version) + " typed '" + text + "'");
                    q.setSearchText(text);
                    q.setOrder(order, true);
                    std::vector<long long> expected;
                    for (const PoiListRow& r : q.fetch(0, -1))
                        expected.push_back(r.poiId);
                    before = index->select(text, order, true, &before);
                    std::vector<long long> got;
                    for (uint32_t at : before)
                        got.push_back(index->row(at).poiId);
                    EXPECT_EQ(got, expected);
                }
            }
    }
    // A cancelled read gives no index.
    std::atomic<bool> cancel{true};
    // With cancel already set, read gives no index.
    EXPECT_FALSE(PoiNameIndex::read(env.db.connection().handle(), env.db.poiQueryKind(), 1, cancel));
}
