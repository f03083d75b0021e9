/*
 * Tests icon handling on a copied database: adding PNG files as icons under their size and name
 * rules, the rows stored for each picture, importing a folder with its refusals and stops, and
 * dropping unused icons with renumbering. Each test builds a Db3Env and opens a copy, and most
 * empty the icon tables through emptyIcons before driving env.db. Results are checked with SQL
 * through env.scalar, env.text or a raw statement. Logged error, confirm and information texts are
 * read back from env.messages. Answers to yes/no questions are set on env.prompter before the call
 * that asks.
 */
#include "Db3TestSupport.h"

#include "settings/SettingsKeys.h"
#include "common/Error.h"

using namespace ardelon;

namespace {
// Start of the error logged when a picture's size is refused; the tests append the full path of
// the refused file to it.
const char* kSize = "Wrong image size ((34|39*)x39)! File: ";

// An empty icon store: the template's categories, icons and their names removed.
void emptyIcons(Db3Env& env) {
    // String rows go first because their subquery reads Name_String_ID from Image_BaseAttributes,
    // which the next statement empties.
    env.db.connection().exec(
        "delete from String_BaseAttributes where String_ID in (select Name_String_ID from Image_BaseAttributes);"
        "delete from Image_BaseAttributes; delete from ImageBlob_BaseAttributes; delete from Image_ImageBlob_Relation;"
        "delete from Category_BaseAttributes; delete from Category_ParentCategory_Relation;");
    // Master data and the tree are reloaded after the raw SQL so the in-memory icon and category
    // state matches the emptied tables; the later checks on iconImages and refreshIconList rely on
    // this.
    env.db.DB3LoadMasterData();
    env.db.DB3Load();
}
} // namespace

TEST(Db3Icons, NamesSizesAndTheStoredRows) {
    Db3Env env;
    env.openCopy();
    emptyIcons(env);
    const std::string pins = env.dir.file("in/");
    // writePng returns the bytes it wrote, so pin's stored ImageData can be compared with them
    // further down.
    const std::string pinBytes = writePng(pins + "pin.png", 34, 39);
    writePng(pins + "flag.small.png", 34, 39);
    writePng(pins + "wide.png", 39, 39);
    writePng(pins + "tall.png", 34, 40);
    writePng(pins + "noext", 34, 39);

    // 34 x 39: stored under the name up to the first dot.
    const auto pin = env.db.addIconFile(pins + "pin.png");
    ASSERT_TRUE(pin);
    const auto flag = env.db.addIconFile(pins + "flag.small.png");
    ASSERT_TRUE(flag);
    // 39 x 39 only with the setting on; 34 x 40 never.
    EXPECT_FALSE(env.db.addIconFile(pins + "wide.png"));
    EXPECT_FALSE(env.db.addIconFile(pins + "tall.png"));
    env.settings.writeBool(keys::Enable39, true);
    const auto wide = env.db.addIconFile(pins + "wide.png");
    ASSERT_TRUE(wide);
    EXPECT_FALSE(env.db.addIconFile(pins + "tall.png"));
    // Three errors in call order: wide.png before the setting, then tall.png both before and after
    // it, so tall.png appears twice.
    EXPECT_EQ(env.messages("error"), (std::vector<std::string>{kSize + pins + "wide.png", kSize + pins + "tall.png",
                                                              kSize + pins + "tall.png"}));
    // No dot at all: an empty name.
    const auto noext = env.db.addIconFile(pins + "noext");
    ASSERT_TRUE(noext);

    const auto list = env.db.refreshIconList();
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(e.iconName);
    // The names come back sorted: noext's empty name first, and the 39-pixel file listed as
    // wide@39.
    EXPECT_EQ(names, (std::vector<std::string>{"", "flag", "pin", "wide@39"}));

    // Every row: geometry 0,0,34,39,17,19 (also for the 39-pixel one), the file's bytes,
    // icon id = picture id, the current image set.
    sqlite::Statement q(env.db.connection(),
                        "select B.X,B.Y,B.W,B.H,B.HotSpotX,B.HotSpotY,B.ImageData,R.Image_ID,R.ImageBlob_ID,"
                        "R.ImageSet_ID from ImageBlob_BaseAttributes B join Image_ImageBlob_Relation R on "
                        "R.ImageBlob_ID=B.ImageBlob_ID order by B.ImageBlob_ID");
    // Columns 0 to 5 are the geometry, 6 ImageData, 7 Image_ID, 8 ImageBlob_ID and 9 ImageSet_ID;
    // the row count checked after the loop shows one row per added file.
    int rows = 0;
    while (q.step()) {
        ++rows;
        EXPECT_EQ(q.int32(0), 0);
        EXPECT_EQ(q.int32(1), 0);
        EXPECT_EQ(q.int32(2), 34);
        EXPECT_EQ(q.int32(3), 39);
        // The hotspot 17,19 is half of 34 by 39 with integer division.
        EXPECT_EQ(q.int32(4), 17);
        EXPECT_EQ(q.int32(5), 19);
        EXPECT_EQ(q.int32(7), q.int32(8));
        EXPECT_EQ(q.int32(9), env.db.currentImageSetId());
        // addIconFile returns the ImageBlob_ID, so pin's row is found by comparing column 8 with
        // it, and only that row's bytes are checked against the file.
        if (q.int32(8) == *pin) {
            EXPECT_EQ(q.blob(6), pinBytes);
        }
    }
    EXPECT_EQ(rows, 4);

    // The new pictures are in the icon list at once, without a reload.
    ASSERT_EQ(env.db.iconImages().size(), 4u);
    // The thumbnail of the 39-pixel picture is 20 by 23, and the first channel of pixel (10,10)
    // reads 200.
    const RgbaImage* thumb = env.db.iconImageForBlob(*wide);
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->width, 20);
    EXPECT_EQ(thumb->height, 23);
    EXPECT_EQ(thumb->at(10, 10)[0], 200);
    // ...and the very pictures a reload would draw from the stored bytes.
    const std::vector<uint8_t> added = thumb->pixels;
    env.db.DB3LoadMasterData();
    ASSERT_NE(env.db.iconImageForBlob(*wide), nullptr);
    EXPECT_EQ(env.db.iconImageForBlob(*wide)->pixels, added);
}

