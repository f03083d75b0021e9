/*
 * Turns the TOML text of a recipe into a Recipe: parseRecipe parses it with toml++, then a Reader
 * walks the root table and fills in the top-level settings, each [[source]], and each [[category]]
 * with its [[category.rule]] tables. The Reader does not stop at the first mistake. It records
 * every problem with its line and column and keeps reading, so one run can report them all. Source
 * names used by rules are only queued while reading and are checked at the end, because a source
 * may be declared after the categories that name it. Any problems are sorted into file order and
 * thrown together as one RecipeError, while a TOML syntax error is thrown on its own at once.
 */
#include "recipes/Recipe.h"

#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Regex.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "poifiles/PoiFileReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <toml++/toml.h>

namespace ardelon::recipes {

namespace fs = std::filesystem;

// what() carries only the first problem, in the form "file:line:column: message", for example
// "r.toml:3:7: \"database\" is missing.". With no problems it is just the file name.
RecipeError::RecipeError(std::string file, std::vector<RecipeProblem> problems)
    : std::runtime_error(problems.empty() ? file
                                          : file + ":" + std::to_string(problems.front().at.line) + ":" +
                                                std::to_string(problems.front().at.column) + ": " +
                                                problems.front().message),
      m_file(std::move(file)), m_problems(std::move(problems)) {}

// Formats any one problem the way what() formats the first, so a caller can print the whole list.
std::string RecipeError::lineOf(const RecipeProblem& problem) const {
    return m_file + ":" + std::to_string(problem.at.line) + ":" + std::to_string(problem.at.column) + ": " +
           problem.message;
}

// Linear search that returns the first source with this exact name, or null. While reading, it
// sees only the sources pushed so far.
const RecipeSource* Recipe::findSource(const std::string& name) const {
    for (const RecipeSource& s : sources)
        if (s.name == name)
            return &s;
    return nullptr;
}

namespace {

// Takes the start of the region. toml++ counts lines and columns from 1.
SourcePosition positionOf(const toml::source_region& region) {
    return {static_cast<int>(region.begin.line), static_cast<int>(region.begin.column)};
}

// Changes only the bytes 'A' to 'Z', so the result does not depend on the locale, and UTF-8 bytes
// pass through unchanged.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Accepts 1 to 64 ASCII letters, digits, '-' or '_'. The same test covers source names, language
// codes and built-in icon names.
bool isPlainName(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// Only the tail of `text` is lowered, so `end` must already be lower case. For example, "fuel.PNG"
// ends with ".png".
bool endsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && lowerAscii(std::string(text.substr(text.size() - end.size()))) == end;
}

// Collects the problems of one recipe while it is read, so --check can list them all.
class Reader {
public:
    explicit Reader(Recipe& recipe) : m_recipe(recipe) {}

    std::vector<RecipeProblem> problems;

    void problem(const toml::source_region& at, const std::string& message) {
        problems.push_back({positionOf(at), message});
    }

    // Every key of `table` must be one of `known`.
    void knownKeys(const toml::table& table, std::initializer_list<std::string_view> known, const char* where) {
        // Each unknown key is its own problem, and each message lists every known key. For
        // example, known {"min", "max"} yields "(known: min, max)".
        for (auto&& [key, value] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                std::string list;
                for (std::string_view k : known)
                    list += (list.empty() ? "" : ", ") + std::string(k);
                problem(key.source(), fmt(tr("Unknown key \"%s\" in %s (known: %s)."), quoteShort(key.str(), 40),
                                          tr(where), list));
            }
        }
    }

    // Returns nullopt when the key is absent or is not a string. Absence is a problem only when
    // `required` is set, and it is reported at `owner` if one is given, else at the table. A wrong
    // type is a problem in every case.
    std::optional<std::string> text(const toml::table& table, std::string_view key, bool required = false,
                                    const toml::source_region* owner = nullptr) {
        const toml::node* node = table.get(key);
        if (!node) {
            if (required)
                problem(owner ? *owner : table.source(), fmt(tr("\"%s\" is missing."), std::string(key)));
            return std::nullopt;
        }
        if (const auto* s = node->as_string())
            return s->get();
        problem(node->source(), fmt(tr("\"%s\" must be a text."), std::string(key)));
        return std::nullopt;
    }

