/*
 * Converts a query to and from the options text of a batch-list line, and builds its tag filter
 * from repeated alternatives. toBatchOptions writes the three fields through appendNamedValue.
 * fromBatchOptions parses name-value pairs and offers each one to takeBatchOption, which keeps
 * only the query's three names.
 */
#include "osm/OsmQuery.h"

#include "common/NamedValues.h"

#include <cctype>

namespace ardelon::osm {

namespace {

// Only the text side is lowered, so tail must be given in lower case; for example "DE.OSM.PBF"
// matches ".osm.pbf".
bool endsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    text = text.substr(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != tail[i])
            return false;
    return true;
}

} // namespace

void OsmQuery::addTags(std::string_view alternative) {
    // An empty alternative adds nothing, not even a separator; "amenity=fuel" followed by
    // "shop=bakery" gives "amenity=fuel; shop=bakery".
    if (alternative.empty())
        return;
    if (!tags.empty())
        tags += "; ";
    tags.append(alternative);
}

std::string OsmQuery::toBatchOptions() const {
    std::string out;
    appendNamedValue(out, "tags", tags);
    appendNamedValue(out, "bbox", bbox);
    appendNamedValue(out, "polygon", polygon);
    return out;
}

OsmQuery OsmQuery::fromBatchOptions(std::string_view text) {
    OsmQuery q;
    for (auto& [name, value] : parseNamedValues(text))
        q.takeBatchOption(name, value);
    return q;
}

// A known name moves the value out of the caller's string; an unknown name leaves it untouched.
bool OsmQuery::takeBatchOption(std::string_view name, std::string& value) {
    if (name == "tags")
        tags = std::move(value);
    else if (name == "bbox")
        bbox = std::move(value);
    else if (name == "polygon")
        polygon = std::move(value);
    else
        return false;
    return true;
}

bool isOsmExtractName(std::string_view filename) {
    // A name ending only in ".pbf" is not an extract name.
    return endsWithNoCase(filename, ".osm.pbf") || endsWithNoCase(filename, ".osm");
}

} // namespace ardelon::osm