// With Enable39 on, a 39-pixel file and a 34-pixel file with the same base name cannot both be
// added, in either order, and each refusal logs a name error.
TEST(Db3Icons, TheAt39RuleRefusesBothWays) {
    Db3Env env;
    env.openCopy();
    emptyIcons(env);
    env.settings.writeBool(keys::Enable39, true);
    writePng(env.dir.file("a/pin.png"), 39, 39);
    writePng(env.dir.file("b/pin.png"), 34, 39);
    writePng(env.dir.file("c/flag.png"), 34, 39);
    writePng(env.dir.file("d/flag.png"), 39, 39);

    ASSERT_TRUE(env.db.addIconFile(env.dir.file("a/pin.png")));  // becomes pin@39
    EXPECT_FALSE(env.db.addIconFile(env.dir.file("b/pin.png"))); // pin is taken by pin@39
    ASSERT_TRUE(env.db.addIconFile(env.dir.file("c/flag.png")));
    EXPECT_FALSE(env.db.addIconFile(env.dir.file("d/flag.png"))); // tested before "@39" is added
    EXPECT_EQ(env.messages("error"), (std::vector<std::string>{"Icon name 'pin' already exists!",
                                                              "Icon name 'flag' already exists!"}));
    // Only the first file of each pair was stored.
    EXPECT_EQ(env.db.refreshIconList().size(), 2u);
}

TEST(Db3Icons, UnreadablePictureIsAnErrorNamingTheFile) {
    Db3Env env;
    env.openCopy();
    // The blob count taken here is checked again at the end to show that neither failed add left a
    // row behind.
    const long long blobs = env.scalar("select count(*) from ImageBlob_BaseAttributes");
    const std::string bad = env.dir.file("broken.png");
    std::string bytes = writePng(bad, 34, 39);
    writeFileBytes(bad, bytes.substr(0, 40)); // cut short
    try {
        env.db.addIconFile(bad);
        // FAIL is reached only if addIconFile returns instead of throwing.
        FAIL();
    } catch (const Error& e) {
        // The message quotes the path in single quotes; e.what() is streamed on failure to show
        // the text actually thrown.
        EXPECT_NE(std::string(e.what()).find("'" + bad + "'"), std::string::npos) << e.what();
    }
    writeFileBytes(bad, "not a picture at all");
    EXPECT_THROW(env.db.addIconFile(bad), Error);
    EXPECT_EQ(env.scalar("select count(*) from ImageBlob_BaseAttributes"), blobs);
}

