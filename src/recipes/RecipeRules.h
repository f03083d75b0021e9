#pragma once

#include "common/Regex.h"
#include "poifiles/TPOIStruct.h"
#include "recipes/Recipe.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ardelon::recipes {

// The country a point lies in: an ISO 3166-1 alpha-2 code, "" when none.
using CountryLocator = std::function<std::string(double lat, double lon)>;
// The country borders of `file` (the one staged beside the program), read on the first
// question: a recipe without country rules never loads them. A file that cannot be read
// fails the first question with its one-line error.
CountryLocator countryLocatorFromFile(std::string file);

// Columns of a table row that no record field takes, by lower-case header.
using ExtraFields = std::vector<std::pair<std::string, std::string>>;

// One POI as the rules see it: its record, its position and the source it came from.
struct RulePoi {
    const std::string& source;
    const TPOIStruct& poi;
    double lat = 0, lon = 0;
    const ExtraFields& extras;
};

// The text of a field for `equals` and `matches`: the record's own fields by their
// --fields keys (name, street, house, city, village, region, country, iso, phone), then a
// table's other columns by header; "" when there is none.
std::string ruleField(const RulePoi& poi, const std::string& field);
// The speed limit of a POI: a "maxspeed" column, else the "(50)" the extract reader puts
// after a speed camera's name; none when neither holds a number.
std::optional<long long> maxSpeedOf(const RulePoi& poi);

// Puts POIs into the recipe's categories: the first category one of whose rules holds
// (every condition of a rule must hold), or none.
class RuleEngine {
public:
    RuleEngine(const Recipe& recipe, CountryLocator locator);

    // The index of the category, or -1 for none.
    int classify(const RulePoi& poi);
    // The column names the rules look at beyond the record's fields: what a table reader
    // must keep of each row.
    const std::set<std::string>& columnsNeeded() const { return m_columns; }

private:
    bool holds(const RuleCondition& c, const RulePoi& poi, std::optional<std::string>& country);

    const Recipe& m_recipe;
    CountryLocator m_locator;
    RegexMatcher m_matcher;
    std::set<std::string> m_columns;
};

} // namespace ardelon::recipes