    // An absent key returns nullopt without a problem. Callers supply the default with value_or.
    std::optional<bool> boolean(const toml::table& table, std::string_view key) {
        const toml::node* node = table.get(key);
        if (!node)
            return std::nullopt;
        if (const auto* b = node->as_boolean())
            return b->get();
        problem(node->source(), fmt(tr("\"%s\" must be true or false."), std::string(key)));
        return std::nullopt;
    }

    // Accepts TOML integers and floats in the inclusive range [min, max], and rejects NaN,
    // infinities and any other type. For example, with 0 to 100000, 250 gives 250.0, and -1 gives
    // a problem that reads "from 0 to 100000".
    std::optional<double> number(const toml::table& table, std::string_view key, double min, double max) {
        const toml::node* node = table.get(key);
        if (!node)
            return std::nullopt;
        std::optional<double> v;
        if (const auto* i = node->as_integer())
            v = static_cast<double>(i->get());
        else if (const auto* f = node->as_floating_point())
            v = f->get();
        if (!v || !std::isfinite(*v) || *v < min || *v > max) {
            problem(node->source(), fmt(tr("\"%s\" must be a number from %s to %s."), std::string(key),
                                        shortNumber(min), shortNumber(max)));
            return std::nullopt;
        }
        return v;
    }

    // Floats are rejected even when they are whole, so zoom = 5.0 is a problem. The bounds are
    // inclusive, and the ranges callers pass fit in an int, so the cast keeps the value.
    std::optional<int> integer(const toml::table& table, std::string_view key, long long min, long long max) {
        const toml::node* node = table.get(key);
        if (!node)
            return std::nullopt;
        const auto* i = node->as_integer();
        if (!i || i->get() < min || i->get() > max) {
            problem(node->source(), fmt(tr("\"%s\" must be a whole number from %s to %s."), std::string(key),
                                        std::to_string(min), std::to_string(max)));
            return std::nullopt;
        }
        return static_cast<int>(i->get());
    }

    // A text or an array of texts.
    std::vector<std::string> texts(const toml::node& node, std::string_view key) {
        std::vector<std::string> out;
        if (const auto* s = node.as_string()) {
            out.push_back(s->get());
            return out;
        }
        if (const auto* a = node.as_array()) {
            for (const toml::node& item : *a) {
                if (const auto* s = item.as_string())
                    out.push_back(s->get());
                else
                    problem(item.source(), fmt(tr("\"%s\" must be a text or a list of texts."), std::string(key)));
            }
            // Items that are not strings are reported one by one and skipped, so ["a", 3] returns
            // {"a"} with one problem. An empty array returns nothing and is reported.
            if (a->empty())
                problem(node.source(), fmt(tr("\"%s\" is an empty list."), std::string(key)));
            return out;
        }
        problem(node.source(), fmt(tr("\"%s\" must be a text or a list of texts."), std::string(key)));
        return out;
    }

    // Relative paths are joined to the recipe's folder, which ends in '/', and then normalised
    // lexically, with no disk access. For example, folder "/data/r/" and "../db/poi.db" give
    // "/data/db/poi.db".
    std::string path(const std::string& value) const {
        const fs::path p(value);
        return (p.is_absolute() ? p : fs::path(m_recipe.folder) / p).lexically_normal().string();
    }

    void readTop(const toml::table& root) {
        knownKeys(root,
                  {"database", "card", "unit", "merge", "keep-on-drop", "duplicate-radius", "cache", "source",
                   "category"},
                  "the recipe");
        // "database" is the only required top-level key.
        if (auto db = text(root, "database", true))
            m_recipe.database = path(*db);
        if (auto card = text(root, "card"))
            m_recipe.card = path(*card);
        if (auto unit = text(root, "unit")) {
            if (*unit == "rns510" || *unit == "mib2-media" || *unit == "mib2-pro")
                m_recipe.unit = *unit;
            else
                problem(root.get("unit")->source(), tr("\"unit\" must be rns510, mib2-media or mib2-pro."));
        }
        // merge and keep-on-drop default to false. duplicateRadius takes number()'s result, which
        // is empty when the key is absent or invalid.
        m_recipe.merge = boolean(root, "merge").value_or(false);
        m_recipe.keepOnDrop = boolean(root, "keep-on-drop").value_or(false);
        m_recipe.duplicateRadius = number(root, "duplicate-radius", 0, 100000);
        if (auto cache = text(root, "cache"))
            m_recipe.cacheFolder = path(*cache);
        readArray(root, "source", [this](const toml::table& t) { readSource(t); });
        // This check runs only when the key is absent, because a "source" of the wrong shape has
        // already been reported by readArray.
        if (m_recipe.sources.empty() && !root.get("source"))
            problem(root.source(), tr("The recipe has no [[source]]."));
        readArray(root, "category", [this](const toml::table& t) { readCategory(t); });
        if (m_recipe.categories.empty() && !root.get("category"))
            problem(root.source(), tr("The recipe has no [[category]]."));
    }

