/*
 * Tests MapDisc's editing commands, namely copy and paste, link, unlink, unlink everywhere and
 * delete, and the helper insertIntoMemberLine that edits one group line. EditDisc writes an
 * overlay category file before loading the fixture disc. After an edit, tests check the saved
 * overlay lines, the children in the reloaded tree and the messages recorded by the
 * ScriptedPrompter. The prompter also supplies the yes or no answers for confirmations. EditDisc
 * snapshots the fixture disc and checks in its destructor that no edit changed it, so every write
 * must go to the overlay.
 */
#include "DiscFixture.h"

#include "common/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {

// Group 0 lists top-level 1 and 2. Group 1 lists groups 5, 7 and 8. Group 5 lists POIs 10, 12 and
// 14, and 7 is empty. Group 8's line has no trailing blank, and group 2 also lists 12. Categories
// 20 and 30 are in no group, so they sit under -1.
const char* kEditText = "CAR-BR 1 Top\n"
                        "CAR-BR 2 Other\n"
                        "TPD-GRP 0 1 2 \n"
                        "TPD-GRP 1 5 7 8 \n"
                        "TPD-CAT 5 Y Five\n"
                        "TPD-GRP 5 10 12 14 \n"
                        "TPD-CAT 10 N Ten\n"
                        "TPD-CAT 12 N Twelve\n"
                        "TPD-CAT 14 N Fourteen\n"
                        "TPD-CAT 7 Y Seven\n"
                        "TPD-GRP 7 \n"
                        "TPD-CAT 8 Y Eight\n"
                        "TPD-GRP 8 12 14\n"
                        "TPD-CAT 20 N Twenty\n"
                        "TPD-CAT 30 Y Thirty\n"
                        "TPD-GRP 2 12 \n";

// The fixture disc with the edit text as the overlay's English category file.
struct EditDisc {
    TestDir dir;
    std::map<std::string, std::string> before = fixture::snapshot(fixture::disc());
    MapDisc d{dir.file("localsave")};
    ScriptedPrompter p;
    // With an empty text no overlay file is written, so the disc's own category file is loaded.
    explicit EditDisc(const std::string& text = kEditText) {
        if (!text.empty())
            fixture::write(fixture::overlay(dir.file("localsave")) + "/ENG/ENG.LSC", text);
        d.load(fixture::disc());
    }
    DiscNode* node(const char* path) { return d.tree().findByPath(path); }
    std::string saved() { return readFileBytes(d.fullLocalDir() + "/ENG/ENG.LSC"); }
    // Wrapping in newlines, with one prepended to the text, matches whole lines only, including
    // the first, so "TPD-GRP 8 12 14" cannot match a longer line.
    bool hasLine(const std::string& line) { return ("\n" + saved()).find("\n" + line + "\n") != std::string::npos; }
    ~EditDisc() { EXPECT_EQ(fixture::snapshot(fixture::disc()), before); }
};

} // namespace

