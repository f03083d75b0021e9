#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"
#include "poifiles/PoiXml.h"

#include <cstring>
#include <utility>
#include <optional>

namespace ardelon {

using namespace poixml;

namespace {

// Waypoints are the `wpt` children of a root `gpx`; of each, the first `name` and the
// first `desc` and the `lat`/`lon` attributes.
class GpxHandler : public XmlHandler {
public:
    explicit GpxHandler(const PoiSink& sink) : m_sink(sink) {}

    bool startElement(const char* name, const char** attributes, int depth) override {
        // By depth first: most elements are decided without looking at their names.
        if (depth == 1) {
            m_isGpx = std::strcmp(localName(name), "gpx") == 0;
        } else if (depth == 2 && m_isGpx && std::strcmp(localName(name), "wpt") == 0) {
            m_inWaypoint = true;
            // Cleared, not replaced: the texts keep their room for the next waypoint.
            for (std::string* field : {&m_poi.Lon, &m_poi.Lat, &m_poi.POIName, &m_poi.FStreet, &m_poi.FCity,
                                       &m_poi.FRegion, &m_poi.FCountry, &m_poi.FPhone})
                field->clear();
            m_inExtensions = false;
            m_name.clear();
            m_desc.clear();
            m_haveName = m_haveDesc = false;
            for (const char** a = attributes; a[0]; a += 2) {
                const char* n = a[0];
                if (n[0] != 'l' || n[3] != '\0' || !((n[1] == 'o' && n[2] == 'n') || (n[1] == 'a' && n[2] == 't')))
                    continue;
                const std::size_t length = std::strlen(a[1]);
                if (length > poitext::kMaxFieldBytes)
                    throw FieldTooLongHere{};
                (n[1] == 'o' ? m_poi.Lon : m_poi.Lat).assign(a[1], length);
            }
        } else if (depth == 3 && m_inWaypoint) {
            const char* local = localName(name);
            if (!m_haveName && std::strcmp(local, "name") == 0)
                return m_haveName = true, m_collecting = &m_name, true;
            if (!m_haveDesc && std::strcmp(local, "desc") == 0)
                return m_haveDesc = true, m_collecting = &m_desc, true;
            m_inExtensions = std::strcmp(local, "extensions") == 0;
        } else if (depth >= 4 && m_inWaypoint && m_inExtensions) {
            // The address of Garmin's waypoint extension (what our GPX writer puts there):
            // the first of each element, wherever it sits inside the extensions.
            static constexpr std::pair<const char*, std::string TPOIStruct::*> kAddress[] = {
                {"StreetAddress", &TPOIStruct::FStreet}, {"City", &TPOIStruct::FCity},
                {"State", &TPOIStruct::FRegion},         {"Country", &TPOIStruct::FCountry},
                {"PhoneNumber", &TPOIStruct::FPhone}};
            const char* local = localName(name);
            for (const auto& [element, field] : kAddress)
                if (std::strcmp(local, element) == 0 && (m_poi.*field).empty())
                    return m_collecting = &(m_poi.*field), true;
        }
        return false;
    }

    void endElement(int depth, ElementText* text) override {
        if (text) {
            m_collecting->assign(text->text); // a copy keeps both buffers for the next one
            return;
        }
        if (depth == 3)
            m_inExtensions = false;
        if (depth != 2 || !m_inWaypoint)
            return;
        m_inWaypoint = false;
        if (!m_desc.empty())
            m_name.append(" <").append(m_desc).append(">");
        // Trimmed before the empty test, so a name of blanks alone also becomes "N/A"
        // instead of leaving a POI without a name.
        m_poi.POIName.assign(poitext::trimBlanks(m_name));
        if (m_poi.POIName.empty())
            m_poi.POIName = kNoName;
        m_sink(m_poi);
    }

private:
    const PoiSink& m_sink;
    bool m_isGpx = false, m_inWaypoint = false, m_haveName = false, m_haveDesc = false, m_inExtensions = false;
    TPOIStruct m_poi;
    std::string m_name, m_desc;
    std::string* m_collecting = nullptr;
};

} // namespace

void parseGPX(std::string_view bytes, const TextCodec& configured, const TextCodec& ansi, const PoiSink& sink,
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

    GpxHandler handler(sink);
    readXml(bytes, *codec, handler, progress, codec == &configured && !text.empty() ? &text : nullptr);
}

} // namespace ardelon
