/*
 * Tests TagFilter's grammar, matching, labels, error messages and anchor keys, and also OsmQuery's
 * batch-option text. MapTags stands in for an object's tags: a std::map whose value returns
 * nullptr for a missing key, which is how absence reaches the filter. The fixed tag sets are
 * shared by the cases. Each case builds a TagFilter from text, then checks matches and, on a
 * match, the label it wrote.
 */
#include "common/Error.h"
#include "osm/OsmQuery.h"
#include "osm/TagFilter.h"

#include <gtest/gtest.h>

#include <map>

using namespace ardelon;
using namespace ardelon::osm;

namespace {

class MapTags : public TagLookup {
public:
    MapTags(std::initializer_list<std::pair<const std::string, std::string>> tags) : m_tags(tags) {}
    const char* value(const std::string& key) const override {
        auto it = m_tags.find(key);
        // The returned pointer stays valid because m_tags is never changed after construction.
        return it == m_tags.end() ? nullptr : it->second.c_str();
    }

private:
    std::map<std::string, std::string> m_tags;
};

const MapTags kFuel{{"amenity", "fuel"}, {"brand", "Aral"}};
// Also fuel, but private and with a longer brand, so anchored regexes and access terms separate it
// from kFuel.
const MapTags kPrivateFuel{{"amenity", "fuel"}, {"access", "private"}, {"brand", "Aral Süd"}};
const MapTags kCharger{{"amenity", "charging_station"}};
const MapTags kCamera{{"highway", "speed_camera"}, {"maxspeed", "50"}};
const MapTags kQuoted{{"name", "Shell, \"Express\""}, {"shop", "kiosk"}};

} // namespace

TEST(TagFilter, EachFormMatchesWhatItSays) {
    struct Case {
        const char* filter;
        const MapTags* tags;
        bool match;
        const char* label;
    } cases[] = {
        {"amenity=fuel", &kFuel, true, "fuel"},
        {"amenity=fuel", &kCharger, false, ""},
        {"amenity=fuel,charging_station", &kCharger, true, "charging_station"},
        {"amenity", &kCharger, true, "charging_station"},
        {"amenity=*", &kCamera, false, ""},
        {"brand~^Aral$", &kFuel, true, "Aral"},
        {"brand~^Aral$", &kPrivateFuel, false, ""},
        {"brand!~^Aral$", &kPrivateFuel, true, ""},
        {"brand!~^Aral$", &kCamera, true, ""},
        {"amenity=fuel and not access=private", &kFuel, true, "fuel"},
        {"amenity=fuel and not access=private", &kPrivateFuel, false, ""},
        {"access!=private,no AND amenity=fuel", &kPrivateFuel, false, ""},
        {"access!=private,no and amenity=fuel", &kFuel, true, "fuel"},
        {"highway=speed_camera as Blitzer", &kCamera, true, "Blitzer"},
        {"amenity=fuel; highway=speed_camera as \"Blitzer fest\"", &kCamera, true, "Blitzer fest"},
        {"(amenity=fuel or highway=speed_camera) and maxspeed", &kCamera, true, "speed_camera"},
        {"not (amenity=fuel or highway=speed_camera)", &kCharger, true, ""},
        {"name=\"Shell, \"\"Express\"\"\"", &kQuoted, true, "Shell, \"Express\""},
        {"name~\"^Shell, .E\"", &kQuoted, true, "Shell, \"Express\""},
        {"brand~\"(?i)^aral\"", &kFuel, true, "Aral"},
    };
    // Worked rule from the cases: the label is the value seen by the first positive term that
    // matched, or the as text. Negated and != terms set none, so a match made only by negative
    // terms leaves it empty. Inside quotes a doubled quote is one quote, and a comma is part of
    // the value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        TagFilter f(c.filter);
        std::string label;
        EXPECT_EQ(f.matches(*c.tags, &label), c.match);
        // On a mismatch the label is not checked.
        if (c.match) {
            EXPECT_EQ(label, c.label);
        }
    }
}

TEST(TagFilter, FaultsAreNamedWithTheirColumn) {
    struct Case {
        const char* filter;
        const char* message;
    } cases[] = {
        {"amenity=", "column 9: a tag value expected"},
        {"amenity=fuel and", "column 17: a tag key expected"},
        {"(amenity=fuel", "column 14: \")\" expected"},
        {"amenity=fuel fuel", "column 14: \"and\", \"or\", \";\" or the end expected"},
        {"name=\"open", "a quote is not closed"},
        {"brand~(unclosed", "column 7:"},
        {"and=x", "column 1: a tag key expected"},
        {"", "The tag filter is empty"},
        {" ; ", "The tag filter is empty"},
    };
    // Columns count from 1. In "amenity=" (8 characters) the missing value is at column 9, and in
    // "amenity=fuel fuel" the stray word starts at 14. Keywords such as and cannot be keys, and a
    // filter of only empty alternatives counts as empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        try {
            TagFilter f(c.filter);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // Even regex errors must come out as one line.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        }
    }
}

TEST(TagFilter, AnchorKeysLetObjectsBeSkippedOnlyWhenSafe) {
    // anchorKeys gives one key per alternative that it cannot match without. Negated terms supply
    // none, so in the second filter brand is the anchor.
    EXPECT_EQ(TagFilter("amenity=fuel and not access=private; highway=speed_camera").anchorKeys(),
              (std::vector<std::string>{"amenity", "highway"}));
    EXPECT_EQ(TagFilter("not access=private and brand~x").anchorKeys(), (std::vector<std::string>{"brand"}));
    // An alternative that can match without any particular key disables the shortcut.
    EXPECT_TRUE(TagFilter("amenity=fuel; access!=private").anchorKeys().empty());
    // With or, the branch "not shop" needs no key, so the alternative as a whole has no anchor.
    EXPECT_TRUE(TagFilter("amenity=fuel or not shop").anchorKeys().empty());
}

TEST(OsmQuery, BatchOptionsRoundTripAndOldLinesStayEmpty) {
    OsmQuery q;
    q.tags = "name=\"A \"\"B\"\"\" and amenity=fuel";
    q.bbox = "5.8,47.2,15.1,55.1";
    q.polygon = "/data/my area.geojson";
    const std::string text = q.toBatchOptions();
    // Each value is quoted and its quotes are doubled, so the tags' already doubled quotes double
    // again: two become four.
    EXPECT_EQ(text, "tags=\"name=\"\"A \"\"\"\"B\"\"\"\"\"\" and amenity=fuel\" bbox=\"5.8,47.2,15.1,55.1\" "
                    "polygon=\"/data/my area.geojson\"");
    // fromBatchOptions undoes the quoting exactly and gives back an equal query.
    EXPECT_EQ(OsmQuery::fromBatchOptions(text), q);
    // An empty query writes nothing, and an empty text reads back as an empty query, which is how
    // bare list lines are handled.
    EXPECT_EQ(OsmQuery().toBatchOptions(), "");
    EXPECT_TRUE(OsmQuery::fromBatchOptions("").empty());
    // Unknown names from a newer program are passed over.
    EXPECT_EQ(OsmQuery::fromBatchOptions("future=\"x\" tags=\"shop\"").tags, "shop");
}
