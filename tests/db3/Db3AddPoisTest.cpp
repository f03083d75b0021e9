/*
 * These tests cover importing POIs into a category's partition, the batch list that records which
 * file fed which category, and the batch rebuild that re-imports those files. addPoisToCategory
 * creates a partition on the first import and reuses it after that, keeping its properties. It
 * updates the CountPoi attribute and saves one batch-list line per category and file. BatchList
 * reads, writes, parses and encodes those lines. loadBatchRows turns each list line into a dialog
 * row, and runBatch clears each checked category once before importing that row's file.
 */
#include "Db3PoiTestSupport.h"

#include "common/CaseFold.h"
#include "common/Error.h"
#include "poifiles/PoiFileReader.h"

#include <tuple>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// Loads the list again from disk, so the result shows what the import saved, not some in-memory
// copy.
std::vector<std::string> batchLines(PoiEnv& env) {
    BatchList list = env.pois.batchList();
    list.load();
    return list.lines();
}

// Builds the expected line, e.g. line(1, "/t/cams.asc") gives 1="/t/cams.asc". Quotes in the path
// are not doubled, so it only fits paths without quotes.
std::string line(int category, const std::string& file) {
    return std::to_string(category) + "=\"" + file + "\"";
}

} // namespace

// The first import creates the partition from the request's properties; later imports reuse it and
// ignore new properties.
TEST(Db3AddPois, NewPartitionThenReuseKeepsItsProperties) {
    PoiEnv env;
    const std::string file = env.dir.file("cams.asc");
    writeFileBytes(file, "14, 50, x\r\n");
    // Before any import, the category has no partition.
    EXPECT_FALSE(env.pois.categoryPartition(1));

    AddPoisRequest request;
    // Fields in the order zoom, priority, alert distance, as read back below.
    request.properties = {2500, 5, 200};
    const AddPoisResult first =
        env.pois.addPoisToCategory(1, 7, request, {poi("50", "14", "A")}, file, nullptr);
    ASSERT_TRUE(first.done);
    const std::string where =
        " from PoiPartition_BaseAttributes where PoiPartition_ID=" + std::to_string(first.partitionId);
    // The zoom of 2500 is stored as 250000, and categoryPartition turns it back into 2500.
    EXPECT_EQ(env.scalar("select MapZoomLevel" + where), 250000);
    EXPECT_EQ(env.scalar("select MapPriority" + where), 5);
    EXPECT_EQ(env.scalar("select AlertDistance" + where), 200);
    EXPECT_EQ(env.scalar("select Icon_ID" + where), 7);
    EXPECT_EQ(env.scalar("select PoiPartition_ID from PoiPartition_Category_Relation where Category_ID=1"),
              first.partitionId);
    const auto stored = env.pois.categoryPartition(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->partitionId, first.partitionId);
    EXPECT_EQ(stored->properties.zoom, 2500);
    EXPECT_EQ(stored->properties.priority, 5);
    EXPECT_EQ(stored->properties.alertDistance, 200);
    // DB3Load rereads the categories, so the alert flag reflects the stored AlertDistance of 200.
    env.db.DB3Load();
    EXPECT_TRUE(env.db.findCategory(1)->alert);

    // A second import appends to the same partition; other values change nothing, and
    // the same file stays one batch-list line.
    request.properties = {100, 1, 0};
    const AddPoisResult second =
        env.pois.addPoisToCategory(1, 7, request, {poi("51", "15", "B")}, file, nullptr);
    // Same category, so the partition id is the same and no second BaseAttributes row appears.
    EXPECT_EQ(second.partitionId, first.partitionId);
    EXPECT_EQ(env.count("PoiPartition_BaseAttributes"), 1);
    EXPECT_EQ(env.scalar("select MapZoomLevel" + where), 250000);
    EXPECT_EQ(env.names(first.partitionId), (std::vector<std::string>{"A", "B"}));
    // CountPoi covers both imports: A and B give 2.
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "2");
    EXPECT_EQ(batchLines(env), (std::vector<std::string>{line(1, file)}));

    // An alert distance of 0 is stored as NULL.
    const AddPoisResult other =
        env.pois.addPoisToCategory(2, 2, request, {poi("52", "16", "C")}, file, nullptr);
    // Category 2 has no partition yet, so this request's alert distance of 0 goes into a new row.
    // The same file under another category adds a second line.
    EXPECT_TRUE(env.isNull("select AlertDistance from PoiPartition_BaseAttributes where PoiPartition_ID=" +
                           std::to_string(other.partitionId)));
    EXPECT_EQ(batchLines(env), (std::vector<std::string>{line(1, file), line(2, file)}));
}

