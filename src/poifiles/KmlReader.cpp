#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"
#include "poifiles/PoiXml.h"

#include <vector>

namespace ardelon {

using namespace poixml;

namespace {

long long childCount(const pugi::xml_node& node) {
    long long n = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        ++n;
    return n;
}

TPOIStruct placemarkRecord(const pugi::xml_node& placemark) {
    TPOIStruct poi;
    poi.POIName = elementText(childElement(placemark, "name"));
    pugi::xml_node description = childElement(placemark, "description");
    // Description texts are often HTML: every tag becomes a ", " separator, and the
    // separators left dangling at line ends go.
    if (description && isTextOnly(description)) {
        std::string_view raw = description.first_child().value();
        if (!raw.empty()) {
            std::string text = poitext::removeTrailingCommaRuns(poitext::replaceMarkupTags(raw));
            std::string_view trimmed = poitext::trimBlanks(text);
            if (poi.POIName.empty())
                poi.POIName = trimmed;
            else
                poi.POIName.append(", ").append(trimmed);
        }
    }
    if (poi.POIName.empty())
        poi.POIName = kNoName;
    poi.FPhone = elementText(childElement(placemark, "phoneNumber"));

    // "lon,lat[,alt]"; empty pieces between consecutive commas do not count.
    std::string coordinates = elementText(childElement(childElement(placemark, "Point"), "coordinates"));
    std::string_view rest = coordinates;
    std::string* targets[] = {&poi.Lon, &poi.Lat};
    std::size_t filled = 0;
    while (filled < 2 && !rest.empty()) {
        std::size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        if (!piece.empty())
            *targets[filled++] = poitext::trimBlanks(piece);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return poi;
}

// Depth-first in document order with an explicit stack: Folders may nest as deep as a
// file likes without exhausting the call stack. Calls onEnter(node) for the root and every
// container entered, onChild() for every child visited and onPlacemark(node).
template <typename OnEnter, typename OnChild, typename OnPlacemark>
void walkKml(const pugi::xml_node& root, OnEnter&& onEnter, OnChild&& onChild, OnPlacemark&& onPlacemark) {
    std::vector<pugi::xml_node> pending; // the next child to visit on each level
    onEnter(root);
    pending.push_back(root.first_child());
    while (!pending.empty()) {
        pugi::xml_node child = pending.back();
        if (!child) {
            pending.pop_back();
            continue;
        }
        pending.back() = child.next_sibling();
        onChild();
        if (hasLocalNameNoCase(child, "Placemark")) {
            onPlacemark(child);
        } else if (child.first_child() && !isTextOnly(child) &&
                   (hasLocalNameNoCase(child, "Document") || hasLocalNameNoCase(child, "Folder"))) {
            onEnter(child);
            pending.push_back(child.first_child());
        }
    }
}

} // namespace

void parseKML(std::string_view bytes, const TextCodec& codec, PoiList& list, Progress& progress) {
    long long maximum = 0;
    progress.setMaximum(maximum);
    std::string text = poitext::decodeWithEncoding(bytes, codec);
    pugi::xml_document doc;
    parseDocument(doc, text, [&] { return poitext::decodeWithEncoding(bytes, codec); });
    pugi::xml_node root = doc.document_element();
    if (!root)
        return;

    // Counted first so the list is allocated once.
    std::size_t count = 0;
    walkKml(
        root, [](const pugi::xml_node&) {}, [] {}, [&](const pugi::xml_node&) { ++count; });
    poitext::reserveRecords(list, count);

    try {
        walkKml(
            root,
            [&](const pugi::xml_node& node) {
                maximum += childCount(node);
                progress.setMaximum(maximum);
            },
            [&] { progress.step(1); },
            [&](const pugi::xml_node& placemark) { list.push_back(placemarkRecord(placemark)); });
    } catch (const FieldTooLong& e) {
        poitext::fieldTooLongInLine(
            poitext::lineOfOffset(poitext::decodeWithEncoding(bytes, codec), static_cast<std::size_t>(e.offset)));
    }
}

} // namespace ardelon
