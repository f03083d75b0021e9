/*
 * Builds category trees from category definition text and checks their shape, lookups and icons.
 * Trees come either from a MapDisc loaded from the fixture disc or from the local treeOf helper on
 * inline text. Other cases check the readers for table-of-contents, TPD-UPI and INFO25 text, and
 * the wording of integer errors. Cyclic, deep, exploding, odd or randomly mutated input must end
 * in a tree or an Error, never a crash. A built tree ends its top level with the "[Unlinked
 * items]" node, whose catid is -1.
 */
#include "DiscFixture.h"

#include "common/Error.h"
#include "common/TextCodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {

// Builds a tree from raw text with no disc, using "[Unlinked items]" as the caption for categories
// that no group takes in. maxNodes caps the node count; the default is far above what any test
// needs, except where a test passes a lower cap to force an Error.
DiscTree treeOf(const std::string& text, size_t maxNodes = 1000000) {
    DiscTree tree;
    buildCategoryTree(CategoryText(text), tree, nullptr, "[Unlinked items]", maxNodes);
    return tree;
}

} // namespace

// Loads the fixture disc into a MapDisc backed by a temporary local save folder. Node text is
// "name (id) ", with a trailing "*" for a category with user tables.
TEST(CategoryTree, FixtureShape) {
    TestDir dir;
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    const DiscTree& t = d.tree();
    // Top level: always groups, even with an "N" flag; a member without CAR-BR has no name.
    EXPECT_EQ(fixture::childTexts(t, nullptr),
              (std::vector<std::string>{"Travel (100) ", "Services (200) ", "Leisure (300) ", " (777) ",
                                        "[Unlinked items]"}));
    // Every top-level node, the unlinked one included, is a group.
    for (const auto& top : t.topLevel())
        EXPECT_TRUE(top->rec.groupcat) << top->text;
    DiscNode* travel = t.findByPath("100");
    // Only the first member line of group 100 counts; 130 has no TPD-CAT line.
    EXPECT_EQ(fixture::childTexts(t, travel), (std::vector<std::string>{"Fuel (110) ", "Food (120) ", " (130) "}));
    EXPECT_FALSE(t.findByPath("100/130")->rec.groupcat);
    EXPECT_EQ(t.findByPath("100/130")->rec.catname, "");
    // Two blanks end the member list: 124 is not a member of 120.
    EXPECT_EQ(fixture::childTexts(t, t.findByPath("100/120")),
              (std::vector<std::string>{"Restaurants (121) ", "Cafes (122) ", "Fuel (110) "}));
    // A category in two groups gives two nodes; user tables are marked.
    EXPECT_EQ(fixture::childTexts(t, t.findByPath("200")),
              (std::vector<std::string>{"Food (120) ", "Speed cameras (210) *"}));
    // The copy of 120 under group 200 carries all three of its own children, so each occurrence of
    // a category is expanded in full.
    EXPECT_EQ(t.findByPath("200/120")->childCount(), 3);
    EXPECT_TRUE(t.findByPath("200/210")->rec.custompoi);
    EXPECT_FALSE(t.findByPath("100/110")->rec.custompoi);
    // Path "-1" names the unlinked node, which gathers categories left out of every member list,
    // such as 124 cut off from 120 by the double blank.
    EXPECT_EQ(fixture::childTexts(t, t.findByPath("-1")),
              (std::vector<std::string>{"Bakeries (124) ", "Campsites (400) "}));
    // The unlinked node has no icon and takes its caption as its catname.
    EXPECT_EQ(t.findByPath("-1")->imageIndex, -1);
    EXPECT_EQ(t.findByPath("-1")->rec.catname, "[Unlinked items]");

    // Images: six built-in ones, then the icons in order of first use; a missing file none.
    EXPECT_EQ(d.imageIds(), (TIntArray{20, 22, 23, 39, 40, 24, 100, 110, 210}));
    // Group 100 uses the first icon after the six built-in ids, so index 6 is id 100 in imageIds;
    // 110 gets index 7 wherever it appears, here under 200/120.
    EXPECT_EQ(t.findByPath("100")->imageIndex, 6);
    EXPECT_EQ(t.findByPath("200/120/110")->imageIndex, 7);
    EXPECT_EQ(t.findByPath("100/120/121")->imageIndex, -1);
    // Index 8 is id 210, whose file sits under the disc's ICONS folder.
    EXPECT_EQ(d.imageFiles()[8], d.tpdpath() + "/ICONS/CAMERA.png");
    // Loading selects the first node of the tree.
    EXPECT_EQ(d.selected(), t.first());
}