TEST(Db3AddPois, DeleteCurrentReplacesPartitionAndBatchLines) {
    PoiEnv env;
    const std::string a = env.dir.file("a.asc"), b = env.dir.file("b.asc"), c = env.dir.file("c.asc");
    for (const auto& f : {a, b, c})
        writeFileBytes(f, "14, 50, x\r\n");
    AddPoisRequest request;
    request.properties = {2500, 5, 200};
    // Category 1 gets two POIs from files a and b; category 2 also lists file a.
    const int oldPartition =
        env.pois.addPoisToCategory(1, 1, request, {poi("50", "14", "Old")}, a, nullptr).partitionId;
    env.pois.addPoisToCategory(1, 1, request, {poi("50", "15", "Old 2")}, b, nullptr);
    env.pois.addPoisToCategory(2, 2, request, {poi("50", "16", "Other")}, a, nullptr);

    // The dialog shows the stored values, so the new partition gets the same ones. The
    // duplicate check is off with this option: two records 50 cm apart both arrive.
    AddPoisRequest replace;
    // Copying the stored properties keeps the zoom at 2500, which shows up as 250000 below.
    replace.properties = env.pois.categoryPartition(1)->properties;
    replace.deleteCurrent = true;
    replace.checkDuplicates = true;
    const AddPoisResult r = env.pois.addPoisToCategory(
        1, 1, replace, {poi("48.1", "11.5", "New"), poiNear(48.1, 11.5, 0.5, 0, "New 2")}, c, nullptr);
    EXPECT_NE(r.partitionId, oldPartition);
    // The two POIs of the old category-1 partition are counted as removed.
    EXPECT_EQ(r.removed, 2);
    // Two partitions remain: the replacement for category 1 and the untouched one for category 2.
    EXPECT_EQ(env.count("PoiPartition_BaseAttributes"), 2);
    EXPECT_EQ(env.scalar("select MapZoomLevel from PoiPartition_BaseAttributes where PoiPartition_ID=" +
                         std::to_string(r.partitionId)),
              250000);
    EXPECT_EQ(env.names(r.partitionId), (std::vector<std::string>{"New", "New 2"}));
    EXPECT_EQ(env.db.countCategoryPois(1), 2);
    EXPECT_EQ(env.db.countCategoryPois(2), 1);
    // Both category-1 lines (a and b) go, category 2's line stays, and the new line for c is
    // appended last.
    EXPECT_EQ(batchLines(env), (std::vector<std::string>{line(2, a), line(1, c)}));
}

TEST(Db3AddPois, RefusalsAndNothingToImport) {
    PoiEnv env;
    // With no category selected, the call refuses without a warning.
    EXPECT_FALSE(env.pois.canAddPois(std::nullopt));
    EXPECT_TRUE(env.messages("warning").empty());
    // Category 4 has children, so it is refused with the warning; leaf 5 is accepted.
    EXPECT_FALSE(env.pois.canAddPois(4));
    EXPECT_EQ(env.messages("warning"), (std::vector<std::string>{"Cannot add POIs to parent category!"}));
    EXPECT_TRUE(env.pois.canAddPois(5));

    // An empty path, a missing file and a directory each give the same information message, three
    // in all.
    EXPECT_FALSE(env.pois.validateAddPoisDialog(""));
    EXPECT_FALSE(env.pois.validateAddPoisDialog(env.dir.file("missing.gpx")));
    EXPECT_FALSE(env.pois.validateAddPoisDialog(env.dir.path()));
    EXPECT_EQ(env.messages("information"), (std::vector<std::string>(3, "Fill all required values!")));
    const std::string file = env.dir.file("x.gpx");
    writeFileBytes(file, "<gpx/>");
    EXPECT_TRUE(env.pois.validateAddPoisDialog(file));

    // An empty POI list imports nothing: no partition row is made and the batch list file is never
    // created.
    EXPECT_FALSE(env.pois.addPoisToCategory(1, 1, {}, {}, file, nullptr).done);
    EXPECT_EQ(env.count("PoiPartition_BaseAttributes"), 0);
    EXPECT_FALSE(fs::exists(env.pois.batchListPath()));

    // Gives the icon id for a known category and an empty optional for an unknown id such as 99.
    EXPECT_EQ(env.pois.categoryIcon(6), 5);
    EXPECT_FALSE(env.pois.categoryIcon(99));
}

