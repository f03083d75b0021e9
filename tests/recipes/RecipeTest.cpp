/*
 * Tests the recipe reader and the rule engine. parseRecipe takes TOML text and the recipe's own
 * path, resolves relative paths against that path's folder, and throws a RecipeError holding every
 * problem with its line and column. RuleEngine takes a parsed Recipe and a locator from
 * coordinates to a country code, and classify returns the index of the first category whose rule
 * holds, or -1. problemsOf turns the thrown error into a list, so one case can look for the one
 * problem it expects among several.
 */
#include "common/Error.h"
#include "recipes/Recipe.h"
#include "recipes/RecipeRules.h"

#include <gtest/gtest.h>

using namespace ardelon;
using namespace ardelon::recipes;

namespace {

const std::string kHead = "database = \"p.db3\"\n"
                          "[[source]]\nname = \"feed\"\nfile = \"feed.csv\"\n";

// A recipe that parses gives an empty list, and the case then fails at ASSERT_FALSE instead of
// passing by accident.
std::vector<RecipeProblem> problemsOf(const std::string& text) {
    try {
        // The Recipe is dropped: only whether parsing throws matters here.
        parseRecipe(text, "/r/recipe.toml");
    } catch (const RecipeError& e) {
        return e.problems();
    }
    return {};
}

} // namespace

TEST(Recipe, ReadsAFullRecipe) {
    const Recipe r = parseRecipe("card = \"sd\"\n" + kHead +
                                     "[[source]]\nname = \"osm\"\nurl = \"https://x.org/de.osm.pbf?v=2\"\n"
                                     "tags = [\"amenity=fuel\"]\n"
                                     "[[category]]\nname = { de = \"Tanken\", en = \"Fuel\" }\nicon = \"fuel\"\n"
                                     "alert = 300\n"
                                     "[[category.rule]]\nsource = \"osm\"\nmatches = { name = \"(?i)^aral\" }\n"
                                     "country = [\"de\", \"AT\"]\n",
                                 "/r/recipe.toml");
    // The relative "p.db3" is resolved against the folder of "/r/recipe.toml".
    EXPECT_EQ(r.database, "/r/p.db3");
    ASSERT_EQ(r.sources.size(), 2u);
    EXPECT_EQ(r.sources[0].location, "/r/feed.csv");
    EXPECT_EQ(r.sources[0].format, "csv");
    EXPECT_EQ(r.sources[1].format, "osm"); // from the address's path, not its query
    ASSERT_EQ(r.categories.size(), 1u);
    const RecipeCategory& c = r.categories[0];
    // English is the database's base language, whatever order the recipe gives.
    EXPECT_EQ(c.name(), "Fuel");
    // name() gives "Fuel" while "de" sits at index 1, although the recipe wrote it first.
    EXPECT_EQ(c.names[1], (std::pair<std::string, std::string>{"de", "Tanken"}));
    EXPECT_FALSE(c.iconIsFile);
    EXPECT_EQ(c.alert, 300);
    ASSERT_EQ(c.rules.size(), 1u);
    // The rule's source is kept apart from its conditions, so the two conditions are the regular
    // expression and the country list.
    ASSERT_EQ(c.rules[0].conditions.size(), 2u);
    // Country codes are upper-cased: "de" is stored as "DE".
    EXPECT_EQ(c.rules[0].conditions[1].values, (std::vector<std::string>{"DE", "AT"}));
}

// Each mistake gives a line that says what is wrong and where it stands.
TEST(Recipe, ProblemsNameTheirLineAndColumn) {
    // tail is appended to kHead. line, column and fragment describe one problem that must be among
    // those reported.
    struct Case {
        std::string tail;
        int line, column;
        std::string fragment;
    };
    const Case cases[] = {
        {"colour = \"red\"\n", 5, 1, "Unknown key \"colour\""},
        {"[[category]]\nname = \"A\"\n[[category.rule]]\nmatches = { name = \"(unclosed\" }\n", 8, 20,
         "Bad regular expression"},
        {"[[category]]\nname = \"A\"\n", 5, 1, "has no rules"},
        {"[[category]]\nname = {}\n[[category.rule]]\nsource = \"feed\"\n", 6, 8, "A category name is a text"},
        {"[[category]]\nname = \"A\"\n[[category.rule]]\nsource = \"nowhere\"\n", 8, 10, "No source is named"},
        {"[[category]]\nname = \"A\"\n[[category.rule]]\ncountry = \"Germany\"\n", 8, 11, "two-letter"},
        {"[[category]]\nname = \"A\"\n[[category.rule]]\nbbox = [15, 47, 5, 55]\n", 8, 8, "bbox"},
        {"[[category]]\nname = \"A\"\n[[category.rule]]\n", 7, 1, "needs a source or a condition"},
        {"[[category]]\nname = \"A\"\nzoom = \"far\"\n[[category.rule]]\nsource = \"feed\"\n", 7, 8, "zoom"},
        {"[[source]]\nname = \"feed\"\nurl = \"ftp://x/y.csv\"\n", 7, 7, "http"},
        {"[[source]]\nname = \"x\"\nurl = \"https://x.org/data\"\n", 5, 1, "cannot be told"},
        {"[[source]]\nname = \"o\"\nfile = \"a.osm\"\n", 5, 1, "tag filter"},
        {"oops = = 1\n", 5, 8, ""}, // TOML syntax: where the parser stopped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        const auto problems = problemsOf(kHead + c.tail);
        ASSERT_FALSE(problems.empty());
        bool found = false;
        // One mistake may raise several problems, so a case passes when any one of them matches
        // all three expectations.
        for (const RecipeProblem& p : problems)
            found = found || (p.at.line == c.line && p.at.column == c.column &&
                              p.message.find(c.fragment) != std::string::npos);
        // On failure this prints the first problem, which is usually enough to see what went
        // wrong.
        EXPECT_TRUE(found) << problems.front().at.line << ":" << problems.front().at.column << " "
                           << problems.front().message;
    }
}