// A language file in the local save overlay replaces the disc's, whatever the file dates say, and
// the caption marks it "(local)".
TEST(CategoryTree, OverlayLanguageFileWinsEvenWhenOlder) {
    TestDir dir;
    const std::string file = fixture::overlay(dir.file("localsave")) + "/ENG/ENG.LSC";
    fixture::write(file, "CAR-BR 7 Local\nTPD-GRP 0 7 \n");
    // Backdates the overlay file twenty years, so a newest-file rule would pick the disc's copy
    // instead.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
    MapDisc d(dir.file("localsave"));
    d.load(fixture::disc());
    EXPECT_EQ(d.languageCaption(), "ENG\\ENG.lsc (local)");
    EXPECT_EQ(d.tree().first()->text, "Local (7) ");
}

TEST(CategoryTree, ByteOrderMarkAndCrLfMatchLikePlainText) {
    const std::string plain = "CAR-BR 1 A\nTPD-GRP 0 1 \nTPD-GRP 1 2 \nTPD-CAT 2 N B\n";
    // Builds the same definitions with the byte order mark the test name speaks of in front, and
    // with each "\n" turned into "\r\n".
    std::string crlf = "\xEF\xBB\xBF";
    for (char c : plain)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    DiscTree a = treeOf(definitionText(plain));
    DiscTree b = treeOf(definitionText(crlf));
    // Both trees must give node 2 under group 1 the same text, so neither the mark nor the
    // carriage returns reach the parsed names or ids.
    EXPECT_EQ(a.findByPath("1/2")->text, "B (2) ");
    EXPECT_EQ(b.findByPath("1/2")->text, "B (2) ");
}

TEST(CategoryTree, CyclicAndSelfListingGroupsEnd) {
    // 1 lists itself; 2 and 3 list each other.
    DiscTree t = treeOf("CAR-BR 1 A\nCAR-BR 2 B\nTPD-GRP 0 1 2 \nTPD-GRP 1 1 \n"
                        "TPD-CAT 1 Y A\nTPD-CAT 2 Y B\nTPD-CAT 3 Y C\nTPD-GRP 2 3 \nTPD-GRP 3 2 3 \n");
    // Group 1 listing itself yields one child, a leaf: a category already on the path is added but
    // not expanded again.
    EXPECT_EQ(fixture::childTexts(t, t.findByPath("1")), (std::vector<std::string>{"A (1) "}));
    EXPECT_FALSE(t.findByPath("1/1")->hasChildren());
    // Under 2/3 the second occurrences of 2 and 3 are leaves, so the loop between 2 and 3 ends
    // after one round.
    EXPECT_EQ(fixture::childTexts(t, t.findByPath("2/3")), (std::vector<std::string>{"B (2) ", "C (3) "}));
    EXPECT_FALSE(t.findByPath("2/3/2")->hasChildren());
    EXPECT_FALSE(t.findByPath("2/3/3")->hasChildren());
    // Group 0 listing itself ends too.
    DiscTree z = treeOf("TPD-GRP 0 0 \n");
    // Only two nodes come out; the self-listing of group 0 adds no more.
    EXPECT_EQ(z.size(), 2u);
}

TEST(CategoryTree, DeepChainsAndExplodingGroupsStayBounded) {
    // A chain in which group i lists group i+1, from 1 up to 20000.
    std::string chain = "TPD-GRP 0 1 \n";
    for (int i = 1; i < 20000; ++i)
        chain += "TPD-CAT " + std::to_string(i) + " Y G\nTPD-GRP " + std::to_string(i) + " " + std::to_string(i + 1) + " \n";
    DiscTree deep = treeOf(chain);
    // 20000 chain nodes plus the unlinked node give 20001, so the full depth is built.
    EXPECT_EQ(deep.size(), 20001u);

    // Every group lists the next one twice: 2^30 nodes unless bounded.
    std::string wide = "TPD-GRP 0 1 1 \n";
    for (int i = 1; i < 30; ++i)
        wide += "TPD-CAT " + std::to_string(i) + " Y G\nTPD-GRP " + std::to_string(i) + " " + std::to_string(i + 1) +
                " " + std::to_string(i + 1) + " \n";
    // With a cap of 100000 nodes the build throws Error instead of growing without end.
    EXPECT_THROW(treeOf(wide, 100000), Error);
}