TEST(DiscEdit, PastePositions) {
    struct Case {
        const char* node;
        LinkMode mode;
        const char* line;
        const char* selected;
    };
    const Case cases[] = {
        {"1/5/12", LinkAfter, "TPD-GRP 5 10 12 20 14 ", "1/5/20"},
        {"1/5/12", LinkBefore, "TPD-GRP 5 10 20 12 14 ", "1/5/20"},
        {"1/5", LinkFirstChild, "TPD-GRP 5 20 10 12 14 ", "1/5/20"},
        {"1/7", LinkFirstChild, "TPD-GRP 7 20 ", "1/7/20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EditDisc e;
        // -1/20 is POI 20 under the unlinked entry.
        e.d.copyCategory(e.node("-1/20"));
        EXPECT_EQ(e.d.copiedId(), 20);
        e.d.paste(e.node(c.node), c.mode, e.p);
        EXPECT_TRUE(e.hasLine(c.line)) << e.saved();
        ASSERT_NE(e.d.selected(), nullptr);
        EXPECT_EQ(DiscTree::pathOf(e.d.selected()), c.selected);
        EXPECT_EQ(e.d.copiedId(), 20); // pasting keeps the copy
        // Pasting takes 20 out of the unlinked entry, which then holds only group 30.
        EXPECT_EQ(e.node("-1")->childCount(), 1); // 30 only
    }
}

TEST(DiscEdit, PoiNextToALevelOneNodeIsRefusedGroupIsNot) {
    EditDisc e;
    // Here the fourth argument is false for POI 20 and true for group 30. Only the group may go
    // beside level-one node 5.
    e.d.linkCategory(e.node("1/5"), 20, true, false, LinkAfter, e.p);
    EXPECT_EQ(e.p.texts("warning"),
              (std::vector<std::string>{"Can't put poi here. Only group category are allowed here!"}));
    EXPECT_TRUE(e.hasLine("TPD-GRP 1 5 7 8 "));
    e.d.linkCategory(e.node("1/5"), 30, true, true, LinkAfter, e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 1 5 30 7 8 "));
    // A group after a top-level node goes into group 0.
    e.d.linkCategory(e.node("2"), 30, true, true, LinkBefore, e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 0 1 30 2 "));
    EXPECT_EQ(DiscTree::pathOf(e.d.selected()), "30");
}

TEST(DiscEdit, UnlinkOnceAndEverywhere) {
    EditDisc e;
    // 1/5 is a group, so unlinking it only warns.
    e.d.unlinkCategory(e.node("1/5"), e.p);
    EXPECT_EQ(e.p.texts("warning"), (std::vector<std::string>{"Can't unlink POI!"}));
    // The last member without a blank after it stays.
    e.d.unlinkCategory(e.node("1/8/14"), e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 8 12 14"));
    EXPECT_EQ(e.p.texts("information"), (std::vector<std::string>{"Unlink POI done."}));
    e.d.unlinkCategory(e.node("1/8/12"), e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 8 14"));

    // Removes 12 from both group 5 and group 2. The TPD-CAT line stays and 12 reappears under the
    // unlinked entry next to 20 and 30.
    e.d.unlinkAllOccurrences(e.node("1/5/12"), e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 5 10 14 "));
    EXPECT_TRUE(e.hasLine("TPD-GRP 2 "));
    EXPECT_TRUE(e.hasLine("TPD-CAT 12 N Twelve"));
    EXPECT_EQ(fixture::childTexts(e.d.tree(), e.node("-1")),
              (std::vector<std::string>{"Twelve (12) ", "Twenty (20) ", "Thirty (30) "}));
    EXPECT_EQ(e.p.texts("information").back(), "Unlink POIs done.");
}

TEST(DiscEdit, AGroupListsACategoryOnce) {
    struct Case {
        const char* node;
        int id;
        LinkMode mode;
    } cases[] = {
        {"1/5/12", 10, LinkAfter}, {"1/5/10", 14, LinkBefore}, {"1/5", 12, LinkFirstChild}, {"1/5/14", 14, LinkAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        EditDisc e;
        // The menu's link says why nothing happened; an automatic link passes silently.
        e.d.linkCategory(e.node(c.node), c.id, true, false, c.mode, e.p);
        EXPECT_EQ(e.p.texts("warning"),
                  std::vector<std::string>{"Category " + std::to_string(c.id) + " is already a member of that group."});
        // The same link with the third argument false adds no second warning.
        e.d.linkCategory(e.node(c.node), c.id, false, false, c.mode, e.p);
        EXPECT_EQ(e.p.texts("warning").size(), 1u);
        // Neither attempt wrote anything: the overlay file is byte for byte the original text.
        EXPECT_EQ(readFileBytes(fixture::overlay(e.dir.file("localsave")) + "/ENG/ENG.LSC"), kEditText);
        EXPECT_EQ(fixture::childTexts(e.d.tree(), e.node("1/5")),
                  (std::vector<std::string>{"Ten (10) ", "Twelve (12) ", "Fourteen (14) "}));
    }
    // Another group may list it as well.
    EditDisc e;
    // Group 8 does not hold 10 yet, so the link is accepted even though group 5 lists 10.
    e.d.linkCategory(e.node("1/8/12"), 10, true, false, LinkAfter, e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 8 12 10 14"));
}

namespace {
// from must occur in kEditText; on npos, replace throws std::out_of_range.
std::string withLine(const std::string& from, const std::string& to) {
    std::string text = kEditText;
    text.replace(text.find(from), from.size(), to);
    return text;
}
} // namespace

TEST(DiscEdit, LinkedTwiceShowsTwiceAndUnlinksOneAtATime) {
    // A line that lists an id twice, as older versions could write it.
    EditDisc e(withLine("TPD-GRP 5 10 12 14 ", "TPD-GRP 5 10 12 10 14 "));
    // Each listed occurrence becomes its own child node.
    EXPECT_EQ(fixture::childTexts(e.d.tree(), e.node("1/5")),
              (std::vector<std::string>{"Ten (10) ", "Twelve (12) ", "Ten (10) ", "Fourteen (14) "}));
    // Each unlink removes one occurrence: four children become three, and the path then resolves
    // to the remaining 10.
    e.d.unlinkCategory(e.node("1/5/10"), e.p);
    EXPECT_EQ(e.node("1/5")->childCount(), 3);
    e.d.unlinkCategory(e.node("1/5/10"), e.p);
    EXPECT_TRUE(e.hasLine("TPD-GRP 5 12 14 "));
}

TEST(DiscEdit, UnlinkAllAndDeleteTakeEveryEntryOfALine) {
    // The empty group 30 listed three times in group 5 and twice in group 7.
    std::string start = withLine("TPD-GRP 5 10 12 14 ", "TPD-GRP 5 30 10 30 12 14 30 ");
    // 11 is the length of "TPD-GRP 7 \n".
    start.replace(start.find("TPD-GRP 7 \n"), 11, "TPD-GRP 7 30 30 \n");
    for (bool del : {false, true}) {
        SCOPED_TRACE(del ? "delete" : "unlink all");
        EditDisc e(start);
        // Group 5 now holds 30, 10, 30, 12, 14 and 30, which makes six children.
        ASSERT_EQ(e.node("1/5")->childCount(), 6);
        if (del)
            e.d.deleteDiscCategory(e.node("1/5/30"), e.p);
        else
            e.d.unlinkAllOccurrences(e.node("1/5/30"), e.p);
        EXPECT_TRUE(e.hasLine("TPD-GRP 5 10 12 14 ")) << e.saved();
        EXPECT_TRUE(e.hasLine("TPD-GRP 7 ")) << e.saved();
        EXPECT_EQ(e.node("1/5")->childCount(), 3);
        EXPECT_EQ(e.node("1/7")->childCount(), 0);
        // Unlinked, or gone.
        const DiscNode* left = e.d.tree().findNodeById(30);
        EXPECT_EQ(left != nullptr, !del);
        if (left) {
            // After unlinking everywhere, 30 hangs under the unlinked entry -1.
            EXPECT_EQ(left->parent()->rec.catid, -1);
        }
    }
}

TEST(DiscEdit, ConfirmationsDecide) {
    EditDisc e;
    // Each confirmation here is answered no, so both calls return false and the file stays
    // unchanged.
    e.p.answerNo();
    EXPECT_FALSE(e.d.confirmAndUnlink(e.node("1/5/12"), e.p));
    e.p.answerNo();
    EXPECT_FALSE(e.d.confirmAndDelete(e.node("1/7"), e.p));
    EXPECT_EQ(e.p.texts("confirm"), (std::vector<std::string>{"Are you sure to unlink selected item?",
                                                               "Are you sure to delete selected item?"}));
    EXPECT_EQ(e.saved(), kEditText);
    e.p.answerYes();
    // With a yes, 14 leaves group 5.
    EXPECT_TRUE(e.d.confirmAndUnlinkAll(e.node("1/5/14"), e.p));
    EXPECT_TRUE(e.hasLine("TPD-GRP 5 10 12 "));
}

TEST(DiscEdit, DeleteUserCategoryWithTablesAndIconLine) {
    // The disc's own category file is loaded, which is where category 210 comes from.
    EditDisc e("");
    const std::string tables = e.d.fullLocalDir() + "/TABLES/0/";
    fixture::write(tables + "9000.IDX", "i");
    fixture::write(tables + "9001.URL", "u");
    fixture::write(tables + "9002.IDX", "other");
    // CRLF lines. The 210 line must go, and the 100 line must stay with its CRLF.
    fixture::write(e.d.fullLocalDir() + "/LSC_EXTENSION.LSC",
                   "ICONDSC 100 0 1 /ICONS/TRAVEL.png+20+23\r\nICONDSC 210 0 1 /ICONS/CAMERA.png+20+23\r\n");
    ASSERT_TRUE(e.d.menuRules(e.node("200/210")).del);
    e.d.deleteDiscCategory(e.node("200/210"), e.p);
    const std::string text = e.saved();
    // Neither a list entry nor another line containing " 210 " is left.
    EXPECT_EQ(text.find(" 210 "), std::string::npos) << text;
    EXPECT_EQ(text.find("addition 210"), std::string::npos);
    EXPECT_TRUE(e.hasLine("TPD-GRP 200 120 "));
    EXPECT_TRUE(e.hasLine("TPD-CAT 110 N Fuel"));
    EXPECT_FALSE(std::filesystem::exists(tables + "9000.IDX"));
    EXPECT_FALSE(std::filesystem::exists(tables + "9001.URL"));
    EXPECT_TRUE(std::filesystem::exists(tables + "9002.IDX"));
    EXPECT_EQ(readFileBytes(e.d.fullLocalDir() + "/LSC_EXTENSION.LSC"), "ICONDSC 100 0 1 /ICONS/TRAVEL.png+20+23\r\n");
    // Delete first unlinks the category everywhere, then removes it, and reports each step.
    EXPECT_EQ(e.p.texts("information"), (std::vector<std::string>{"Unlink POIs done.", "Delete POI done."}));
    EXPECT_EQ(e.d.tree().findNodeById(210), nullptr);
}

TEST(DiscEdit, DeleteUnlinkedCategoryOnlySaves) {
    EditDisc e("");
    // 400 is listed by no group, so only the category file is rewritten, with one message.
    e.d.deleteDiscCategory(e.node("-1/400"), e.p);
    EXPECT_EQ(e.saved().find("TPD-CAT 400"), std::string::npos);
    EXPECT_EQ(e.p.texts("information"), (std::vector<std::string>{"Delete POI done."}));
    // Without an extension file in the overlay nothing is made there.
    EXPECT_FALSE(std::filesystem::exists(e.d.fullLocalDir() + "/LSC_EXTENSION.LSC"));
}

TEST(DiscEdit, DeleteOnANewDiscEditsTheLanguageExtensionFile) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc("disc_new"));
    // On this disc the extension file is the language's ENG_EXT.LSC. The CRLF line for 210 goes
    // and the non-ASCII line is kept byte for byte.
    fixture::write(d.fullLocalDir() + "/ENG/ENG_EXT.LSC",
                   "ICONDSC 210 0 1 /ICONS/CAMERA.png+20+23\r\nICONDSC 300 0 1 /ICONS/Ünïcode.png+20+23\n");
    ScriptedPrompter p;
    d.deleteDiscCategory(d.tree().findByPath("200/210"), p);
    EXPECT_EQ(readFileBytes(d.fullLocalDir() + "/ENG/ENG_EXT.LSC"), "ICONDSC 300 0 1 /ICONS/Ünïcode.png+20+23\n");
}

TEST(DiscEdit, LinkAndUnlinkInAGroupOfFiveThousandIds) {
    // Group 5 lists 5,000 categories; the edits split that line with a repeated group.
    std::string text = "CAR-BR 1 Top\nTPD-GRP 0 1 \nTPD-GRP 1 5 \nTPD-CAT 5 Y Five\nTPD-GRP 5 ";
    std::string cats;
    // Ids 10000 to 14999 make 5,000 members on one line.
    for (int id = 10000; id < 15000; ++id) {
        text += std::to_string(id) + " ";
        cats += "TPD-CAT " + std::to_string(id) + " N C\n";
    }
    text += "\n" + cats + "TPD-CAT 20 N Twenty\n";
    EditDisc e(text);
    ASSERT_EQ(e.node("1/5")->childCount(), 5000);
    e.d.linkCategory(e.node("1/5/14998"), 20, true, false, LinkAfter, e.p);
    // 20 goes right after the anchor 14998.
    EXPECT_NE(e.saved().find(" 14998 20 14999 \n"), std::string::npos);
    e.d.unlinkCategory(e.node("1/5/14997"), e.p);
    EXPECT_NE(e.saved().find(" 14996 14998 20 14999 \n"), std::string::npos);
    // One link and one unlink leave the count at 5,000.
    EXPECT_EQ(e.node("1/5")->childCount(), 5000);
}

TEST(DiscEdit, MemberLineEditByTagBlanks) {
    // Adding a category takes the group line only with the one blank after the tag that
    // the disc writes; linking also takes a line edited by hand with more.
    const std::string oneBlank = "TPD-GRP 5 10 12 \r\n";
    const std::string twoBlanks = "TPD-GRP  5 10 12 \r\n";
    // Group 5, the text to find and the text that replaces it: "12 " becomes "12 30 ".
    const InsertionPoint after12{5, "12 ", "12 30 "};
    const InsertionPoint firstOf5{5, "10 ", "30 10 "};
    // 11 is not on the line, so nothing is changed.
    const InsertionPoint absent{5, "11 ", "11 30 "};
    const struct {
        const std::string& text;
        const InsertionPoint& at;
        TagBlanks blanks;
        std::string expected;
    } cases[] = {
        {oneBlank, after12, TagBlanks::One, "TPD-GRP 5 10 12 30 \r\n"},
        {oneBlank, firstOf5, TagBlanks::Any, "TPD-GRP 5 30 10 12 \r\n"},
        {twoBlanks, after12, TagBlanks::Any, "TPD-GRP  5 10 12 30 \r\n"},
        {twoBlanks, after12, TagBlanks::One, twoBlanks},
        {oneBlank, absent, TagBlanks::Any, oneBlank},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + c.at.anchor);
        EXPECT_EQ(insertIntoMemberLine(c.text, c.at, c.blanks), c.expected);
    }
}