    // The key must hold an array of tables written as [[key]]. Any other shape gives one problem
    // and reads nothing. Tables are passed to `each` in file order.
    template <typename F> void readArray(const toml::table& table, std::string_view key, F&& each) {
        const toml::node* node = table.get(key);
        if (!node)
            return;
        const auto* array = node->as_array();
        if (!array || !array->is_array_of_tables()) {
            problem(node->source(), fmt(tr("\"%s\" must be written as [[%s]] tables."), std::string(key),
                                        std::string(key)));
            return;
        }
        for (const toml::node& item : *array)
            each(*item.as_table());
    }

    void readSource(const toml::table& t) {
        knownKeys(t, {"name", "file", "url", "catalogue", "format", "fields", "sheet", "tags", "bbox"}, "a [[source]]");
        RecipeSource s;
        s.at = positionOf(t.source());
        // Name is required. A badly formed or duplicate name is reported but still stored, so the
        // remaining checks and the later name lookups go on. Because findSource sees only earlier
        // sources, the second of two equal names is the one reported.
        if (auto name = text(t, "name", true)) {
            if (!isPlainName(*name))
                problem(t.get("name")->source(),
                        fmt(tr("The source name %s may hold only letters, digits, \"-\" and \"_\"."), quoteShort(*name)));
            else if (m_recipe.findSource(*name))
                problem(t.get("name")->source(), fmt(tr("Two sources are named %s."), quoteShort(*name)));
            s.name = *name;
        }
        int places = 0;
        std::string where;
        // Counts how many of file, url and catalogue are given. If there are several, kind and
        // location come from the last one in this order. Only a file location is resolved as a
        // path.
        for (auto [key, kind] : {std::pair{"file", SourceKind::File}, std::pair{"url", SourceKind::Url},
                                 std::pair{"catalogue", SourceKind::Catalogue}}) {
            if (auto v = text(t, key)) {
                ++places;
                s.kind = kind;
                s.location = kind == SourceKind::File ? path(*v) : *v;
                where = *v;
            }
        }
        if (places != 1)
            problem(t.source(), tr("A source needs exactly one of \"file\", \"url\" and \"catalogue\"."));
        // The http/https test runs only when url is the single location, so the same mistake is
        // not reported twice.
        if (s.kind == SourceKind::Url && places == 1 && s.location.rfind("http://", 0) != 0 &&
            s.location.rfind("https://", 0) != 0)
            problem(t.get("url")->source(), fmt(tr("The address %s is no http:// or https:// address."),
                                                quoteShort(s.location)));
        if (auto format = text(t, "format")) {
            if (poiFormatFromName(*format) == PoiFileKind::Unknown)
                problem(t.get("format")->source(), fmt(tr("Unknown format %s."), quoteShort(*format)));
            s.format = lowerAscii(*format);
        } else if (places == 1 && s.kind != SourceKind::Catalogue) {
            // An address's query is no part of its file name.
            const std::string name = where.substr(0, where.find_first_of("?#"));
            if (poiFileKind(name) == PoiFileKind::Unknown)
                problem(t.source(), fmt(tr("The format of %s cannot be told from its name; give format = \"csv\" "
                                           "or another format."),
                                        quoteShort(where)));
            else
                s.format = poiFormatName(poiFileKind(name));
        }
        // The assignments are parsed here only to validate them; the result is dropped, and a
        // throw becomes one problem at the "fields" key.
        s.fields = text(t, "fields").value_or("");
        if (!s.fields.empty()) {
            try {
                parseFieldAssignments(s.fields);
            } catch (const std::exception& e) {
                problem(t.get("fields")->source(), messageLine(e.what(), 200));
            }
        }
        s.sheet = text(t, "sheet").value_or("");
        if (const toml::node* tags = t.get("tags"))
            s.tags = texts(*tags, "tags");
        s.bbox = text(t, "bbox").value_or("");
        // The source counts as an OpenStreetMap extract when its format is "osm", or when it has
        // no format and its name marks an extract. Extracts need tags, and tags or bbox on any
        // other source is a problem, reported at "tags" if present, else at "bbox".
        const bool osm = s.format == "osm" || (s.format.empty() && osm::isOsmExtractName(where));
        if (osm && s.tags.empty())
            problem(t.source(), tr("An OpenStreetMap extract needs its tag filter: tags = [\"amenity=fuel\"]."));
        if (!osm && (!s.tags.empty() || !s.bbox.empty()))
            problem(t.get(s.tags.empty() ? "bbox" : "tags")->source(),
                    tr("\"tags\" and \"bbox\" apply to OpenStreetMap extracts only."));
        m_recipe.sources.push_back(std::move(s));
    }

