/*
 * Covers the category templates: the small value helpers, filling the shipped templates from the
 * build's binary folder, HTML escaping in the page templates, the error for a missing template,
 * and placing new icon lines. sample builds a category whose name has accented letters, and
 * removable checks that every line a template yields matches one of the patterns used when a
 * category is deleted.
 */
#include "mapdisc/CategoryTemplates.h"

#include "common/Error.h"
#include "common/Regex.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "TestDir.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::mapdisc;

namespace {
// ARDELON_BIN_DIR is the build folder holding the shipped template files.
AppPaths binPaths() { return AppPaths::forFolder(ARDELON_BIN_DIR); }

CategoryValues sample() {
    CategoryValues v;
    v.id = 9002;
    // Accented letters check that lengths are counted in characters.
    v.name = "Café Müller";
    v.iconName = "CAFE_MULLER";
    v.lang = "ENG";
    v.maxMapScale = "4000";
    // Table 102 yields 0102.IDX with 0103.URL.
    v.idx = 102;
    v.tablesDir = "ENG\\TABLES";
    return v;
}

// Every line a category's template yields must be removable when the category is deleted.
bool removable(const std::string& line, int id) {
    RegexMatcher m;
    for (const char* p : {"^#.+addition %d$", "^#.+addition #%d$", "^TPD-CAT\\s%d\\s.*$", "^ICONDSC\\s%d\\s.*$",
                          "^SA\\s%d\\s.*$", "^IA\\s%d\\s.*$", "^TPD-SEA\\s%d\\s.*$", "^TPD-AV\\s%d\\s.*$",
                          "^TPD-GRP\\s%d\\s.*$", "^TPD-SEV\\s%d\\s.+/(\\d+)\\.IDX.*$"})
        if (m.match(fmt(p, id, id), line))
            return true;
    return false;
}
} // namespace

TEST(CategoryTemplates, Values) {
    // In these cases the value is the character count plus 11, in three digits: 12 letters give
    // 023, and the 11 of CAFE_MULLER give 022.
    EXPECT_EQ(iconSizeText("ABCDEFGHIJKL"), "023");
    EXPECT_EQ(iconSizeText("ÄBC"), "014"); // characters, not bytes
    EXPECT_EQ(tableNumberText(102), "0102");
    // Numbers pad to four digits; longer ones are kept whole.
    EXPECT_EQ(tableNumberText(12345), "12345");
    EXPECT_EQ(extensionTemplateName(true), "LSC_EXTENSION_TEMPL_NEW.LSC");
    EXPECT_EQ(extensionTemplateName(false), "LSC_EXTENSION_TEMPL.LSC");
    // Literal values, every occurrence, in the given order.
    EXPECT_EQ(fillTemplate("$A$-$B$-$A$", {{"$A$", "$B$"}, {"$B$", "x\\1$0"}}), "x\\1$0-x\\1$0-x\\1$0");
}