// The POIs are passed in directly; the empty file only supplies the batch-list path.
TEST(Db3AddPois, SkippedRecordsAreReported) {
    PoiEnv env;
    const std::string file = env.dir.file("x.asc");
    writeFileBytes(file, "");
    const AddPoisResult r = env.pois.addPoisToCategory(
        1, 1, {}, {poi("50", "14", "A"), poi("", "", "No point"), poi("x", "14", "Bad")}, file, nullptr);
    // Of three records, the empty coordinates and the non-numeric "x" are both skipped, so the
    // counts are 1 and 2 and one warning reports "2 of 3".
    EXPECT_EQ(r.counts.inserted, 1);
    EXPECT_EQ(r.counts.skipped, 2);
    EXPECT_EQ(
        env.messages("warning"),
        (std::vector<std::string>{"2 of 3 POIs were skipped because their coordinates could not be read."}));
}

// ---- batch list --------------------------------------------------------------------------------

TEST(Db3BatchList, LineFormatEncodingAndUniqueness) {
    TestDir dir;
    const std::string path = dir.file("batch.x.db3.lst");
    // The list sits beside the database as "batch." + database file name + ".lst".
    EXPECT_EQ(BatchList::pathFor("/data/maps/x.db3"), "/data/maps/batch.x.db3.lst");

    BatchList list(path, "windows-1252");
    // A list that was never saved does not exist, and loading it gives no lines.
    EXPECT_FALSE(list.exists());
    list.load();
    EXPECT_TRUE(list.lines().empty());
    // add returns true only when it appends a line; the same category and path again return false.
    EXPECT_TRUE(list.add(3, "/poi/Café.asc"));
    EXPECT_FALSE(list.add(3, "/poi/Café.asc"));
    EXPECT_FALSE(list.add(3, "/POI/CAFÉ.ASC")); // letter case does not count...
    // The same path under another category is a new line.
    EXPECT_TRUE(list.add(4, "/poi/Café.asc"));
    list.save();
    // Saved in windows-1252: é is the single byte 0xE9, each line ends in CRLF, and there is no
    // byte-order mark.
    EXPECT_EQ(readFileBytes(path), "3=\"/poi/Caf\xE9.asc\"\r\n4=\"/poi/Caf\xE9.asc\"\r\n");

    // ...unless both paths name existing, different files.
    const std::string lower = dir.file("cams.asc"), upper = dir.file("CAMS.asc");
    writeFileBytes(lower, "1");
    writeFileBytes(upper, "2");
    // Both files exist and differ, so both are added. The third spelling names no existing file,
    // so it falls back to the case-blind match and is refused.
    EXPECT_TRUE(list.add(5, lower));
    EXPECT_TRUE(list.add(5, upper));
    EXPECT_FALSE(list.add(5, dir.file("Cams.asc")));

    // A path the code page cannot hold keeps its characters: the list becomes UTF-8
    // with a byte-order mark, and reads back the same.
    EXPECT_TRUE(list.add(6, "/poi/Přehled \"nové\".asc"));
    list.save();
    const std::string bytes = readFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    // Quotes inside the path are doubled when written.
    EXPECT_NE(bytes.find("6=\"/poi/Přehled \"\"nové\"\".asc\"\r\n"), std::string::npos);
    BatchList again(path, "windows-1252");
    again.load();
    // Though windows-1252 is given, the byte-order mark makes the reread match the saved lines.
    EXPECT_EQ(again.lines(), list.lines());
    EXPECT_EQ(BatchList::dequote(BatchList::valueOf(again.lines().back())), "/poi/Přehled \"nové\".asc");

    // Gives the number of lines removed: two for category 5, none the second time, leaving the
    // lines for 3, 4 and 6.
    EXPECT_EQ(list.removeCategory(5), 2);
    EXPECT_EQ(list.removeCategory(5), 0);
    EXPECT_EQ(list.lines().size(), 3u);
}