    void readCategory(const toml::table& t) {
        knownKeys(t, {"name", "icon", "zoom", "priority", "alert", "duplicate-radius", "rule"}, "a [[category]]");
        RecipeCategory c;
        c.at = positionOf(t.source());
        // A plain string gives one name with an empty language code. A table gives one name per
        // valid language code, lower-cased, and skips each invalid entry after reporting it.
        if (const toml::node* name = t.get("name")) {
            if (const auto* s = name->as_string()) {
                c.names.emplace_back("", s->get());
            } else if (const auto* names = name->as_table()) {
                for (auto&& [lang, value] : *names) {
                    const auto* text = value.as_string();
                    if (!text || text->get().empty() || !isPlainName(lang.str()))
                        problem(value.source(), tr("A category name is a text, or a table of texts by language "
                                                   "code: name = { en = \"Fuel\", de = \"Tankstellen\" }."));
                    else
                        c.names.emplace_back(lowerAscii(std::string(lang.str())), text->get());
                }
                if (names->empty())
                    problem(name->source(), tr("A category name is a text, or a table of texts by language "
                                               "code: name = { en = \"Fuel\", de = \"Tankstellen\" }."));
                // English is the base language of a database's names.
                std::stable_partition(c.names.begin(), c.names.end(), [](const auto& n) { return n.first == "en"; });
            } else {
                problem(name->source(), tr("A category name is a text, or a table of texts by language code: "
                                           "name = { en = \"Fuel\", de = \"Tankstellen\" }."));
            }
            // Every stored name must be non-empty and fit on one line.
            for (const auto& n : c.names)
                if (n.second.empty() || n.second.find_first_of("\r\n") != std::string::npos)
                    problem(name->source(), tr("A category name must be one line of text."));
        } else {
            problem(t.source(), tr("A category needs a name."));
        }
        // The placeholder keeps at least one name entry even after errors, so later messages can
        // still name the category.
        if (c.names.empty())
            c.names.emplace_back("", "?");
        // An icon is a file when it contains '/' or ends in .png or .bmp in any case, and a file
        // icon is resolved against the recipe folder. Otherwise it must be a plain name. For
        // example, "fuel" is a built-in name and "icons/Fuel.PNG" is a file.
        if (auto icon = text(t, "icon")) {
            const bool file = icon->find('/') != std::string::npos || endsWithNoCase(*icon, ".png") ||
                              endsWithNoCase(*icon, ".bmp");
            c.iconIsFile = file;
            c.icon = file ? path(*icon) : *icon;
            if (!file && !isPlainName(*icon))
                problem(t.get("icon")->source(),
                        fmt(tr("The icon %s is neither a built-in icon name nor a .png file."), quoteShort(*icon)));
        }
        c.zoom = integer(t, "zoom", 0, 20000000);
        c.priority = integer(t, "priority", 0, 1000);
        c.alert = integer(t, "alert", 0, 1000000);
        c.duplicateRadius = number(t, "duplicate-radius", 0, 100000);
        readArray(t, "rule", [&](const toml::table& r) { readRule(r, c); });
        // "No rules" is reported only when the key is absent. A "rule" of the wrong shape has
        // already been reported by readArray.
        if (!t.get("rule"))
            problem(t.source(), fmt(tr("The category %s has no rules: give it at least one [[category.rule]]."),
                                    quoteShort(c.name())));
        m_recipe.categories.push_back(std::move(c));
    }