// importIconFolder walks subfolders and takes three.PNG despite its upper-case extension. It
// passes over notes.txt and the empty file and returns the number of icons it stored: one, two and
// three.
TEST(Db3Icons, FolderImportGoesOnAfterRefusalsAndStopsOnUnreadableFiles) {
    Db3Env env;
    env.openCopy();
    const size_t before = env.db.refreshIconList().size();
    const std::string f = env.dir.file("icons/");
    writePng(f + "one.png", 34, 39);
    writePng(f + "sub/two.png", 34, 39);
    writePng(f + "sub/deeper/three.PNG", 34, 39);
    writePng(f + "sub/wrong.png", 34, 40);
    writeFileBytes(f + "empty.png", ""); // skipped: files of at least one byte
    writeFileBytes(f + "notes.txt", "x");

    RecordingProgress progress;
    // The size refusal of sub/wrong.png is logged, but the walk goes on, so the return value is 3.
    EXPECT_EQ(env.db.importIconFolder(f, &progress), 3);
    EXPECT_EQ(env.messages("error"), std::vector<std::string>{kSize + f + "sub/wrong.png"});
    EXPECT_EQ(env.db.refreshIconList().size(), before + 3);
    // The progress reaches its maximum when the walk ends.
    EXPECT_EQ(progress.position, progress.maximum);

    // A file that is no PNG stops the import; what came before it stays.
    const std::string g = env.dir.file("more/");
    writePng(g + "a1.png", 34, 39);
    writeFileBytes(g + "b2.png", "garbage");
    writePng(g + "c3.png", 34, 39);
    // The unreadable b2.png throws Error; only a1.png was stored before that, so the list grows by
    // one to before + 4.
    EXPECT_THROW(env.db.importIconFolder(g), Error);
    EXPECT_EQ(env.db.refreshIconList().size(), before + 4);
    // An empty folder path imports nothing and returns 0 without throwing.
    EXPECT_EQ(env.db.importIconFolder(""), 0);
}

// Icons i1 to i4 are added, and categories A and B use icons 2 and 4 and get POIs. Dropping unused
// icons removes 1 and 3 and renumbers 2 to 1 and 4 to 2 in every table that refers to them.
TEST(Db3Icons, DropUnusedRenumbersAndEverythingFollows) {
    Db3Env env;
    env.openCopy();
    emptyIcons(env);
    std::vector<std::string> bytes;
    for (const char* n : {"i1", "i2", "i3", "i4"})
        bytes.push_back(writePng(env.dir.file(std::string("p/") + n + ".png"), 34, 39, static_cast<uint8_t>(n[1]), 0, 0));
    for (const char* n : {"i1", "i2", "i3", "i4"})
        ASSERT_TRUE(env.db.addIconFile(env.dir.file(std::string("p/") + n + ".png")));
    // editCategory's last argument is the icon id, so the categories below rely on ids 1 to 4.
    ASSERT_EQ(env.scalar("select max(Image_ID) from Image_BaseAttributes"), 4);
    const int a = env.db.editCategory(std::nullopt, std::nullopt, "A", 2);
    const int b = env.db.editCategory(std::nullopt, std::nullopt, "B", 4);
    env.addPois(a, 1, 2);
    env.addPois(b, 1, 4);
    // The string count taken here later shows that the names of the two dropped icons were
    // deleted.
    const long long strings = env.scalar("select count(*) from String_BaseAttributes");

    // No: nothing changes.
    env.prompter.answerNo();
    // After the answer No, dropUnusedIcons returns false and all four icons remain.
    EXPECT_FALSE(env.db.dropUnusedIcons());
    EXPECT_EQ(env.db.refreshIconList().size(), 4u);

    env.prompter.answerYes();
    ASSERT_TRUE(env.db.dropUnusedIcons());
    EXPECT_EQ(env.messages("confirm").back(),
              "All unused icons will be deleted and icon index rebuilt. Are you sure?");
    const auto list = env.db.refreshIconList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].iconName, "i2");
    EXPECT_EQ(list[0].imageId, 1);
    EXPECT_EQ(list[0].imageBlobId, 1);
    EXPECT_EQ(list[1].iconName, "i4");
    EXPECT_EQ(list[1].imageId, 2);
    EXPECT_EQ(list[1].imageBlobId, 2);
    // bytes[1] is i2's file and bytes[3] i4's, so the picture data moved along with the new ids.
    EXPECT_EQ(env.text("select ImageData from ImageBlob_BaseAttributes where ImageBlob_ID=1"), bytes[1]);
    EXPECT_EQ(env.text("select ImageData from ImageBlob_BaseAttributes where ImageBlob_ID=2"), bytes[3]);
    EXPECT_EQ(env.scalar("select Icon_ID from Category_BaseAttributes where Category_ID=" + std::to_string(a)), 1);
    EXPECT_EQ(env.scalar("select Icon_ID from Category_BaseAttributes where Category_ID=" + std::to_string(b)), 2);
    // The partitions that addPois created now refer to icons 1 and 2.
    EXPECT_EQ(env.text("select group_concat(Icon_ID) from (select Icon_ID from PoiPartition_BaseAttributes order "
                       "by PoiPartition_ID)"),
              "1,2");
    EXPECT_EQ(env.text("select group_concat(Image_ID || ':' || ImageBlob_ID) from (select * from "
                       "Image_ImageBlob_Relation order by Image_ID)"),
              "1:1,2:2");
    EXPECT_EQ(env.scalar("select count(*) from String_BaseAttributes"), strings - 2); // the two names
    // Master data and tree reloaded: the tree shows both categories with their pictures.
    EXPECT_EQ(env.db.iconImages().size(), 2u);
    EXPECT_EQ(env.db.categories().size(), 2u);
    EXPECT_EQ(env.db.findCategory(b)->imageBlobId, 2);
}

