#include "osm/OsmQuery.h"


#include <cctype>

namespace ardelon::osm {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size())
        return false;
    text = text.substr(text.size() - tail.size());
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != tail[i])
            return false;
    return true;
}

void appendQuoted(std::string& out, std::string_view name, std::string_view value) {
    if (value.empty())
        return;
    if (!out.empty())
        out += ' ';
    out.append(name);
    out += "=\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
}

} // namespace

void OsmQuery::addTags(std::string_view alternative) {
    if (alternative.empty())
        return;
    if (!tags.empty())
        tags += "; ";
    tags.append(alternative);
}

std::string OsmQuery::toBatchOptions() const {
    std::string out;
    appendQuoted(out, "tags", tags);
    appendQuoted(out, "bbox", bbox);
    appendQuoted(out, "polygon", polygon);
    return out;
}

OsmQuery OsmQuery::fromBatchOptions(std::string_view text) {
    OsmQuery q;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const std::size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ' ')
            ++i;
        const std::string_view name = text.substr(nameStart, i - nameStart);
        if (i >= text.size() || text[i] != '=' || i + 1 >= text.size() || text[i + 1] != '"') {
            // Not a name="value" pair: skip the word.
            while (i < text.size() && text[i] != ' ')
                ++i;
            continue;
        }
        i += 2;
        std::string value;
        while (i < text.size()) {
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    value += '"';
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += text[i++];
        }
        if (name == "tags")
            q.tags = std::move(value);
        else if (name == "bbox")
            q.bbox = std::move(value);
        else if (name == "polygon")
            q.polygon = std::move(value);
    }
    return q;
}

bool isOsmExtractName(std::string_view filename) {
    return endsWithNoCase(filename, ".osm.pbf") || endsWithNoCase(filename, ".osm");
}

} // namespace ardelon::osm
