#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"
#include "poifiles/PoiXml.h"

#include <optional>

namespace ardelon {

using namespace poixml;

void parseGPX(std::string_view bytes, const TextCodec& configured, const TextCodec& ansi, PoiList& list,
              Progress& progress) {
    // The declaration is trusted over the setting in one direction only: a file that says
    // UTF-8 is UTF-8, and a file that does not is taken for 8-bit text rather than
    // UTF-8 (the setting was left at UTF-8 for files that mostly are not). The decision is
    // taken on the bytes where possible, so a large file is decoded once, not twice.
    std::string text;
    std::optional<bool> utf8Declared = poitext::declaresUtf8Undecoded(bytes, configured);
    if (!utf8Declared) {
        text = poitext::decodeWithEncoding(bytes, configured);
        utf8Declared = poitext::declaresUtf8(text);
    }
    const TextCodec utf8(TextEncoding::Utf8);
    const TextCodec* codec = &configured;
    if (*utf8Declared && configured.encoding() != TextEncoding::Utf8)
        codec = &utf8;
    else if (!*utf8Declared && configured.encoding() == TextEncoding::Utf8)
        codec = &ansi;
    if (codec != &configured || text.empty())
        text = poitext::decodeWithEncoding(bytes, *codec);

    pugi::xml_document doc;
    parseDocument(doc, text, [&] { return poitext::decodeWithEncoding(bytes, *codec); });

    pugi::xml_node root = doc.document_element();
    long long count = 0;
    if (hasLocalName(root, "gpx"))
        for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
            if (hasLocalName(child, "wpt"))
                ++count;
    if (count == 0)
        return;
    progress.setMaximum(count - 1);
    poitext::reserveRecords(list, static_cast<std::size_t>(count));
    try {
        for (pugi::xml_node wpt = root.first_child(); wpt; wpt = wpt.next_sibling()) {
            if (!hasLocalName(wpt, "wpt"))
                continue;
            std::string name = elementText(childElement(wpt, "name"));
            std::string desc = elementText(childElement(wpt, "desc"));
            if (!desc.empty())
                name.append(" <").append(desc).append(">");
            TPOIStruct poi;
            // Trimmed before the empty test, so a name of blanks alone also becomes "N/A"
            // instead of leaving a POI without a name.
            poi.POIName = poitext::trimBlanks(name);
            if (poi.POIName.empty())
                poi.POIName = kNoName;
            poi.Lon = wpt.attribute("lon").value();
            poi.Lat = wpt.attribute("lat").value();
            list.push_back(std::move(poi));
            progress.step(1);
        }
    } catch (const FieldTooLong& e) {
        poitext::fieldTooLongInLine(
            poitext::lineOfOffset(poitext::decodeWithEncoding(bytes, *codec), static_cast<std::size_t>(e.offset)));
    }
}

} // namespace ardelon