TEST(CategoryTemplates, ShippedTemplatesFollowTheGrammar) {
    CategoryValues v = sample();
    std::string poi = fillTemplate(loadTemplate(binPaths(), kTemplatePoi), poiTemplateValues(v));
    // The tables dir "ENG\\TABLES" reaches the tag line as /ENG/TABLES/0 with forward slashes.
    EXPECT_NE(poi.find("TPD-SEV 9002 /ENG/TABLES/0/0102.IDX /ENG/TABLES/0/0103.URL"), std::string::npos) << poi;
    EXPECT_NE(poi.find("ICONDSC 9002 S022 /ICONS/CAFE_MULLER.png"), std::string::npos) << poi;
    EXPECT_NE(poi.find("TPD-CAT 9002 N Café Müller"), std::string::npos);
    EXPECT_NE(poi.find("TPD-AV 9002 MAX_MAP_SCALE=4000"), std::string::npos);
    RegexMatcher m;
    EXPECT_TRUE(m.match("^TPD-SEV\\s+9002\\s+.+TABLES/0/\\d+\\.URL\\s*$", poi));
    EXPECT_TRUE(m.match("^ICONDSC\\s(\\d+)\\s+[^/]*([^+]*/(.+)\\.png).*$", poi));
    EXPECT_EQ(m.group(3), "CAFE_MULLER");

    std::string grp = fillTemplate(loadTemplate(binPaths(), kTemplateGroup), groupTemplateValues(v));
    EXPECT_TRUE(m.match("^TPD-CAT\\s+9002\\s(Y|N)\\s+(.*)$", grp));
    // The group template marks its category with Y; the POI template uses N.
    EXPECT_EQ(m.group(1), "Y");
    EXPECT_TRUE(m.match("^TPD-GRP\\s+9002\\s+([\\w\\s]*)$", grp)); // an empty member line to add children to

    for (const auto& text : {poi, grp})
        for (const auto& line : splitLines(text))
            EXPECT_TRUE(removable(line, 9002)) << line;
    for (bool perLanguage : {false, true}) {
        std::string ext =
            fillTemplate(loadTemplate(binPaths(), extensionTemplateName(perLanguage)), extensionTemplateValues(v));
        for (const auto& line : splitLines(ext))
            EXPECT_TRUE(m.match("^ICONDSC\\s+9002\\s.*$", line)) << line;
    }
    std::string sf = fillTemplate(loadTemplate(binPaths(), kTemplateSf), sfTemplateValues(v));
    EXPECT_NE(sf.find("/ENG/TABLES/0/0103.URL"), std::string::npos);
    // No "$" is left, so every placeholder in the page was filled.
    EXPECT_EQ(sf.find('$'), std::string::npos);
    std::string st = fillTemplate(loadTemplate(binPaths(), kTemplateSt), stTemplateValues(v));
    EXPECT_EQ(st.find('$'), std::string::npos);
}

TEST(CategoryTemplates, PagesShowTheNameAsText) {
    CategoryValues v = sample();
    v.name = "<script>alert('x')</script> & \"Q\"";
    // The five characters < > ' & " are turned into entities in the pages.
    const std::string shown = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;Q&quot;";
    for (const auto& page : {fillTemplate(loadTemplate(binPaths(), kTemplateSf), sfTemplateValues(v)),
                             fillTemplate(loadTemplate(binPaths(), kTemplateSt), stTemplateValues(v))}) {
        EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
        EXPECT_NE(page.find("<p>" + shown + "</p>"), std::string::npos) << page;
    }
    // The tag line is no page: it keeps the name as typed.
    std::string poi = fillTemplate(loadTemplate(binPaths(), kTemplatePoi), poiTemplateValues(v));
    // The POI tag line takes the name unescaped.
    EXPECT_NE(poi.find("TPD-CAT 9002 N " + v.name), std::string::npos);
}

TEST(CategoryTemplates, MissingTemplateNamesTheFile) {
    TestDir dir;
    try {
        loadTemplate(AppPaths::forFolder(dir.path()), kTemplatePoi);
        FAIL();
    } catch (const Error& e) {
        // The message names the template file that could not be read.
        EXPECT_NE(std::string(e.what()).find("TEMPLATE.LSC"), std::string::npos);
    }
}

TEST(CategoryTemplates, InsertIconLines) {
    std::vector<std::string> ext = {"; header", "ICONDSC 100 S015 /ICONS/A.png", "ICONDSC 9500 S015 /ICONS/B.png",
                                    "ICONDSC 9600 S015 /ICONS/C.png"};
    std::vector<std::string> add = {"ICONDSC 9002 S015 /ICONS/N.png"};
    // The new line goes before the first ICONDSC with a higher id, here before 9500, at index 2.
    auto out = insertIconLines(ext, add, 9002);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[2], add[0]);
    out = insertIconLines(ext, add, 9700);
    // With an id above all the others, the new line goes last.
    EXPECT_EQ(out.back(), add[0]);
    EXPECT_EQ(insertIconLines({}, add, 1), add);
}