    void readRule(const toml::table& t, RecipeCategory& category) {
        knownKeys(t, {"source", "equals", "matches", "maxspeed", "country", "bbox"}, "a [[category.rule]]");
        CategoryRule rule;
        rule.at = positionOf(t.source());
        // Each named source is queued with the position of the "source" node, and checkSourceNames
        // checks them once every source is known.
        if (const toml::node* source = t.get("source")) {
            rule.sources = texts(*source, "source");
            for (const std::string& name : rule.sources)
                m_pendingSources.push_back({name, positionOf(source->source())});
        }
        // Each field of an equals or matches table becomes its own condition. The field name is
        // lower-cased, and the values are a text or a list of texts.
        auto fieldTable = [&](const char* key, RuleCondition::Kind kind) {
            const toml::node* node = t.get(key);
            if (!node)
                return;
            const auto* table = node->as_table();
            if (!table || table->empty()) {
                problem(node->source(), fmt(tr("\"%s\" must be a table of fields: %s = { name = \"...\" }."),
                                            std::string(key), std::string(key)));
                return;
            }
            for (auto&& [field, value] : *table) {
                RuleCondition c;
                c.kind = kind;
                c.field = lowerAscii(std::string(field.str()));
                c.at = positionOf(value.source());
                c.values = texts(value, field.str());
                // Each pattern is tried once against an empty string, so a pattern the matcher
                // rejects by throwing is reported now, at its value.
                if (kind == RuleCondition::Kind::Matches) {
                    for (const std::string& pattern : c.values) {
                        try {
                            RegexMatcher matcher;
                            matcher.match(pattern, std::string());
                        } catch (const std::exception& e) {
                            problem(value.source(), fmt(tr("Bad regular expression %s: %s"), quoteShort(pattern, 60),
                                                        messageLine(e.what(), 200)));
                        }
                    }
                }
                rule.conditions.push_back(std::move(c));
            }
        };
        fieldTable("equals", RuleCondition::Kind::Equals);
        fieldTable("matches", RuleCondition::Kind::Matches);
        if (const toml::node* speed = t.get("maxspeed")) {
            RuleCondition c;
            c.kind = RuleCondition::Kind::MaxSpeed;
            c.at = positionOf(speed->source());
            // An integer sets both bounds. A table may set min, max or both, and values that are
            // not integers are ignored there. Either way, maxspeed = "50" or { min = 30.5 } leaves
            // no bound set and is reported.
            if (const auto* exact = speed->as_integer()) {
                c.min = c.max = exact->get();
            } else if (const auto* bounds = speed->as_table()) {
                knownKeys(*bounds, {"min", "max"}, "maxspeed");
                if (const toml::node* n = bounds->get("min"); n && n->as_integer())
                    c.min = n->as_integer()->get();
                if (const toml::node* n = bounds->get("max"); n && n->as_integer())
                    c.max = n->as_integer()->get();
            }
            if (!c.min && !c.max)
                problem(speed->source(), tr("\"maxspeed\" is a number, or { min = 30, max = 50 } (km/h)."));
            rule.conditions.push_back(std::move(c));
        }
        if (const toml::node* country = t.get("country")) {
            RuleCondition c;
            c.kind = RuleCondition::Kind::Country;
            c.at = positionOf(country->source());
            // Codes are upper-cased in ASCII first, so "de" becomes "DE". A code that is still not
            // two letters A to Z is reported but kept.
            for (std::string code : texts(*country, "country")) {
                for (char& ch : code)
                    if (ch >= 'a' && ch <= 'z')
                        ch = static_cast<char>(ch - 'a' + 'A');
                if (code.size() != 2 || !std::isupper(static_cast<unsigned char>(code[0])) ||
                    !std::isupper(static_cast<unsigned char>(code[1])))
                    problem(country->source(), fmt(tr("%s is no two-letter country code (ISO 3166-1)."),
                                                   quoteShort(code)));
                c.values.push_back(code);
            }
            rule.conditions.push_back(std::move(c));
        }
        if (const toml::node* box = t.get("bbox")) {
            RuleCondition c;
            c.kind = RuleCondition::Kind::BBox;
            c.at = positionOf(box->source());
            std::vector<double> v;
            // Only integer and float items count, so ["a", 1, 2, 3] yields three numbers and fails
            // the size check.
            if (const auto* a = box->as_array())
                for (const toml::node& n : *a) {
                    if (const auto* i = n.as_integer())
                        v.push_back(static_cast<double>(i->get()));
                    else if (const auto* f = n.as_floating_point())
                        v.push_back(f->get());
                }
            // Needs four numbers with min not above max and within ±180 longitude and ±90
            // latitude. For example, [5.9, 45.8, 10.5, 47.8] passes. On failure the condition is
            // still added, without bounds.
            if (v.size() != 4 || v[0] > v[2] || v[1] > v[3] || v[0] < -180 || v[2] > 180 || v[1] < -90 || v[3] > 90)
                problem(box->source(), tr("\"bbox\" is [min lon, min lat, max lon, max lat] in degrees."));
            else {
                c.minLon = v[0];
                c.minLat = v[1];
                c.maxLon = v[2];
                c.maxLat = v[3];
            }
            rule.conditions.push_back(std::move(c));
        }
        // A rule with neither a source nor a condition would have nothing to select by, so it is
        // reported.
        if (rule.sources.empty() && rule.conditions.empty())
            problem(t.source(), tr("A rule needs a source or a condition (equals, matches, maxspeed, country, bbox)."));
        category.rules.push_back(std::move(rule));
    }

