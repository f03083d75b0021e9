// Undo and redo of what a person does by hand in a database, and the single-POI edits:
// every change is recorded, taken back and done again, and the file is compared table by
// table with what it held.
#include "Db3PoiTestSupport.h"

#include "common/Error.h"

#include <functional>
#include <map>

using namespace ardelon;

namespace {

// Every row of every table of the file, with its row id, each value as SQLite quotes it
// (so a text and a blob of the same bytes, or 1 and 1.0, differ).
using Dump = std::map<std::string, std::vector<std::string>>;
// Reads every table name except SQLite's own, then learns each table's columns from a zero-row
// select. Each row becomes one string of quote(rowid) and quote(column) joined with "|", in rowid
// order. out[t] is created even for an empty table, so a table created or dropped also changes the
// dump.
Dump dump(Db3Env& env) {
    Dump out;
    std::vector<std::string> tables;
    {
        sqlite::Statement q(env.db.connection(),
                            "select name from sqlite_schema where type='table' and name not like 'sqlite_%'");
        while (q.step())
            tables.push_back(q.text(0));
    }
    for (const auto& t : tables) {
        // "limit 0" returns no rows but still reports the column names.
        sqlite::Statement cols(env.db.connection(), "select * from \"" + t + "\" limit 0");
        std::string quoted = "quote(rowid)";
        for (int i = 0; i < cols.columnCount(); ++i)
            quoted += " || '|' || quote(\"" + cols.columnName(i) + "\")";
        sqlite::Statement q(env.db.connection(), "select " + quoted + " from \"" + t + "\" order by rowid");
        auto& rows = out[t];
        while (q.step())
            rows.push_back(q.text(0));
    }
    return out;
}

// A category of POIs with every address text, as an import writes them.
struct UndoEnv : PoiEnv {
    // Poi_IDs in ascending order, so ids[i] is the i-th inserted POI ("POI 1" for ids[1]).
    std::vector<long long> ids;
    UndoEnv() {
        PoiList list;
        for (int i = 0; i < 5; ++i) {
            // Five POIs in category 1: distinct positions, a street, the city "City" and house
            // numbers 1..5. Only the odd ones (1 and 3) get a phone number.
            TPOIStruct p = poi(deg(50 + i * 0.01), deg(14 + i * 0.01), "POI " + std::to_string(i));
            p.FStreet = "Street " + std::to_string(i);
            p.FCity = "City";
            p.FHouseNo = std::to_string(i + 1);
            if (i % 2)
                p.FPhone = "+49 " + std::to_string(i);
            list.push_back(p);
        }
        pois.addPoisToCategory(1, 1, {}, list, "", nullptr);
        db.DB3Load(); // the tree's rows learn of the new partition
        sqlite::Statement q(db.connection(), "select Poi_ID from Poi_BaseAttributes order by Poi_ID");
        while (q.step())
            ids.push_back(q.int64(0));
    }
};

struct UndoCase {
    // Shown by SCOPED_TRACE so a failure names its case.
    const char* name;
    // Runs inside recordChange on a fresh UndoEnv.
    std::function<void(UndoEnv&)> change;
};

} // namespace

