/*
 * Sorts POIs into a recipe's categories and supplies the helpers through which rules read record
 * fields, table columns and speed limits. The RuleEngine keeps a reference to the recipe and scans
 * every condition once when it is built, to learn which extra table columns a reader must keep.
 * classify then walks the categories and their rules in recipe order and calls holds for each
 * condition. The country lookup happens at most once per POI: it is stored in an optional that
 * classify owns and holds fills on first use. countryLocatorFromFile waits until the first lookup
 * before reading the border file.
 */
#include "recipes/RecipeRules.h"

#include "geo/CountryLocator.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace ardelon::recipes {

CountryLocator countryLocatorFromFile(std::string file) {
    // The shared pointer lets every copy of the returned function share one loaded locator. If
    // fromFile throws, the optional stays empty, so the next question tries to load the file
    // again.
    auto loaded = std::make_shared<std::optional<::ardelon::CountryLocator>>();
    return [file = std::move(file), loaded](double lat, double lon) {
        if (!*loaded)
            loaded->emplace(::ardelon::CountryLocator::fromFile(file));
        return (*loaded)->isoAt(lat, lon);
    };
}

namespace {

// Trims spaces and tabs at both ends, then compares case-insensitively for ASCII letters only;
// other bytes must match exactly. For example, " Shell\t" equals "shell", but letters with accents
// must match in case.
bool equalsNoCase(std::string_view a, std::string_view b) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    };
    a = trim(a);
    b = trim(b);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

// A pointer-to-member table maps the --fields keys to record strings. Any other name gives
// nullptr, which is how callers tell a record field from a table column.
const std::string* recordField(const TPOIStruct& p, const std::string& field) {
    static const std::pair<const char*, std::string TPOIStruct::*> fields[] = {
        {"name", &TPOIStruct::POIName},     {"phone", &TPOIStruct::FPhone},     {"city", &TPOIStruct::FCity},
        {"country", &TPOIStruct::FCountry}, {"street", &TPOIStruct::FStreet},   {"house", &TPOIStruct::FHouseNo},
        {"village", &TPOIStruct::FVillage}, {"region", &TPOIStruct::FRegion},   {"iso", &TPOIStruct::FIsoCountry},
    };
    for (const auto& [key, member] : fields)
        if (field == key)
            return &(p.*member);
    return nullptr;
}

// Skips leading spaces only, then reads an optional minus sign and digits, ignoring whatever
// follows: "50 mph" gives 50. Text that does not start with a number, or a number out of range for
// long long, gives nullopt.
std::optional<long long> leadingNumber(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    long long v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr == text.data())
        return std::nullopt;
    return v;
}

} // namespace

// A record field wins over a table column with the same header, and among columns the first match
// is used.
std::string ruleField(const RulePoi& poi, const std::string& field) {
    if (const std::string* s = recordField(poi.poi, field))
        return *s;
    for (const auto& [name, value] : poi.extras)
        if (name == field)
            return value;
    return {};
}

// Once a "maxspeed" column exists, it alone decides, even when its text holds no number; the name
// is not consulted.
std::optional<long long> maxSpeedOf(const RulePoi& poi) {
    for (const auto& [name, value] : poi.extras)
        if (name == "maxspeed")
            return leadingNumber(value);
    const std::string& name = poi.poi.POIName;
    if (name.empty() || name.back() != ')')
        return std::nullopt;
    const std::size_t open = name.rfind('(');
    if (open == std::string::npos)
        return std::nullopt;
    // The view runs from just after '(' to just before the final ')': "Camera (50)" gives "50".
    const std::string_view inner(name.data() + open + 1, name.size() - open - 2);
    const auto v = leadingNumber(inner);
    // Only a number, so "Aral (24h)" is no speed limit of 24.
    if (!v || std::to_string(*v) != inner)
        return std::nullopt;
    return v;
}

RuleEngine::RuleEngine(const Recipe& recipe, CountryLocator locator)
    : m_recipe(recipe), m_locator(std::move(locator)) {
    // This empty record is used only to ask whether a name is a record field. Only Equals and
    // Matches conditions on other names, plus "maxspeed" for MaxSpeed, need a table column kept.
    static const TPOIStruct none;
    for (const RecipeCategory& c : recipe.categories)
        for (const CategoryRule& r : c.rules)
            for (const RuleCondition& k : r.conditions) {
                if ((k.kind == RuleCondition::Kind::Equals || k.kind == RuleCondition::Kind::Matches) &&
                    !recordField(none, k.field))
                    m_columns.insert(k.field);
                if (k.kind == RuleCondition::Kind::MaxSpeed)
                    m_columns.insert("maxspeed");
            }
}

// `country` is the per-POI cache owned by classify: nullopt until the first Country condition,
// then fixed for the rest of the call, even when empty.
bool RuleEngine::holds(const RuleCondition& c, const RulePoi& poi, std::optional<std::string>& country) {
    switch (c.kind) {
    case RuleCondition::Kind::Equals: {
        const std::string value = ruleField(poi, c.field);
        return std::any_of(c.values.begin(), c.values.end(), [&](const std::string& v) { return equalsNoCase(v, value); });
    }
    case RuleCondition::Kind::Matches: {
        const std::string value = ruleField(poi, c.field);
        return std::any_of(c.values.begin(), c.values.end(),
                           [&](const std::string& p) { return m_matcher.match(p, value); });
    }
    case RuleCondition::Kind::MaxSpeed: {
        const auto speed = maxSpeedOf(poi);
        return speed && (!c.min || *speed >= *c.min) && (!c.max || *speed <= *c.max);
    }
    case RuleCondition::Kind::Country: {
        // Located once per POI, however many rules ask; without a locator (or where it
        // knows no country) the record's own ISO code stands in.
        if (!country) {
            // An empty answer, or no locator, falls back to the record's ISO field, upper-cased in
            // ASCII so it can be compared with the recipe's upper-case codes.
            country = m_locator ? m_locator(poi.lat, poi.lon) : std::string();
            if (country->empty())
                for (char ch : poi.poi.FIsoCountry)
                    country->push_back(ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch);
        }
        // The match is exact, so an empty country matches only if an empty code is listed.
        return std::find(c.values.begin(), c.values.end(), *country) != c.values.end();
    }
    case RuleCondition::Kind::BBox:
        return poi.lon >= c.minLon && poi.lon <= c.maxLon && poi.lat >= c.minLat && poi.lat <= c.maxLat;
    }
    return false;
}

// The first category in recipe order with a holding rule wins, and later categories never see the
// POI. A rule whose source list excludes the POI is skipped before any condition runs. A rule with
// no conditions holds for every POI it admits, because all_of over an empty range is true.
int RuleEngine::classify(const RulePoi& poi) {
    std::optional<std::string> country;
    for (std::size_t i = 0; i < m_recipe.categories.size(); ++i) {
        for (const CategoryRule& rule : m_recipe.categories[i].rules) {
            if (!rule.sources.empty() &&
                std::find(rule.sources.begin(), rule.sources.end(), poi.source) == rule.sources.end())
                continue;
            if (std::all_of(rule.conditions.begin(), rule.conditions.end(),
                            [&](const RuleCondition& c) { return holds(c, poi, country); }))
                return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace ardelon::recipes
