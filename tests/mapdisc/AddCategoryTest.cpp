/*
 * Exercises adding a category to a loaded map disc: the proposed id and icons, the lines written
 * to the language file, the files placed in the local overlay, the rebuild list, and links into
 * alphabetical and same-named groups. Each test builds its own AddFixture. The fixture copies the
 * fixture disc into a temporary folder, patches one group line, stages the templates, points the
 * tools at a fake converter and loads the disc. Failure cases check that a refused or failed add
 * leaves the language text, overlay and rebuild list unchanged, and that a retry then adds the
 * category exactly once.
 */
#include "mapdisc/AddCategory.h"

#include "common/Error.h"
#include "common/ScriptedPrompter.h"
#include "common/TextFile.h"
#include "poifiles/PoiFileReader.h"
#include "TestDir.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace fs = std::filesystem;
using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {

// The fixture disc copied into a temporary folder (its group 120 without the double
// blank, so links into it work), a program folder with the shipped templates, and the
// fake converter.
struct AddFixture {
    // Declared first because discDir and disc are built from it, and members are initialised in
    // declaration order.
    TestDir dir;
    std::string discDir = dir.file("disc") + "/";
    AddCategoryTools tools;
    // Overlay root for local changes; the refusal tests check that it is still absent afterwards.
    MapDisc disc{dir.file("program/localsave")};
    ScriptedPrompter prompter;

    AddFixture() {
        // The tests work on a copy, so adds never alter the shared fixture disc.
        fs::copy(std::string(ARDELON_MAPDISC_FIXTURES) + "/disc", discDir, fs::copy_options::recursive);
        std::string lsc = discDir + "tpd/POIDATA/ENG/ENG.lsc";
        std::string text = readFileBytes(lsc);
        // Group 120 becomes 121 122 124 with single blanks, which is the form every expected group
        // line in these tests starts from.
        replace(text, "TPD-GRP 120 121 122 110  124 ", "TPD-GRP 120 121 122 124 ");
        writeFileBytes(lsc, text);
        fs::create_directories(dir.file("program"));
        // The add reads these templates from the program folder; one test deletes SF_TEMPL.HTM to
        // make a tool go missing.
        for (const char* t : {"TEMPLATE.LSC", "TEMPLATE_GRP.LSC", "SF_TEMPL.HTM", "ST_TEMPL.HTM",
                              "LSC_EXTENSION_TEMPL.LSC", "LSC_EXTENSION_TEMPL_NEW.LSC"})
            fs::copy_file(std::string(ARDELON_BIN_DIR) + "/" + t, dir.file(std::string("program/") + t));
        tools.paths = AppPaths::forFolder(dir.file("program"));
        // Table building runs this program; setting the ARDELON_FAKE_CONVERTER environment
        // variable to "fail" makes it fail.
        tools.converter.program = ARDELON_FAKE_CONVERTER;
        disc.load(discDir);
    }
    // ASSERT_NE only returns from this void helper. A missing pattern therefore marks the test
    // failed, but the caller carries on with the text unchanged.
    static void replace(std::string& text, const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
    // A path that is not in the tree is recorded as a failure, and null is still returned to the
    // caller.
    DiscNode* node(const std::string& path) {
        DiscNode* n = disc.tree().findByPath(path);
        EXPECT_NE(n, nullptr) << path;
        return n;
    }
    // Default request: id 9000, an icon copied from the disc's FUEL.png under a new name, two data
    // lines for the tables, and no alphabetical or brand link, so only the chosen position is
    // linked.
    NewCategoryRequest poiRequest(const std::string& name) {
        NewCategoryRequest r;
        r.id = 9000;
        r.name = name;
        r.iconFile = discDir + "tpd/POIDATA/ICONS/FUEL.png";
        r.iconName = "CAFE_MULLER__NORD";
        r.poiFile = dir.file("cafes.asc");
        r.dataList = {"8.1, 50.2, \"Cafe A\"", "8.2, 50.3, \"Cafe B\""};
        r.alphaLink = false;
        r.brandLink = false;
        return r;
    }
    std::string overlay(const std::string& rel) const { return disc.fullLocalDir() + "/" + rel; }
    bool languageFileSaved() const { return fs::exists(overlay("ENG/ENG.LSC")) || fs::exists(overlay("ENG/ENG.lsc")); }
};

// Matches a whole CR LF line. The leading "\r\n" lets the first line match, and the trailing one
// keeps "TPD-GRP 9000 " from matching a longer line such as "TPD-GRP 9000 1 ".
bool hasLine(const std::string& text, const std::string& line) {
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

} // namespace

TEST(AddCategory, ProposalAndRefusals) {
    AddFixture f;
    auto p = proposeNewCategory(f.disc, f.node("100/120"), f.prompter);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, 9000);
    EXPECT_EQ(p->iconNames, (std::vector<std::string>{"CAMERA", "FUEL", "MISSING", "TRAVEL"}));
    // An id that names a tree image (20, 22-24 are built in) or that some category
    // already has is never proposed, icon or not.
    const struct {
        int from, proposed;
    } firstIds[] = {{20, 21}, {22, 25}, {121, 123}};
    // Reloading with idxFrom moves where the search for a free id starts. From 22 it skips the
    // built-in 22 to 24 and lands on 25; from 121 it skips categories 121 and 122 and gives 123.
    for (const auto& c : firstIds) {
        SCOPED_TRACE(c.from);
        LoadOptions options;
        options.idxFrom = c.from;
        f.disc.load(f.discDir, options);
        EXPECT_EQ(proposeNewCategory(f.disc, f.node("100/120"), f.prompter)->id, c.proposed);
    }

    // Node 100 gets no proposal. A plain category placed after 120 would become a member of 100,
    // where only groups are allowed. Each refusal gives one warning and creates no overlay.
    EXPECT_FALSE(proposeNewCategory(f.disc, f.node("100"), f.prompter));
    EXPECT_FALSE(addCategory(f.disc, f.node("100/120"), LinkAfter, f.poiRequest("X"), f.tools, f.prompter));
    EXPECT_EQ(f.prompter.texts("warning"),
              (std::vector<std::string>{"Can't add poi here!", "Can't add poi here. Only group category is allowed here!"}));
    EXPECT_FALSE(fs::exists(f.disc.fullLocalDir()));
}

TEST(AddCategory, PoiCategoryAfterANode) {
    AddFixture f;
    // Accents and brackets stay in the TPD-CAT line; the icon name is passed already reduced to
    // capitals and underscores.
    NewCategoryRequest r = f.poiRequest("Café Müller (Nord)");
    ASSERT_TRUE(addCategory(f.disc, f.node("100/120/121"), LinkAfter, r, f.tools, f.prompter));
    EXPECT_EQ(f.prompter.texts("information"), std::vector<std::string>{"Add POI done."});

    const std::string& text = f.disc.categoryText();
    // LinkAfter 121 inserts 9000 directly after 121 in group 120's member line.
    EXPECT_TRUE(hasLine(text, "TPD-GRP 120 121 9000 122 124 ")) << text;
    EXPECT_TRUE(hasLine(text, "TPD-CAT 9000 N Café Müller (Nord)"));
    EXPECT_TRUE(hasLine(text, "ICONDSC 9000 S028 /ICONS/CAFE_MULLER__NORD.png"));
    // Tables numbered after the highest in use (0100), below the TABLES folder.
    EXPECT_TRUE(hasLine(text, "TPD-SEV 9000 /TABLES/0/0102.IDX /TABLES/0/0103.URL")) << text;
    EXPECT_EQ(readFileBytes(f.overlay("TABLES/0/0103.URL")), "8.1, 50.2, \"Cafe A\"\r\n8.2, 50.3, \"Cafe B\"\r\n");
    EXPECT_TRUE(fs::exists(f.overlay("TABLES/0/0102.IDX")));
    EXPECT_TRUE(fs::exists(f.overlay("ENG/SF_9000.HTM")));
    EXPECT_TRUE(fs::exists(f.overlay("ENG/ST_9000.HTM")));
    EXPECT_EQ(readFileBytes(f.overlay("ICONS/CAFE_MULLER__NORD.png")),
              readFileBytes(f.discDir + "tpd/POIDATA/ICONS/FUEL.png"));
    // The extension line goes before the first greater id, CR LF in the ANSI file.
    EXPECT_EQ(readFileBytes(f.overlay("LSC_EXTENSION.LSC")),
              "ICONDSC 100 0 1 /ICONS/TRAVEL.png+20+23\r\nICONDSC 210 0 1 /ICONS/CAMERA.png+20+23\r\n"
              "ICONDSC 9000 S028 /ICONS/CAFE_MULLER__NORD.png\r\n");
    // The rebuild list in the program's data folder maps the id to its quoted source file.
    EXPECT_EQ(readFileBytes(f.tools.paths.dataFile("poidata.EU_2012.ENG.lst")),
              "9000=\"" + f.dir.file("cafes.asc") + "\"\r\n");
    ASSERT_NE(f.disc.selected(), nullptr);
    // The new node becomes the selection and is flagged as a custom POI.
    EXPECT_EQ(DiscTree::pathOf(f.disc.selected()), "100/120/9000");
    EXPECT_TRUE(f.disc.selected()->rec.custompoi);
    EXPECT_TRUE(f.languageFileSaved());

    // Rebuilding the new category keeps its numbers.
    std::string newer = f.dir.file("newer.asc");
    writeFileBytes(newer, "9.0,51.0,\"Only\"\r\n");
    PoiFileReader reader;
    NullProgress progress;
    ScriptedPrompter p;
    // Rebuilding reuses the pair 0102/0103. The input "9.0,51.0" comes back as "9.0, 51.0", so
    // lines are re-formatted rather than copied.
    rebuildCategoryTables(f.disc, f.disc.selected(), newer, f.tools, reader, progress, p);
    EXPECT_EQ(p.texts("information"), std::vector<std::string>{"Rebuild done.\nFiles: 0102.IDX + 0103.URL"});
    EXPECT_EQ(readFileBytes(f.overlay("TABLES/0/0103.URL")), "9.0, 51.0, \"Only\"\r\n");
}

// Three fixtures: a missing template, a converter path that does not exist, and a converter that
// exits with failure. Each must throw before the language file is saved.
TEST(AddCategory, NothingWrittenToTheLanguageFileWhenAToolIsMissingOrFails) {
    {
        AddFixture f;
        fs::remove(f.tools.paths.dataFile("SF_TEMPL.HTM"));
        try {
            addCategory(f.disc, f.node("100/120/121"), LinkAfter, f.poiRequest("A"), f.tools, f.prompter);
            FAIL();
        } catch (const Error& e) {
            // The error names the missing template.
            EXPECT_NE(std::string(e.what()).find("SF_TEMPL.HTM"), std::string::npos);
        }
        EXPECT_FALSE(fs::exists(f.disc.fullLocalDir()));
    }
    {
        AddFixture f;
        f.tools.converter.program = f.dir.file("program/asc2idxurl");
        EXPECT_THROW(addCategory(f.disc, f.node("100/120/121"), LinkAfter, f.poiRequest("A"), f.tools, f.prompter),
                     Error);
        EXPECT_FALSE(f.languageFileSaved());
    }
    {
        AddFixture f;
        ::setenv("ARDELON_FAKE_CONVERTER", "fail", 1);
        EXPECT_THROW(addCategory(f.disc, f.node("100/120/121"), LinkAfter, f.poiRequest("A"), f.tools, f.prompter),
                     Error);
        ::unsetenv("ARDELON_FAKE_CONVERTER");
        EXPECT_FALSE(f.languageFileSaved());
        // No tables, no rebuild list entry and no success message remain.
        EXPECT_FALSE(fs::exists(f.overlay("TABLES/0/0102.IDX")));
        EXPECT_FALSE(fs::exists(f.tools.paths.dataFile("poidata.EU_2012.ENG.lst")));
        EXPECT_TRUE(f.prompter.texts("information").empty());
    }
}

TEST(AddCategory, GroupCategoryWithoutGroupLineStaysUnlinked) {
    AddFixture f;
    NewCategoryRequest r = f.poiRequest("Fuel brands");
    r.group = true;
    r.iconName = "FUEL"; // exists on the disc: reused after the message
    r.alphaLink = true;
    // 130 is listed in group 100 but has no lines, so no member line of its own.
    ASSERT_TRUE(addCategory(f.disc, f.node("100/130"), LinkFirstChild, r, f.tools, f.prompter));
    // Reusing the existing icon is reported before the success message.
    EXPECT_EQ(f.prompter.texts("information"),
              (std::vector<std::string>{"Icon name FUEL already exists in map, going to use existing one.",
                                        "Add POI done."}));
    const std::string& text = f.disc.categoryText();
    EXPECT_TRUE(hasLine(text, "TPD-CAT 9000 Y Fuel brands"));
    // A group gets a TPD-CAT flagged Y and an empty member line, but no TPD-SEV line, tables,
    // pages or rebuild list entry.
    EXPECT_TRUE(hasLine(text, "TPD-GRP 9000 ")); // children can be added to it
    EXPECT_TRUE(hasLine(text, "ICONDSC 9000 S015 /ICONS/FUEL.png"));
    EXPECT_EQ(text.find("TPD-SEV 9000"), std::string::npos);
    DiscNode* n = f.disc.tree().findNodeById(9000);
    ASSERT_NE(n, nullptr);
    // With no member line to join, the node hangs under the parent whose catid is -1.
    EXPECT_EQ(n->parent()->rec.catid, -1); // "[Unlinked items]"
    // The reused icon is not copied into the overlay.
    EXPECT_FALSE(fs::exists(f.overlay("ICONS/FUEL.png")));
    EXPECT_FALSE(fs::exists(f.overlay("ENG/SF_9000.HTM")));
    EXPECT_FALSE(fs::exists(f.overlay("TABLES")));
    EXPECT_FALSE(fs::exists(f.tools.paths.dataFile("poidata.EU_2012.ENG.lst")));
}

TEST(AddCategory, AlphabeticalLink) {
    AddFixture f;
    NewCategoryRequest r = f.poiRequest("Bistro");
    r.alphaLink = true;
    // The target is the largest group of the new node's top-level category: Food (120).
    // "Restaurants", its first member, sorts after "Bistro": it would go first, but the
    // group already lists it after 122, and a group lists a category once.
    ASSERT_TRUE(addCategory(f.disc, f.node("100/120/122"), LinkAfter, r, f.tools, f.prompter));
    EXPECT_TRUE(hasLine(f.disc.categoryText(), "TPD-GRP 120 121 122 9000 124 ")) << f.disc.categoryText();
}

TEST(AddCategory, DefaultLinksNeverListTheCategoryTwice) {
    // With the default options the alphabetical link targets group 120, where the new
    // category has just been put: "Sandwiches" sorts right after 121, "Bistro" first.
    for (const char* name : {"Sandwiches", "Bistro", "Zoo"}) {
        SCOPED_TRACE(name);
        AddFixture f;
        NewCategoryRequest r = f.poiRequest(name);
        r.alphaLink = true;
        r.brandLink = true;
        ASSERT_TRUE(addCategory(f.disc, f.node("100/120/121"), LinkAfter, r, f.tools, f.prompter));
        EXPECT_TRUE(hasLine(f.disc.categoryText(), "TPD-GRP 120 121 9000 122 124 ")) << f.disc.categoryText();
        // Four children: 121, 122 and 124 from the patched line, plus 9000. The alphabetical link
        // therefore added no second entry, whatever the name's sort position.
        EXPECT_EQ(f.node("100/120")->childCount(), 4);

        // Deleting it leaves no entry pointing at nothing.
        f.disc.deleteDiscCategory(f.node("100/120/9000"), f.prompter);
        EXPECT_TRUE(hasLine(f.disc.categoryText(), "TPD-GRP 120 121 122 124 ")) << f.disc.categoryText();
        EXPECT_EQ(f.disc.tree().findNodeById(9000), nullptr);
    }
}

TEST(AddCategory, BrandLinkIntoSameNamedGroups) {
    AddFixture f;
    // A second "Food" group under Services, with two members.
    std::string text = f.disc.categoryText();
    // Makes 220 a member of group 200 and appends its lines, then saves the text, so the disc
    // holds two groups named Food.
    AddFixture::replace(text, "TPD-GRP 200 120 210 ", "TPD-GRP 200 120 210 220 ");
    text += "TPD-CAT 220 Y Food\r\nTPD-GRP 220 221 222 \r\nTPD-CAT 221 N Diners\r\nTPD-CAT 222 N Grills\r\n";
    f.disc.saveLanguageFile(text, true);
    NewCategoryRequest r = f.poiRequest("Bistro");
    r.brandLink = true;
    // The new node is the second member of 120 (after 121), so in the other Food group it
    // goes before that group's second member.
    ASSERT_TRUE(addCategory(f.disc, f.node("100/120/121"), LinkAfter, r, f.tools, f.prompter));
    // 9000 is the second member of 120, after 121, so in 220 it goes before 222, that group's
    // second member.
    EXPECT_TRUE(hasLine(f.disc.categoryText(), "TPD-GRP 220 221 9000 222 ")) << f.disc.categoryText();
    EXPECT_TRUE(hasLine(f.disc.categoryText(), "TPD-GRP 120 121 9000 122 124 "));
    EXPECT_NE(f.disc.tree().findByPath("200/220/9000"), nullptr);
}

TEST(AddCategory, RefusesNamesThatLeaveTheirLineOrFolder) {
    struct Case {
        const char* name;
        const char* iconName;
        bool iconFromFile;
        const char* message;
    } cases[] = {
        {"Fuel\nTPD-CAT 5555 N evil", "FUEL_NEW", true, "line break"},
        {"Fuel\r\nTPD-GRP 120 5555 ", "FUEL_NEW", true, "line break"},
        {"Fuel\tTab", "FUEL_NEW", true, "line break"},
        {"Fuel", "../../../../PWNED", true, "not a plain file name"},
        {"Fuel", "..\\PWNED", true, "not a plain file name"},
        {"Fuel", "ICONS/../../PWNED", true, "not a plain file name"},
        {"Fuel", "../../PWNED", false, "not a plain file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iconName);
        AddFixture f;
        NewCategoryRequest r = f.poiRequest(c.name);
        r.iconName = c.iconName;
        r.iconFromFile = c.iconFromFile;
        r.existingIcon = c.iconName;
        // A line break or tab in the name could end the TPD-CAT line early, and slashes,
        // backslashes or ".." in the icon name could leave the ICONS folder. Both must be refused,
        // whether the icon comes from a file or is an existing one.
        try {
            addCategory(f.disc, f.node("100/120/121"), LinkAfter, r, f.tools, f.prompter);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
        // The refusal comes before any write: there is no localsave folder and no file named PWNED
        // anywhere below the temporary folder.
        EXPECT_FALSE(fs::exists(f.dir.file("program/localsave")));
        for (const auto& e : fs::recursive_directory_iterator(f.dir.path()))
            EXPECT_EQ(e.path().filename().string().find("PWNED"), std::string::npos) << e.path();
    }
}

TEST(AddCategory, SaysWhereTheCategoryWentWhenItsPlaceIsMissing) {
    struct Case {
        const char* node;
        LinkMode mode;
        bool group;
        const char* warning;
    } cases[] = {
        // 130 is listed in group 100 but has no member line of its own.
        {"100/130", LinkFirstChild, true, "Category 9000 could not be placed in group 130; it is under \"[Unlinked items]\" (-1/9000)."},
        // 124 ends its member line without the blank an entry needs.
        {"100/120/124", LinkAfter, false, "Category 9000 could not be placed in group 120; it is under \"[Unlinked items]\" (-1/9000)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        AddFixture f;
        std::string text = f.disc.categoryText();
        // Without its trailing blank the line after 124 has no room for an entry, which is what
        // the second case needs. The first case fails because 130 has no member line at all.
        AddFixture::replace(text, "TPD-GRP 120 121 122 124 ", "TPD-GRP 120 121 122 124");
        f.disc.saveLanguageFile(text, true);
        NewCategoryRequest r = f.poiRequest("Late");
        r.group = c.group;
        ASSERT_TRUE(addCategory(f.disc, f.node(c.node), c.mode, r, f.tools, f.prompter));
        EXPECT_EQ(f.prompter.texts("warning"), std::vector<std::string>{c.warning});
        ASSERT_NE(f.disc.selected(), nullptr);
        // The fallback node under -1 becomes the selection.
        EXPECT_EQ(DiscTree::pathOf(f.disc.selected()), "-1/9000");
    }
}

namespace {
// Every entry below a folder, folders included, with the bytes of its files.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    // The error_code overloads make a missing folder give an empty map instead of throwing, and
    // they stop the walk at the first error.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out[fs::relative(it->path(), folder).string()] =
            it->is_regular_file() ? readFileBytes(it->path().string()) : std::string("<folder>");
    return out;
}
} // namespace

// An add that fails part-way (here a target that cannot be replaced, as a full disk would
// refuse it) leaves the overlay and the rebuild list as they were; the retry adds once.
TEST(AddCategory, FailedAddLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<std::string(AddFixture&)> block; // makes a target a folder; returns it
    };
    const Case cases[] = {
        {"the extension file, after icon, tables and pages",
         [](AddFixture& f) { return f.overlay("LSC_EXTENSION.LSC"); }},
        {"the rebuild list, after every overlay file and the links",
         [](AddFixture& f) { return f.tools.paths.dataFile("poidata.EU_2012.ENG.lst"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddFixture f;
        const std::string blocked = c.block(f);
        // A folder standing where the add must write a file makes that write fail at a known stage
        // of the add.
        fs::create_directories(blocked);
        // Snapshot of the whole program folder, overlay and data files, to compare after the
        // failed add.
        const auto overlayBefore = tree(f.dir.file("program"));
        const std::string textBefore = f.disc.categoryText();
        NewCategoryRequest r = f.poiRequest("Bistro");
        r.alphaLink = true;
        EXPECT_THROW(addCategory(f.disc, f.node("100/120/121"), LinkAfter, r, f.tools, f.prompter), Error);
        // Every file written before the failure must be undone, and the in-memory language text
        // must be unchanged.
        EXPECT_EQ(tree(f.dir.file("program")), overlayBefore);
        EXPECT_EQ(f.disc.categoryText(), textBefore);
        EXPECT_TRUE(f.prompter.texts("information").empty());

        fs::remove(blocked);
        ASSERT_TRUE(addCategory(f.disc, f.node("100/120/121"), LinkAfter, r, f.tools, f.prompter));
        const std::string ext = readFileBytes(f.overlay("LSC_EXTENSION.LSC"));
        size_t lines = 0;
        // Counts occurrences, each search starting one past the previous hit. A line left over
        // from the failed add would make the count 2.
        for (size_t at = ext.find("ICONDSC 9000 "); at != std::string::npos; at = ext.find("ICONDSC 9000 ", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << ext;
        EXPECT_TRUE(hasLine(f.disc.categoryText(), "TPD-GRP 120 121 9000 122 124 ")) << f.disc.categoryText();
    }
}