TEST(Db3Undo, EachEditIsTakenBackAndDoneAgainTableByTable) {
    const UndoCase cases[] = {
        {"delete one POI", [](UndoEnv& e) { e.pois.deletePois({e.ids[1]}); }},
        {"delete several POIs", [](UndoEnv& e) { e.pois.deletePois({e.ids[0], e.ids[2], e.ids[4]}); }},
        {"delete the POIs of a category", [](UndoEnv& e) { e.pois.DB3DeletePOIs(1, false); }},
        {"rename a category", [](UndoEnv& e) { e.db.renameCategory(2, "Tankstellen"); }},
        {"move a category", [](UndoEnv& e) { ASSERT_TRUE(e.db.dropCategory(2, 4)); }},
        {"move a category to the top", [](UndoEnv& e) { ASSERT_TRUE(e.db.dropCategory(5, std::nullopt)); }},
        {"delete a category", [](UndoEnv& e) { e.db.deleteCategory(3); }},
        {"add a category",
         [](UndoEnv& e) { e.db.editCategory(std::nullopt, 4, "Section control", e.db.findCategory(5)->iconId); }},
        {"change a category's icon",
         [](UndoEnv& e) {
             const auto choices = e.db.categoryIconChoices();
             ASSERT_GE(choices.size(), 2u);
             const CategoryRow& row = *e.db.findCategory(2);
             // Takes the first icon choice unless it is already the category's icon, in which case
             // the second. The assert above guarantees a second exists.
             const int other = choices[0].imageId == row.iconId ? choices[1].imageId : choices[0].imageId;
             e.db.editCategory(2, std::nullopt, row.catname, other);
         }},
        {"switch a category's alert", [](UndoEnv& e) { ASSERT_TRUE(e.db.setCategoryAlert(1, true)); }},
        {"edit a POI",
         [](UndoEnv& e) {
             PoiEdit edit = *e.pois.poiEdit(e.ids[1]);
             edit.name = "Renamed";
             edit.street.clear();   // its string row goes
             edit.region = "Bavaria"; // a new string row
             edit.lat = "48.1";
             // editPoi reports success with true.
             ASSERT_TRUE(e.pois.editPoi(e.ids[1], edit));
         }},
        {"move a POI on the map", [](UndoEnv& e) { ASSERT_TRUE(e.pois.movePoi(e.ids[3], -33.5, 151.25)); }},
        {"add a POI to a category without a partition",
         [](UndoEnv& e) { e.pois.addPoi(3, 52.5, 13.4, "Here"); }},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh environment per case, so one case's changes cannot leak into the next.
        UndoEnv env;
        const Dump before = dump(env);
        ChangeLog log = env.db.recordChange([&] { c.change(env); });
        const Dump after = dump(env);
        // A change that left the file alone would make the undo checks pass trivially, so it is
        // ruled out first.
        ASSERT_TRUE(before != after);
        ASSERT_FALSE(log.empty());

        // The same log serves for undo and redo: each revertChange flips the file between the
        // before and after states.
        env.db.revertChange(log); // undo
        EXPECT_TRUE(dump(env) == before);
        env.db.revertChange(log); // redo
        EXPECT_TRUE(dump(env) == after);
        env.db.revertChange(log); // undo again
        EXPECT_TRUE(dump(env) == before);
        // The category query follows the file.
        EXPECT_EQ(env.db.findCategory(3) != nullptr, true);
        EXPECT_TRUE(env.messages("error").empty());
    }
}

TEST(Db3Undo, AFailedChangeLeavesNothingAndRecordsNothingLater) {
    UndoEnv env;
    const Dump before = dump(env);
    // The Error thrown inside the recorded work passes out of recordChange.
    EXPECT_THROW(env.db.recordChange([&] {
        env.pois.deletePois({env.ids[0]});
        throw Error("disk full");
    }),
                 Error);
    // The deletion made before the throw is rolled back, so every table matches.
    EXPECT_TRUE(dump(env) == before);
    // No trigger or log table of the recording stays behind to slow an import down.
    EXPECT_EQ(env.scalar("select count(*) from sqlite_temp_schema"), 0);
    // A recording after the failed one still works and logs the same deletion.
    ChangeLog log = env.db.recordChange([&] { env.pois.deletePois({env.ids[0]}); });
    EXPECT_EQ(env.scalar("select count(*) from sqlite_temp_schema"), 0);
    EXPECT_FALSE(log.empty());
    // Work that changes nothing records nothing (no step in the history).
    EXPECT_TRUE(env.db.recordChange([] {}).empty());
}

TEST(Db3PoiEdit, BadInputsAreRefusedWithTheirReason) {
    // Seven decimals, as poiEdit gives them back.
    PoiEdit good;
    good.name = "Cafe";
    good.lat = "50.0870000";
    good.lon = "14.4210000";
    EXPECT_EQ(poiEditError(good), std::nullopt);

    const std::string lat = "The latitude must be a number from -90 to 90.";
    const std::string lon = "The longitude must be a number from -180 to 180.";
    const std::string lineBreak = "A POI's texts cannot contain a line break.";
    struct Bad {
        const char* what;
        std::function<void(PoiEdit&)> spoil;
        std::string message;
    };
    // Refused: a comma as the decimal mark, a leading "+", "nan", an empty text, and "1e999",
    // which overflows to infinity. A carriage return counts as a line break, just like "\n".
    const Bad cases[] = {
        {"no name", [](PoiEdit& e) { e.name.clear(); }, "A POI needs a name."},
        {"line break in the name", [](PoiEdit& e) { e.name = "Cafe\nRoma"; }, lineBreak},
        {"carriage return in the street", [](PoiEdit& e) { e.street = "Main\rStreet"; }, lineBreak},
        {"line break in the phone", [](PoiEdit& e) { e.phoneNumber = "1\n2"; }, lineBreak},
        {"latitude above 90", [](PoiEdit& e) { e.lat = "90.0000001"; }, lat},
        {"latitude below -90", [](PoiEdit& e) { e.lat = "-91"; }, lat},
        {"latitude no number", [](PoiEdit& e) { e.lat = "north"; }, lat},
        {"latitude with a comma", [](PoiEdit& e) { e.lat = "50,1"; }, lat},
        {"latitude empty", [](PoiEdit& e) { e.lat.clear(); }, lat},
        {"latitude nan", [](PoiEdit& e) { e.lat = "nan"; }, lat},
        {"latitude with a plus", [](PoiEdit& e) { e.lat = "+50"; }, lat},
        {"longitude above 180", [](PoiEdit& e) { e.lon = "180.5"; }, lon},
        {"longitude below -180", [](PoiEdit& e) { e.lon = "-200"; }, lon},
        {"longitude no number", [](PoiEdit& e) { e.lon = "14.4.2"; }, lon},
        {"longitude infinite", [](PoiEdit& e) { e.lon = "1e999"; }, lon},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.what);
        // Each case starts from the valid edit and spoils one field, so the message shown must
        // come from that field.
        PoiEdit e = good;
        b.spoil(e);
        EXPECT_EQ(poiEditError(e), b.message);
    }
    // The bounds themselves and blanks around a number are fine.
    for (auto [la, lo] : {std::pair{"90", "180"}, {"-90", "-180"}, {" 50.5 ", "0"}}) {
        PoiEdit e = good;
        e.lat = la;
        e.lon = lo;
        EXPECT_EQ(poiEditError(e), std::nullopt) << la << " " << lo;
    }
}