TEST(CategoryTree, OddInputGivesATreeOrAnError) {
    // Empty text, NUL and carriage-return bytes, a non-numeric id, an id beyond 32-bit range, a
    // group line split over two lines, tab separators, and high bytes that form no valid UTF-8.
    for (std::string text : {std::string(), std::string("\0\0\r\r\n", 5), std::string("TPD-GRP 0 abc \n"),
                             std::string("TPD-GRP 0 99999999999 \n"), std::string("TPD-CAT 1 Y\nTPD-GRP 0\n1 \n"),
                             std::string("TPD-GRP 0 \t1\t \nTPD-CAT\t1\tY\tTab\n"), std::string("\xff\xfe\xfd")}) {
        try {
            DiscTree t = treeOf(definitionText(text));
            // Any input that does build still ends with the unlinked node; an Error is the only
            // other accepted outcome.
            EXPECT_EQ(t.topLevel().back()->rec.catid, -1);
        } catch (const Error&) {
        }
    }
}

TEST(CategoryTree, Lookups) {
    // Group 1 lists 10, 11 and 12, and group 2 lists 11, so 11 and its children 21 and 22 appear
    // under both top-level groups.
    DiscTree t = treeOf("CAR-BR 1 A\nCAR-BR 2 B\nTPD-GRP 0 1 2 \nTPD-GRP 1 10 11 12 \nTPD-GRP 2 11 \n"
                        "TPD-CAT 10 Y beta\nTPD-CAT 11 Y Delta\nTPD-CAT 12 N echo\nTPD-GRP 10 20 \nTPD-GRP 11 21 22 \n"
                        "TPD-CAT 20 N x\nTPD-CAT 21 N y\nTPD-CAT 22 N B\n");
    // An id held by two nodes resolves to the first one, under 1.
    EXPECT_EQ(t.findNodeById(11), t.findByPath("1/11"));
    EXPECT_EQ(t.findNodeById(99), nullptr);
    EXPECT_EQ(t.findNodeInGroup(2, 11), t.findByPath("2/11"));
    // Group id 0 stands for the top level.
    EXPECT_EQ(t.findNodeInGroup(0, 2), t.findByPath("2"));
    // 12 is a member of group 1 only, so looking it up in group 2 gives null.
    EXPECT_EQ(t.findNodeInGroup(2, 12), nullptr);
    // Gives top-level 1 for the pair 11 and 22, although 11 also sits under 2.
    EXPECT_EQ(t.findTopLevelAncestor(11, 22), t.findByPath("1"));
    // Under 1, 11 with two children is chosen over 10 with one. Under 2/11 both children are
    // leaves and 21 comes back. The childless 1/12 gives null.
    EXPECT_EQ(largestChildGroup(t.findByPath("1")), t.findByPath("1/11"));
    EXPECT_EQ(largestChildGroup(t.findByPath("2/11")), t.findByPath("2/11/21"));
    EXPECT_EQ(largestChildGroup(t.findByPath("1/12")), nullptr);
    // Names sort by letter before case: beta < Delta < echo.
    EXPECT_EQ(alphaPredecessor(t.findByPath("1"), "charlie"), t.findByPath("1/10"));
    EXPECT_EQ(alphaPredecessor(t.findByPath("1"), "Zulu"), t.findByPath("1/12"));
    EXPECT_EQ(alphaPredecessor(t.findByPath("1"), "alpha"), nullptr);
    EXPECT_EQ(alphaPredecessor(t.findByPath("1"), "beta"), nullptr);
    // Nodes named "B" are returned except those with the given id. With id 2 both copies of 22 are
    // found; with id 22 only top-level 2 is found.
    EXPECT_EQ(t.findNodesByName(2, "B"), (TTreeNodeA{t.findByPath("1/11/22"), t.findByPath("2/11/22")}));
    EXPECT_EQ(t.findNodesByName(22, "B"), (TTreeNodeA{t.findByPath("2")}));
    EXPECT_EQ(DiscTree::pathOf(t.findByPath("2/11/22")), "2/11/22");
    EXPECT_EQ(t.findByPath("2/x"), nullptr);
    // An empty path finds nothing, while "-1" reaches the unlinked node.
    EXPECT_EQ(t.findByPath(""), nullptr);
    EXPECT_EQ(t.findByPath("-1")->rec.catid, -1);

    EXPECT_EQ(indexOfId({20, 22, 23}, 22), 1);
    EXPECT_EQ(indexOfId({20, 22, 23}, 5), -1);
    // Scans up from the start id to the first one not in the list: 9000 and 9001 are taken, so
    // 9002.
    EXPECT_EQ(firstFreeId({9000, 9001, 9003}, 9000), 9002);
    EXPECT_EQ(firstFreeId({}, 9000), 9000);
    // Letters decide first and accents and case only break ties: "cafe" before "Café", "Café"
    // before "cafes", and lower case before upper for otherwise equal names.
    EXPECT_LT(compareNames("cafe", "Café"), 0);
    EXPECT_LT(compareNames("Café", "cafes"), 0);
    EXPECT_LT(compareNames("apple", "Apple"), 0);
    EXPECT_EQ(compareNames("Apple", "Apple"), 0);
}

