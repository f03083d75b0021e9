/*
 * Checks what MapDisc reports for one category, how it saves a language page and which menu
 * entries it enables. Each test loads the fixture disc into a MapDisc whose overlay lies below a
 * fresh localsave folder, finds nodes by id path, and inspects the CategoryDetail or MenuState
 * that comes back. The detail gathers the category file lines that concern a category, values
 * parsed from them, the icon file and the SF and ST pages. A page or icon found in the overlay is
 * preferred to the disc's copy and marked local. Saving writes into the overlay and leaves the
 * disc's files as they were.
 */
#include "DiscFixture.h"

#include "common/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::mapdisc;

TEST(DiscDetail, PoiCategoryWithEveryTag) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    const CategoryDetail c = d.showCategoryDetail(d.tree().findByPath("100/110"));
    EXPECT_EQ(c.catid, 110);
    EXPECT_EQ(c.catname, "Fuel");
    EXPECT_FALSE(c.groupcat);
    EXPECT_EQ(c.iconFile, d.tpdpath() + "/ICONS/FUEL.png");
    EXPECT_FALSE(c.iconLocal);
    // Every group line that lists 110 comes first, kept verbatim with its doubled blank. After
    // them come the TPD-CAT, ICONDSC, SA, IA, TPD-SEA, TPD-SEV and TPD-AV lines, in that order.
    EXPECT_EQ(c.involvedLines, (std::vector<std::string>{
                                   "TPD-GRP 100 110 120 130 ", "TPD-GRP 120 121 122 110  124 ", "TPD-CAT 110 N Fuel",
                                   "ICONDSC 110 0 1 /ICONS/FUEL.png+20+23", "SA 110 1,2,3", "IA 110 4,5",
                                   "TPD-SEA 110 SF_110.HTM", "TPD-SEV 110 /TABLES/0/0100.IDX SEARCH=1",
                                   "TPD-AV 110 MAX_MAP_SCALE=2000"}));
    // The icon path is the ICONDSC field up to the first '+', and iconFile above is the disc's tpd
    // path joined to it.
    EXPECT_EQ(c.iconPath, "/ICONS/FUEL.png");
    EXPECT_EQ(c.iconSizeText, "S015");
    EXPECT_EQ(c.searchAttributes, "1,2,3");
    EXPECT_EQ(c.listAttributes, "4,5");
    EXPECT_EQ(c.searchForm, "SF_110.HTM");
    EXPECT_EQ(c.url, "/TABLES/0/0100.IDX SEARCH=1");
    // mapScale is the value after MAX_MAP_SCALE= in the TPD-AV line.
    EXPECT_EQ(c.mapScale, "2000");
    EXPECT_EQ(c.sf.caption, "ENG\\SF_110.HTM");
    EXPECT_EQ(c.sf.text, "<html><body>Search form 110 ENG</body></html>\n");
    EXPECT_EQ(c.st.caption, "ENG\\ST_110.HTM");
    EXPECT_TRUE(c.st.loaded);
}

TEST(DiscDetail, MissingTagsGiveEmptyLinesAndBoxes) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    const CategoryDetail c = d.showCategoryDetail(d.tree().findByPath("100/130"));
    // The seven tag slots after the group lines stay in place, with an empty string for each
    // absent line, so one group line gives eight entries.
    EXPECT_EQ(c.involvedLines,
              (std::vector<std::string>{"TPD-GRP 100 110 120 130 ", "", "", "", "", "", "", ""}));
    EXPECT_EQ(c.iconPath, "");
    EXPECT_EQ(c.iconFile, "");
    // Without an icon line the size text is S000.
    EXPECT_EQ(c.iconSizeText, "S000");
    EXPECT_EQ(c.mapScale, "");
    // No SF page anywhere: the display stops at that page.
    EXPECT_FALSE(c.sf.loaded);
    EXPECT_NE(c.sf.error.find("SF_130.HTM"), std::string::npos);
    EXPECT_FALSE(c.st.loaded);
    // The ST page is not looked for once SF has failed, so its caption stays empty.
    EXPECT_EQ(c.st.caption, "");
}

