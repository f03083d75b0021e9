#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A recipe: where a collection of POIs comes from, how it is split into categories and
// which database and card it ends in. Read from a TOML file (the README shows a full
// example); every value keeps the line and column it stood at, so a mistake found later
// (a regular expression that does not compile, a source nobody names) still points there.
namespace ardelon::recipes {

struct SourcePosition {
    int line = 0;
    int column = 0;
};

// One thing wrong with a recipe, where it is.
struct RecipeProblem {
    SourcePosition at;
    std::string message; // translated, one line
};

// A recipe that cannot be used: every problem found, in file order. what() is the first
// as "FILE:LINE:COLUMN: message".
class RecipeError : public std::runtime_error {
public:
    RecipeError(std::string file, std::vector<RecipeProblem> problems);
    const std::string& file() const { return m_file; }
    const std::vector<RecipeProblem>& problems() const { return m_problems; }
    // "FILE:LINE:COLUMN: message" for a problem of this file.
    std::string lineOf(const RecipeProblem& problem) const;

private:
    std::string m_file;
    std::vector<RecipeProblem> m_problems;
};

enum class SourceKind { File, Url, Catalogue };

struct RecipeSource {
    std::string name;     // unique; names the cached copy and the report's entry
    SourceKind kind = SourceKind::File;
    std::string location; // a path (absolute, resolved against the recipe's folder), an address, a catalogue path
    std::string format;   // a format name (poiFormatNames), or "" for the extension's
    std::string fields;   // tables: as --fields
    std::string sheet;    // spreadsheets: as --sheet
    std::vector<std::string> tags; // extracts: the tag filter, as --tags (alternatives)
    std::string bbox;     // extracts: "min lon,min lat,max lon,max lat"
    SourcePosition at;
};

// One condition of a rule. Every condition of a rule must hold.
struct RuleCondition {
    enum class Kind { Equals, Matches, MaxSpeed, Country, BBox };
    Kind kind = Kind::Equals;
    std::string field;                  // Equals, Matches: the field or column name (lower case)
    std::vector<std::string> values;    // Equals: any of them (letter case ignored); Matches: the pattern;
                                        // Country: ISO 3166-1 alpha-2 codes (upper case)
    std::optional<long long> min, max;  // MaxSpeed: the bounds, inclusive
    double minLon = 0, minLat = 0, maxLon = 0, maxLat = 0; // BBox
    SourcePosition at;
};

struct CategoryRule {
    std::vector<std::string> sources; // only POIs of these sources; empty: any source
    std::vector<RuleCondition> conditions;
    SourcePosition at;
};

struct RecipeCategory {
    // (language code, name); the first is the category's own name in the database, the
    // others its translations (languages the database has; "en" first when given).
    std::vector<std::pair<std::string, std::string>> names;
    std::string icon;     // "" (the database's first icon), a built-in name or an absolute file path
    bool iconIsFile = false;
    std::optional<int> zoom, priority, alert;
    std::optional<double> duplicateRadius; // metres; overrides the recipe's
    std::vector<CategoryRule> rules;       // any of them
    SourcePosition at;

    const std::string& name() const { return names.front().second; }
};

struct Recipe {
    std::string file;     // the recipe file as given
    std::string folder;   // its folder, with a trailing '/': relative paths start here
    std::string database; // absolute
    std::string card;     // the card's root folder ("" : no export)
    std::string unit = "mib2-media"; // rns510, mib2-media, mib2-pro
    bool merge = false;   // keep another program's package on the card, as `sd export --merge`
    bool keepOnDrop = false;
    std::optional<double> duplicateRadius; // metres; "" : the setting's duplicate range
    std::string cacheFolder; // "" : the default under the user's data folder
    std::vector<RecipeSource> sources;
    std::vector<RecipeCategory> categories;

    const RecipeSource* findSource(const std::string& name) const;
};

// Reads and checks a recipe: TOML syntax, unknown keys, values of the wrong kind, a
// category without rules, a rule naming a source that does not exist, a regular
// expression that does not compile, a bad country code or box. Throws RecipeError with
// every problem found (TOML syntax errors stop at the first).
Recipe parseRecipe(const std::string& text, const std::string& file);
Recipe loadRecipe(const std::string& file);

} // namespace ardelon::recipes