TEST(Db3PoiEdit, StoresTheFieldsAndRefusesBadInputWithoutChange) {
    UndoEnv env;
    const long long id = env.ids[1];
    PoiEdit e = *env.pois.poiEdit(id);
    EXPECT_EQ(e.name, "POI 1");
    EXPECT_EQ(e.street, "Street 1");
    EXPECT_EQ(e.phoneNumber, "+49 1");
    // The stored position code, kept to prove that storing the shown values again leaves it
    // unchanged.
    const long long code = env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(id));

    // Shown and stored again unchanged: nothing moves, not even by a rounding step.
    ASSERT_TRUE(env.pois.editPoi(id, e));
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(id)), code);

    const Dump before = dump(env);
    PoiEdit bad = e;
    bad.lat = "95";
    // The edit is refused, one error message shows the reason, and the dump proves no table
    // changed.
    EXPECT_FALSE(env.pois.editPoi(id, bad));
    EXPECT_EQ(env.messages("error"), std::vector<std::string>{"The latitude must be a number from -90 to 90."});
    EXPECT_TRUE(dump(env) == before);

    e.name = "Cafe Roma";
    // A cleared phone leaves PhoneNumber_String_ID NULL rather than pointing to an empty string.
    e.phoneNumber.clear();
    e.country = "CZ";
    e.lat = "50.0870000";
    e.lon = "14.4210000";
    ASSERT_TRUE(env.pois.editPoi(id, e));
    const PoiEdit stored = *env.pois.poiEdit(id);
    EXPECT_EQ(stored.name, "Cafe Roma");
    EXPECT_EQ(stored.phoneNumber, "");
    EXPECT_EQ(stored.country, "CZ");
    // The typed "50.0870000" is read back with the same seven decimals.
    EXPECT_EQ(stored.lat, "50.0870000");
    EXPECT_EQ(stored.lon, "14.4210000");
    // The Name column of Poi_BaseAttributes changes too, not only the string table.
    EXPECT_EQ(env.text("select Name from Poi_BaseAttributes where Poi_ID=" + std::to_string(id)), "Cafe Roma");
    EXPECT_TRUE(env.isNull("select PhoneNumber_String_ID from Poi_AddressAttributes where Poi_ID=" +
                           std::to_string(id)));
    // The new position is stored exactly as encodeCoordinate gives it for 50.087, 14.421.
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(id)),
              encodeCoordinate(50.087, 14.421));
    // The list and the details read the new texts.
    EXPECT_EQ(env.pois.poiDetail(id)->name, "Cafe Roma");
}

TEST(Db3PoiEdit, ADraggedMarkerChangesTheStoredPositionCode) {
    UndoEnv env;
    const long long id = env.ids[2];
    // movePoi takes degrees as doubles, not text as in an edit.
    ASSERT_TRUE(env.pois.movePoi(id, 48.1372, 11.5756));
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(id)),
              encodeCoordinate(48.1372, 11.5756));
    PoiListQuery q(env.db);
    q.setCategory(1);
    bool seen = false;
    q.forEach([&](const PoiListRow& r) {
        if (r.poiId == id) {
            seen = true;
            // Decoding the stored code may differ from the dragged position, but by less than 1e-6
            // degrees.
            EXPECT_NEAR(r.lat, 48.1372, 1e-6);
            EXPECT_NEAR(r.lon, 11.5756, 1e-6);
        }
        return true;
    });
    EXPECT_TRUE(seen);
    // Off the earth: reported, nothing stored.
    EXPECT_FALSE(env.pois.movePoi(id, 91, 0));
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(id)),
              encodeCoordinate(48.1372, 11.5756));
    EXPECT_EQ(env.messages("error").size(), 1u);
}