TEST(DiscDetail, GroupsHaveNoPagesAndOverlayPagesSayLocal) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    // Both a group and the unlinked entry -1 show the bare page labels with no text.
    for (const char* path : {"100/120", "-1"}) {
        const CategoryDetail g = d.showCategoryDetail(d.tree().findByPath(path));
        EXPECT_EQ(g.sf.caption, "SF");
        EXPECT_EQ(g.st.caption, "ST");
        EXPECT_EQ(g.sf.text, "");
        EXPECT_FALSE(g.sf.loaded || g.st.loaded);
    }
    // An SF page in the overlay takes precedence over the disc's copy and its caption gets
    // "(local)". ST, still read from the disc, keeps the plain caption.
    fixture::write(d.fullLocalDir() + "/ENG/SF_110.HTM", "local page");
    fixture::write(d.fullLocalDir() + "/ICONS/FUEL.png", "x");
    const CategoryDetail c = d.showCategoryDetail(d.tree().findByPath("100/110"));
    EXPECT_EQ(c.sf.caption, "ENG\\SF_110.HTM(local)");
    EXPECT_EQ(c.sf.text, "local page");
    EXPECT_EQ(c.st.caption, "ENG\\ST_110.HTM");
    EXPECT_TRUE(c.iconLocal);
}

TEST(DiscDetail, SavingAPageWritesTheOverlayAndSelectsTheFirstNode) {
    TestDir dir;
    const auto before = fixture::snapshot(fixture::disc());
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    ScriptedPrompter p;
    d.saveLanguagePage(d.tree().findByPath("100/110"), PageKind::ST, "new\r\nst page\n", p);
    EXPECT_EQ(readFileBytes(d.fullLocalDir() + "/ENG/ST_110.HTM"), "new\nst page\n");
    EXPECT_EQ(p.texts("information"), (std::vector<std::string>{"Saved."}));
    // After a save the selection moves to the tree's first node.
    EXPECT_EQ(d.selected(), d.tree().first());
    // A group has no page to save.
    d.saveLanguagePage(d.tree().findByPath("100/120"), PageKind::SF, "x", p);
    EXPECT_FALSE(std::filesystem::exists(d.fullLocalDir() + "/ENG/SF_120.HTM"));
    // Both saves went only to the overlay; the fixture disc matches its earlier snapshot.
    EXPECT_EQ(fixture::snapshot(fixture::disc()), before);
}

TEST(DiscDetail, MenuRules) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    // One expected menu state per row. Pairs of menu entries that always agree here share a
    // column.
    struct Row {
        const char* path;
        int copyid;
        bool add, addFirst, share, pasteAfter, pasteFirst, rebuild, unlink, del;
    };
    const Row rows[] = {
        // path          copy   add    first  share  pasteA pasteF rebuild unlink del
        {"100", 0, false, false, false, false, false, false, false, false},
        {"777", 5, false, false, false, true, false, false, false, true},
        {"100/110", 5, true, false, true, true, false, false, false, false},
        {"100/120", 5, true, true, true, true, true, false, false, false},
        {"100/120", 0, true, true, true, false, false, false, false, false},
        {"200/210", 0, true, false, true, false, false, true, false, true},
        {"100/120/121", 0, true, false, true, false, false, false, true, false},
        {"-1/124", 0, true, false, true, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.path) + " copy " + std::to_string(r.copyid));
        d.selectLanguage(d.langIndex()); // empties the copy buffer
        // copyid is only used as a flag: any nonzero value copies category 110.
        if (r.copyid)
            d.copyCategory(d.tree().findByPath("100/110"));
        // For example, group 100/120 allows paste as first child only while something is copied,
        // and only POI 100/120/121 allows unlink.
        const MenuState s = d.menuRules(d.tree().findByPath(r.path));
        EXPECT_EQ(s.addAfter, r.add);
        EXPECT_EQ(s.addBefore, r.add);
        EXPECT_EQ(s.addFirstChild, r.addFirst);
        EXPECT_EQ(s.linkFirstChild, r.addFirst);
        EXPECT_EQ(s.share, r.share);
        EXPECT_EQ(s.link, r.share);
        EXPECT_EQ(s.pasteAfter, r.pasteAfter);
        EXPECT_EQ(s.pasteBefore, r.pasteAfter);
        EXPECT_EQ(s.pasteFirstChild, r.pasteFirst);
        EXPECT_EQ(s.rebuild, r.rebuild);
        EXPECT_EQ(s.unlink, r.unlink);
        EXPECT_EQ(s.unlinkAll, r.unlink);
        EXPECT_EQ(s.del, r.del);
        // Copy is enabled for every node in the table.
        EXPECT_TRUE(s.copy);
    }
}