TEST(Db3BatchList, NamesAndValues) {
    struct Case {
        const char* line;
        const char* name;
        const char* file;
    };
    // nameOf takes the text before the first '=', or the whole line without one. The value must
    // start with a quote: doubled quotes become one, a missing closing quote keeps the rest, and
    // an '=' inside quotes stays in the path.
    for (const Case& c :
         {Case{"12=\"/a/b.gpx\"", "12", "/a/b.gpx"}, Case{"1=\"a\"\"b\"", "1", "a\"b"},
          Case{"1=/a/b.gpx", "1", ""}, Case{"1=\"open", "1", "open"}, Case{"1=\"a=b\"", "1", "a=b"},
          Case{"no equals", "no equals", ""}, Case{"=\"x\"", "", "x"}}) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(BatchList::nameOf(c.line), c.name);
        EXPECT_EQ(BatchList::dequote(BatchList::valueOf(c.line)), c.file);
    }
    // Options after the quoted path (an extract's query) leave the path as it was read.
    for (const auto& [line, file, options] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"3=\"/d/de.osm.pbf\" tags=\"amenity=fuel\"", "/d/de.osm.pbf", "tags=\"amenity=fuel\""},
             {"3=\"/d/a \"\"x\"\".osm\"  tags=\"a\" bbox=\"1,2,3,4\"", "/d/a \"x\".osm", "tags=\"a\" bbox=\"1,2,3,4\""},
             {"3=\"/d/old.asc\"", "/d/old.asc", ""},
             {"3=/d/unquoted tags=\"a\"", "", ""}}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(BatchList::dequote(BatchList::valueOf(line)), file);
        EXPECT_EQ(BatchList::optionsOf(BatchList::valueOf(line)), options);
    }
    // lineFor adds one space before the options only when there are any.
    EXPECT_EQ(BatchList::lineFor(3, "/d/de.osm.pbf", "tags=\"shop\""), "3=\"/d/de.osm.pbf\" tags=\"shop\"");
    EXPECT_EQ(BatchList::lineFor(3, "/d/x.asc", ""), "3=\"/d/x.asc\"");
    // Case folding covers accented Latin, Greek and Cyrillic letters; strings of different lengths
    // never match, nor do two different invalid byte strings.
    EXPECT_TRUE(equalsIgnoringCase("ŽLUŤOUČKÝ KŮŇ ΑΒΓ ДЖ", "žluťoučký kůň αβγ дж"));
    EXPECT_FALSE(equalsIgnoringCase("abc", "abcd"));
    EXPECT_FALSE(equalsIgnoringCase("a\xFF", "a\xFE"));
    // Line names are category ids compared whole: removing 1 leaves 10 and 21.
    BatchList list("unused", "windows-1252");
    for (int id : {1, 10, 21, 1})
        list.add(id, "/f" + std::to_string(list.lines().size()));
    EXPECT_EQ(list.removeCategory(1), 2);
    EXPECT_EQ(list.lines().size(), 2u);
}

// ---- batch rebuild ---------------------------------------------------------------------------------

namespace {

// add reads the file with PoiFileReader and imports it with icon 1 and a default request, so batch
// lines come about as in a real import.
struct BatchFixture : PoiEnv {
    std::string a = dir.file("a.asc"), b = dir.file("b.asc"), c = dir.file("c.asc");
    PoiFileReader reader;
    NullProgress progress;

    void write(const std::string& file, const std::string& text) { writeFileBytes(file, text); }
    void add(int category, const std::string& file) {
        reader.setFileName(file, progress, prompter);
        pois.addPoisToCategory(category, 1, {}, reader.getPoiStruct(), file, nullptr);
    }
    // A category without a partition gives an empty list instead of failing.
    std::vector<std::string> categoryNames(int category) {
        auto p = pois.categoryPartition(category);
        return p ? names(p->partitionId) : std::vector<std::string>{};
    }
};

} // namespace