TEST(Db3PoiEdit, AddPoiHereAsksForANameAndKeepsTheCounts) {
    UndoEnv env;
    // A parent category takes no POIs.
    EXPECT_EQ(env.pois.addPoiAtFlow(4, 50, 10), std::nullopt);
    EXPECT_EQ(env.messages("warning"), std::vector<std::string>{"Cannot add POIs to parent category!"});
    // The scripted prompter gives "Fresh" as the next typed answer.
    env.prompter.answerText("Fresh");
    const std::optional<long long> id = env.pois.addPoiAtFlow(3, 50.5, 10.25);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(env.pois.poiEdit(*id)->name, "Fresh");
    EXPECT_EQ(env.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(*id)),
              encodeCoordinate(50.5, 10.25));
    EXPECT_EQ(env.db.countCategoryPois(3), 1);
    // UndoEnv's five POIs plus this one make the CountPoi attribute 6.
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "6");
    // A name with a line break is refused.
    env.prompter.answerText("Two\nlines");
    // The line break in the typed name is refused and the count stays at 1.
    EXPECT_EQ(env.pois.addPoiAtFlow(3, 50.5, 10.25), std::nullopt);
    EXPECT_EQ(env.db.countCategoryPois(3), 1);
}

TEST(Db3PoiList, SortsInTheQueryAndCountsTheMatches) {
    PoiEnv env;
    // name, lat, lon
    const std::tuple<const char*, double, double> rows[] = {
        {"bravo", 10, 30}, {"Alpha", -20, 5}, {"charlie", 40, -100}, {"alpha two", 0, 170}};
    PoiList list;
    for (const auto& [n, la, lo] : rows)
        list.push_back(poi(deg(la), deg(lo), n));
    env.pois.db3InsertPois(env.partition(1), list, false, nullptr, true);

    PoiListQuery q(env.db);
    q.setCategory(1);
    auto names = [&] {
        std::vector<std::string> out;
        for (const PoiListRow& r : q.fetch(0, 100))
            out.push_back(r.name);
        return out;
    };
    using V = std::vector<std::string>;
    struct Case {
        PoiListOrder order;
        bool descending;
        V expected;
    };
    const Case cases[] = {
        {PoiListOrder::Import, false, V{"bravo", "Alpha", "charlie", "alpha two"}},
        {PoiListOrder::Name, false, V{"Alpha", "alpha two", "bravo", "charlie"}},
        {PoiListOrder::Name, true, V{"charlie", "bravo", "alpha two", "Alpha"}},
        {PoiListOrder::Latitude, false, V{"Alpha", "alpha two", "bravo", "charlie"}},
        {PoiListOrder::Latitude, true, V{"charlie", "bravo", "alpha two", "Alpha"}},
        {PoiListOrder::Longitude, false, V{"charlie", "Alpha", "bravo", "alpha two"}},
        {PoiListOrder::Longitude, true, V{"alpha two", "bravo", "Alpha", "charlie"}},
    };
    for (const Case& c : cases) {
        // A single number per case: order times two plus one when descending.
        SCOPED_TRACE(static_cast<int>(c.order) * 2 + c.descending);
        q.setOrder(c.order, c.descending);
        EXPECT_EQ(names(), c.expected);
        // A window of the sorted list is the same slice of it.
        const auto window = q.fetch(1, 2);
        ASSERT_EQ(window.size(), 2u);
        EXPECT_EQ(window[0].name, c.expected[1]);
        EXPECT_EQ(window[1].name, c.expected[2]);
    }
    // The search keeps the order; the count text tells matches of the total.
    q.setOrder(PoiListOrder::Name, true);
    q.setSearchText("alpha");
    EXPECT_EQ(names(), (V{"alpha two", "Alpha"}));
    // poiCountText(total, matches) shows "matches of total"; with no match count it shows the
    // total alone.
    EXPECT_EQ(poiCountText(env.db.countCategoryPois(1), q.count()), "2 of 4");
    EXPECT_EQ(poiCountText(51, 5), "5 of 51");
    EXPECT_EQ(poiCountText(51, std::nullopt), "51");
}

TEST(Db3PoiList, SortsA105File) {
    PoiEnv env;
    // Writes "1.05" as the poi schema version and refreshes the labels, so the query is built for
    // that kind of file.
    env.setPoiVersion("1.05");
    env.pois.db3InsertPois(env.partition(1), {poi("1", "1", "zulu"), poi("2", "2", "Echo")}, false, nullptr,
                           true);
    PoiListQuery q(env.db);
    q.setCategory(1);
    q.setOrder(PoiListOrder::Name);
    const auto rows = q.fetch(0, 10);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Echo");
    EXPECT_EQ(rows[1].name, "zulu");
}