TEST(Recipe, ErrorTextIsFileLineColumn) {
    try {
        parseRecipe("database = 1\n", "r.toml");
        // Reached only if parsing did not throw.
        FAIL();
    } catch (const RecipeError& e) {
        // rfind with position 0 tests for a prefix: the message must begin with "r.toml:1:".
        EXPECT_EQ(std::string(e.what()).rfind("r.toml:1:", 0), 0u) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
}

TEST(Recipe, IconIsAFileByItsSeparatorOrExtension) {
    const auto icon = [](const std::string& value) {
        // The category gets a rule on "feed" so that the recipe is valid and only the icon varies.
        return parseRecipe(kHead + "[[category]]\nname = \"A\"\nicon = \"" + value +
                               "\"\n[[category.rule]]\nsource = \"feed\"\n",
                           "/r/recipe.toml")
            .categories[0];
    };
    // A value with no separator and no file extension stays an icon name.
    EXPECT_FALSE(icon("fuel").iconIsFile);
    EXPECT_EQ(icon("pics/cam.png").icon, "/r/pics/cam.png");
    // The extension is recognised whatever its letter case.
    EXPECT_TRUE(icon("cam.PNG").iconIsFile);
}

// The first category whose rule holds takes the POI; a rule holds when all its conditions do.
TEST(RecipeRules, FirstMatchingCategoryWins) {
    // The four categories get indices 0 to 3 in recipe order, and classify returns these indices.
    const Recipe r = parseRecipe(
        kHead + "[[source]]\nname = \"osm\"\nfile = \"x.osm\"\ntags = [\"amenity=fuel\"]\n"
                "[[category]]\nname = \"Fixed\"\n[[category.rule]]\nsource = \"feed\"\nequals = { type = [\"fixed\", \"stationary\"] }\n"
                "[[category]]\nname = \"Slow\"\n[[category.rule]]\nmaxspeed = { max = 30 }\n"
                "[[category]]\nname = \"Aral AT\"\n[[category.rule]]\nmatches = { name = \"(?i)^aral\" }\ncountry = \"AT\"\n"
                "[[category]]\nname = \"Box\"\n[[category.rule]]\nsource = \"osm\"\nbbox = [13, 52, 14, 53]\n",
        "/r/recipe.toml");
    // A fake locator: two boxes.
    RuleEngine engine(r, [](double lat, double lon) -> std::string {
        if (lat > 46 && lat < 48 && lon > 13 && lon < 17)
            return "AT";
        if (lat > 50 && lat < 55 && lon > 6 && lon < 15)
            return "DE";
        return "";
    });
    // Only extra fields that rules read are listed: "type" from equals and "maxspeed" from the
    // maxspeed condition. The name is a field of the record itself.
    EXPECT_EQ(engine.columnsNeeded(), (std::set<std::string>{"maxspeed", "type"}));
    struct Case {
        std::string source, name;
        double lat, lon;
        ExtraFields extras;
        int category;
    };
    // Second case traced: category 0 wants the feed, 1 finds no speed, and 2 finds no Aral name. 3
    // takes the POI because its source is osm and lat 52, lon 13 lies on the box edge [13, 52, 14,
    // 53], so the edges count as inside. "30 km/h" reads as 30, which meets max 30.
    const Case cases[] = {
        {"feed", "Cam", 52, 13, {{"type", " Fixed "}}, 0},                 // letter case and blanks ignored
        {"osm", "Cam", 52, 13, {{"type", "fixed"}}, 3},                    // the Fixed rule wants the feed
        {"feed", "Cam", 52, 13, {{"type", "mobile"}, {"maxspeed", "30 km/h"}}, 1},
        {"feed", "Cam", 52, 13, {{"type", "mobile"}, {"maxspeed", "50"}}, -1},
        {"osm", "Blitzer (30)", 52.5, 13.5, {}, 1},                        // the extract reader's "(30)"
        {"osm", "Aral (24h)", 47, 14, {}, 2},                              // no speed limit; Austria
        {"osm", "aral Mitte", 52.5, 13.5, {}, 3},                          // Germany: not "Aral AT", but the box
        {"osm", "Shell", 47, 14, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " from " + c.source);
        TPOIStruct poi;
        poi.POIName = c.name;
        EXPECT_EQ(engine.classify(RulePoi{c.source, poi, c.lat, c.lon, c.extras}), c.category);
    }
}

// Without a locator answer the record's own ISO code decides.
TEST(RecipeRules, CountryFallsBackToTheRecordsCode) {
    const Recipe r = parseRecipe(kHead + "[[category]]\nname = \"AT\"\n[[category.rule]]\ncountry = \"AT\"\n",
                                 "/r/recipe.toml");
    // An empty locator gives no country, so the record's FIsoCountry is used.
    RuleEngine engine(r, {});
    TPOIStruct poi;
    // Lower-case "at" still matches the rule's "AT".
    poi.FIsoCountry = "at";
    const ExtraFields none;
    EXPECT_EQ(engine.classify(RulePoi{"feed", poi, 0, 0, none}), 0);
    poi.FIsoCountry = "DE";
    EXPECT_EQ(engine.classify(RulePoi{"feed", poi, 0, 0, none}), -1);
}