TEST(Db3BatchRebuild, RowsOfTheDialog) {
    BatchFixture env;
    env.write(env.a, "14, 50, A\r\n");
    env.add(1, env.a);
    EXPECT_TRUE(env.pois.batchRebuildAvailable());
    BatchList list = env.pois.batchList();
    list.load();
    list.add(99, env.a);                   // a category that was deleted
    list.add(2, env.dir.file("gone.asc")); // a file that was deleted
    list.save();
    // Appended as raw bytes, so a line with the non-numeric name "abc" gets past add.
    writeFileBytes(list.path(), readFileBytes(list.path()) + "abc=\"" + env.a + "\"\r\n");

    // Rows follow the file order: 1=a, 99=a, 2=gone, abc=a. Only a row with a known category and
    // an existing file is Ready, checked and checkable.
    const auto rows = env.pois.loadBatchRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].categoryId, 1);
    EXPECT_EQ(rows[0].categoryName, "Favourites");
    EXPECT_EQ(rows[0].imageBlobId, 1);
    EXPECT_EQ(rows[0].file, env.a);
    EXPECT_EQ(rows[0].status, "Ready.");
    EXPECT_TRUE(rows[0].checked);
    EXPECT_TRUE(Db3Pois::canCheckBatchRow(rows[0]));
    for (size_t i : {1u, 3u}) {
        EXPECT_FALSE(rows[i].categoryId);
        EXPECT_EQ(rows[i].categoryName, "");
        EXPECT_EQ(rows[i].status, "Category not found!");
        EXPECT_FALSE(rows[i].checked);
        EXPECT_FALSE(Db3Pois::canCheckBatchRow(rows[i]));
    }
    EXPECT_EQ(rows[2].categoryName, "Fuel stations");
    EXPECT_EQ(rows[2].status, "File not found!");
    EXPECT_FALSE(rows[2].checked);
    EXPECT_FALSE(Db3Pois::canCheckBatchRow(rows[2]));

    // The tree's language names the categories.
    env.db.selectLanguage(1);
    EXPECT_EQ(env.pois.loadBatchRows()[0].categoryName, "Favoriten");
}

TEST(Db3BatchRebuild, MissingListIsAnnounced) {
    PoiEnv env;
    EXPECT_FALSE(env.pois.batchRebuildAvailable());
    // The message holds the list's full path and a CRLF before the hint.
    EXPECT_EQ(env.messages("information"), (std::vector<std::string>{"File '" + env.pois.batchListPath() +
                                                                     "' not found!\r\nAdd some POIs 1st."}));
}

TEST(Db3BatchRebuild, RunClearsEachCategoryOnceAndImportsEveryFile) {
    BatchFixture env;
    env.write(env.a, "14, 50, A1\r\n");
    env.write(env.b, "15, 51, B1\r\n");
    env.write(env.c, "16, 52, C1\r\n");
    env.add(1, env.a);
    env.add(1, env.b);
    env.add(2, env.c);
    env.add(3, env.c);
    const int partition1 = env.pois.categoryPartition(1)->partitionId;
    // Category 3 loses its POIs and its partition relation, so its row later finds no partition.
    env.pois.DB3DeletePOIs(3, true);
    env.db.connection().exec("delete from PoiPartition_Category_Relation where Category_ID=3");
    // Saved to check that the run leaves the batch list unchanged.
    const auto listBefore = batchLines(env);
    // The files changed since they were imported.
    env.write(env.a, "14, 50, A1\r\n14.1, 50.1, A2\r\n14.2, bad, A3\r\n");
    env.write(env.b, "15, 51, B2\r\n");

    // Rows: 1=a, 1=b, 2=c, 3=c.
    auto rows = env.pois.loadBatchRows();
    ASSERT_EQ(rows.size(), 4u);
    rows[2].checked = false; // category 2 left out
    std::vector<std::pair<size_t, std::string>> seen;
    GaugeLog gauge;
    // The callback gets the row index after each status change, so seen records every step.
    env.pois.runBatch(rows, env.pois.batchDuplicates(), env.reader, gauge, [&](size_t i) {
        seen.push_back({i, rows[i].status});
    });

    EXPECT_EQ(rows[0].status, "Done.");
    EXPECT_EQ(rows[1].status, "Done.");
    EXPECT_EQ(rows[2].status, "Skipped.");
    EXPECT_EQ(rows[3].status, "PoiPartition_ID not found!");
    // Every row ends unchecked, whatever its outcome.
    for (const auto& r : rows)
        EXPECT_FALSE(r.checked);
    EXPECT_EQ(rows[0].counts.inserted, 2);
    EXPECT_EQ(rows[0].counts.skipped, 1);
    // Category 1 is cleared once and then gets both files, so B1 is gone and A1, A2, B2 remain.
    // Clearing keeps the partition id.
    EXPECT_EQ(env.categoryNames(1), (std::vector<std::string>{"A1", "A2", "B2"}));
    EXPECT_EQ(env.pois.categoryPartition(1)->partitionId, partition1);
    EXPECT_EQ(env.categoryNames(2), (std::vector<std::string>{"C1"}));
    EXPECT_EQ(batchLines(env), listBefore);
    // 4 = the three POIs of category 1 plus C1 in unchecked category 2.
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "4");
    // One warning sums up the whole run: 1 skipped of 4 read (3 from a, 1 from b).
    EXPECT_EQ(
        env.messages("warning"),
        (std::vector<std::string>{"1 of 4 POIs were skipped because their coordinates could not be read."}));
    EXPECT_EQ(env.messages("information"), (std::vector<std::string>{"Batch job finished!"}));

    // The first row clears, the second (same category) only imports.
    const std::vector<std::pair<size_t, std::string>> firstTwo = {{0, "Ready."},
                                                                  {0, "Clearing old POIs..."},
                                                                  {0, "Importing POIs..."},
                                                                  {0, "Done."},
                                                                  {1, "Ready."},
                                                                  {1, "Importing POIs..."},
                                                                  {1, "Done."}};
    EXPECT_EQ(std::vector(seen.begin(), seen.begin() + 7), firstTwo);
    EXPECT_TRUE(gauge.finished);
}