    // Sources may be declared after the categories that name them.
    void checkSourceNames() {
        // Each missing name is reported at the "source" key of the rule that used it. It may come
        // after problems at later lines, which the sort in parseRecipe puts back in order.
        for (const auto& [name, at] : m_pendingSources)
            if (!m_recipe.findSource(name))
                problems.push_back({at, fmt(tr("No source is named %s."), quoteShort(name))});
    }

private:
    // %g keeps bounds short in messages, for example 100000 prints as "100000" and 1e6 as "1e+06".
    static std::string shortNumber(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
    Recipe& m_recipe;
    std::vector<std::pair<std::string, SourcePosition>> m_pendingSources;
};

} // namespace

Recipe parseRecipe(const std::string& text, const std::string& file) {
    Recipe recipe;
    recipe.file = file;
    std::error_code ec;
    // If the absolute path cannot be built, the name as given is used instead. A trailing '/' is
    // added, so "r.toml" read from "/data" gives the folder "/data/".
    const fs::path absolute = fs::absolute(file, ec);
    recipe.folder = (ec ? fs::path(file) : absolute).parent_path().string();
    if (recipe.folder.empty() || recipe.folder.back() != '/')
        recipe.folder += '/';
    toml::table root;
    try {
        // A syntax error stops parsing, so it is thrown alone at its own position, with its
        // description shortened by messageLine.
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        throw RecipeError(file, {{positionOf(e.source()), messageLine(std::string(e.description()), 300)}});
    }
    // checkSourceNames must follow readTop, because only then are all sources known.
    Reader reader(recipe);
    reader.readTop(root);
    reader.checkSourceNames();
    if (!reader.problems.empty()) {
        // A stable sort puts problems in file order, and problems at the same position keep the
        // order in which they were found.
        std::stable_sort(reader.problems.begin(), reader.problems.end(), [](const auto& a, const auto& b) {
            return std::tie(a.at.line, a.at.column) < std::tie(b.at.line, b.at.column);
        });
        throw RecipeError(file, std::move(reader.problems));
    }
    return recipe;
}

// The file name is passed through, so messages and relative paths refer to this file and its
// folder.
Recipe loadRecipe(const std::string& file) {
    // A recipe is a small hand-written file; a megabyte is far more than any needs.
    return parseRecipe(readFileBytes(file, 1 << 20), file);
}

} // namespace ardelon::recipes