// A UNIQUE failure while renumbering rolls the whole drop back. With two image sets, unused icons
// are still removed but the ids are left as they are.
TEST(Db3Icons, DropUnusedRollsBackOnErrorAndKeepsNumbersItCannotRenumber) {
    Db3Env env;
    env.openCopy();
    emptyIcons(env);
    for (const char* n : {"i1", "i2", "i3"}) {
        writePng(env.dir.file(std::string("p/") + n + ".png"), 34, 39);
        ASSERT_TRUE(env.db.addIconFile(env.dir.file(std::string("p/") + n + ".png")));
    }
    env.db.editCategory(std::nullopt, std::nullopt, "C", 3);
    // A stray picture row numbered 1 (no icon uses it): renumbering 3 -> 1 collides.
    env.db.connection().exec("delete from Image_ImageBlob_Relation where Image_ID=1;"
                             "delete from Image_BaseAttributes where Image_ID=1;");
    // The blob count before the drop is compared after it to show the rollback restored i2's
    // picture.
    const long long blobs = env.scalar("select count(*) from ImageBlob_BaseAttributes");
    env.prompter.answerYes();
    EXPECT_FALSE(env.db.dropUnusedIcons());
    ASSERT_EQ(env.messages("error").size(), 1u);
    EXPECT_NE(env.messages("error")[0].find("UNIQUE constraint failed"), std::string::npos);
    // No transaction is left open after the error.
    EXPECT_FALSE(env.db.connection().inTransaction());
    EXPECT_EQ(env.scalar("select count(*) from ImageBlob_BaseAttributes"), blobs); // i2's picture is back
    EXPECT_EQ(env.scalar("select count(*) from Image_BaseAttributes where Image_ID=2"), 1);

    // Two image sets: an icon has a picture in each, so ids cannot follow picture ids.
    // Unused icons go, the numbers stay, and the person is told.
    Db3Env env2;
    env2.openCopy();
    // Set 2 copies every blob of set 1 with its id raised by 100 and links each image to its copy,
    // so each icon has two pictures with different ids.
    env2.db.connection().exec(
        "insert into String_BaseAttributes (String_ID, Value) values (800, 'Night');"
        "insert into ImageSet_BaseAttributes values (2, 800);"
        "insert into ImageBlob_BaseAttributes (ImageBlob_ID, X, Y, W, H, HotSpotX, HotSpotY, ImageData) "
        "select ImageBlob_ID + 100, X, Y, W, H, HotSpotX, HotSpotY, ImageData from ImageBlob_BaseAttributes;"
        "insert into Image_ImageBlob_Relation select Image_ID, ImageBlob_ID + 100, 2 from Image_ImageBlob_Relation;");
    // Master data is reloaded so that dropUnusedIcons sees the second image set.
    env2.db.DB3LoadMasterData();
    env2.prompter.answerYes();
    ASSERT_TRUE(env2.db.dropUnusedIcons());
    // Exactly one information message is shown, telling that the numbers stay.
    EXPECT_EQ(env2.messages("information").size(), 1u);
    // In set 1 each icon id still equals its blob id, and in set 2 each blob id is still the icon
    // id plus 100.
    EXPECT_EQ(env2.scalar("select count(*) from Image_ImageBlob_Relation where ImageBlob_ID<>Image_ID and "
                          "ImageSet_ID=1"),
              0);
    EXPECT_EQ(env2.scalar("select count(*) from Image_ImageBlob_Relation where ImageBlob_ID=Image_ID+100"),
              env2.scalar("select count(*) from Image_ImageBlob_Relation where ImageSet_ID=2"));
    // The categories keep the icon ids they had in the copied database.
    EXPECT_EQ(env2.text("select group_concat(Icon_ID) from (select Icon_ID from Category_BaseAttributes order by "
                        "Category_ID)"),
              "1,2,3,4,4,5");
}