TEST(Db3BatchRebuild, DuplicateOptionAndUnreadableFile) {
    BatchFixture env;
    env.write(env.a, "14, 50, Same A\r\n");
    env.write(env.b, "14, 50, Same B\r\n");
    env.add(1, env.a);
    env.add(1, env.b);
    env.add(2, env.a);

    // With DuplBatch set, batchDuplicates is true. Both files have a record at 14, 50, so row 1's
    // B replaces row 0's A and counts one replacement.
    env.settings.writeBool(keys::DuplBatch, true);
    auto rows = env.pois.loadBatchRows();
    env.pois.runBatch(rows, env.pois.batchDuplicates(), env.reader, env.progress);
    EXPECT_EQ(env.categoryNames(1), (std::vector<std::string>{"Same B"}));
    EXPECT_EQ(rows[1].counts.replaced, 1);

    // Off, the record at the same place is added beside the first one.
    env.settings.writeBool(keys::DuplBatch, false);
    rows = env.pois.loadBatchRows();
    env.pois.runBatch(rows, env.pois.batchDuplicates(), env.reader, env.progress);
    EXPECT_EQ(env.categoryNames(1), (std::vector<std::string>{"Same A", "Same B"}));

    // A file that cannot be read stops the run; its category keeps its POIs, rows done
    // before stay done.
    env.write(env.c, "16, 52, C1\r\n");
    env.add(3, env.c);
    const std::string broken = env.dir.file("broken.gpx");
    // The name element is never closed, so reading this GPX fails.
    env.write(broken, "<gpx><wpt lat=\"1\" lon=\"2\"><name>x</wpt></gpx>");
    BatchList list = env.pois.batchList();
    list.load();
    // The list becomes 1=a, 3=broken, 3=c, so the failure comes after a finished row and before an
    // unstarted one.
    list.clear();
    list.add(1, env.a);
    list.add(3, broken);
    list.add(3, env.c);
    list.save();
    env.write(env.a, "14, 50, Newer A\r\n");
    rows = env.pois.loadBatchRows();
    // Row 0 is done with the newer file, row 2 never starts, and category 3's clearing does not
    // persist: it keeps C1 and no transaction stays open. CountPoi is 3: Newer A, category 2's
    // Same A and C1.
    EXPECT_THROW(env.pois.runBatch(rows, false, env.reader, env.progress), Error);
    EXPECT_EQ(rows[0].status, "Done.");
    EXPECT_EQ(rows[2].status, "Ready.");
    EXPECT_EQ(env.categoryNames(1), (std::vector<std::string>{"Newer A"}));
    EXPECT_EQ(env.categoryNames(3), (std::vector<std::string>{"C1"}));
    EXPECT_FALSE(env.db.connection().inTransaction());
    EXPECT_EQ(env.text("select Value from DatabaseAttribute where Name='CountPoi'"), "3");
}