TEST(CategoryTree, TagLineReaders) {
    // dbver takes the second parenthesised value ("EU", not "V1"), volume drops the "CD_" prefix,
    // and area is trimmed of tabs and blanks.
    const CdromToc toc = parseCdromToc("db: Nav (V1) data (EU)x\r\nVolume:  CD_12\r\nVersion: V_3 \r\nArea:\t Far away \r\n");
    EXPECT_EQ(toc.dbver, "EU");
    EXPECT_EQ(toc.volume, "12");
    EXPECT_FALSE(toc.version); // a blank after the version is not allowed
    EXPECT_EQ(toc.area, "Far away");
    // Takes the last segment of the path and ignores the text after it; any other tag yields no
    // value.
    EXPECT_EQ(parseTpdUpi("TPD-UPI 3 /a/b/UPI extra\n"), "UPI");
    EXPECT_FALSE(parseTpdUpi("TPD-UPX 3 /a/b/UPI\n"));
    // The default language is trimmed, and the entry numbered 123 is left out, so two languages
    // remain. A language's name is its path without the leading slash and file name, so
    // "/A/B/A.LSC" gives "A/B".
    const Info25 info = parseInfo25("TPD-DEF  7 \nTPD-LSC 7 /A/B/A.LSC\nTPD-LSC 123 /X/X.LSC\nTPD-LSC 8 /C/C.LSC\n");
    EXPECT_EQ(info.defaultLang, "7");
    ASSERT_EQ(info.languages.size(), 2u);
    EXPECT_EQ(info.languages[0].name, "A/B");
    EXPECT_EQ(info.languages[1].name, "C");
    EXPECT_EQ(info.languages[1].number.value, 8);
}

TEST(CategoryTree, IntegerErrorsQuoteTheTextShortAndOnOneLine) {
    // 100 two-byte characters make 200 bytes. The quote keeps 160 bytes, that is 80 whole
    // characters, then an ellipsis.
    std::string umlauts;
    for (int i = 0; i < 100; ++i)
        umlauts += "\xC3\xA4"; // ä
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"12a", "12a"},
        {"1\n2", "1 2"},
        // Cut by characters, never inside one; the old byte cut left half an "ä".
        {umlauts, umlauts.substr(0, 160) + "\xE2\x80\xA6"},
    };
    for (const Case& c : cases) {
        try {
            toInteger(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            // The message stays on one line: a newline in the text is quoted as a blank.
            EXPECT_EQ(std::string(e.what()), "'" + c.quoted + "' is not a valid integer value");
            EXPECT_TRUE(isValidUtf8(e.what()));
        }
    }
}

TEST(CategoryTree, MutatedFilesNeverCrash) {
    // The fixture's files with random bytes changed, cut or repeated: every reader gives
    // a result or an Error.
    const std::string seeds[] = {readFileBytes(fixture::disc() + "tpd/POIDATA/ENG/ENG.lsc"),
                                 readFileBytes(fixture::disc() + "tpd/POIDATA/GER/GER.lsc"),
                                 readFileBytes(fixture::disc() + "tpd/POIDATA/INFO25.PSC"),
                                 readFileBytes(fixture::disc() + "cdrom.toc")};
    // Separators, digits, tag letters, one two-byte character and one lone high byte; "sizeof
    // alphabet - 1" leaves out the terminating NUL.
    const char alphabet[] = " \t\r\n0123456789YN/+-#TPD-GRPCATSEV\xC3\xA4\xFF";
    // The fixed seed makes every run apply the same mutations.
    std::mt19937 rng(12345);
    for (int round = 0; round < 600; ++round) {
        std::string s = seeds[static_cast<size_t>(round) % 4];
        const int edits = 1 + static_cast<int>(rng() % 8);
        // One to eight edits per round: replace a byte, erase up to 19 bytes, repeat up to 39
        // bytes in place, or insert one byte. The loop stops early once the string is empty.
        for (int e = 0; e < edits && !s.empty(); ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 4) {
            case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
            case 1: s.erase(at, rng() % 20); break;
            case 2: s.insert(at, s.substr(at, rng() % 40)); break;
            default: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
            }
        }
        try {
            // The cap of 50000 keeps repeated group lines from exploding. Every reader is fed the
            // same bytes, whichever format they came from.
            DiscTree t = treeOf(definitionText(s), 50000);
            parseCdromToc(s);
            parseTpdUpi(s);
            parseInfo25(s);
        } catch (const Error&) {
        }
    }
}
