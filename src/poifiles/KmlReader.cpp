#include "poifiles/PoiReaders.h"
#include "poifiles/PoiText.h"
#include "poifiles/PoiXml.h"

#include "common/IniFile.h"

namespace ardelon {

using namespace poixml;

namespace {

bool equalsName(std::string_view name, std::string_view wanted) {
    return equalsNoCase(localName(name), wanted);
}

// Placemarks are searched directly under the root element and inside any nesting of
// Document and Folder, not deeper (not in a Placemark, not in ExtendedData). The depths
// of the root and the Documents and Folders entered form an unbroken chain down from 1,
// so the deepest of them is all there is to keep: nesting costs no memory.
class KmlHandler : public XmlHandler {
public:
    explicit KmlHandler(const PoiSink& sink) : m_sink(sink) {}

    bool startElement(const char* name, const char**, int depth) override {
        if (depth == 1) {
            m_container = 1;
            return false;
        }
        if (m_placemark == 0) {
            if (depth != m_container + 1)
                return false;
            if (equalsName(name, "Placemark"))
                startPlacemark(depth);
            else if (equalsName(name, "Document") || equalsName(name, "Folder"))
                m_container = depth;
            return false;
        }
        if (depth > m_placemark + 2 || (depth == m_placemark + 2 && m_point == 0))
            return false;
        const std::string_view local = localName(name);
        if (depth == m_placemark + 1) {
            if (local == "Point" && !m_havePoint) {
                m_havePoint = true;
                m_point = depth;
                return false;
            }
            for (Field& f : m_fields)
                if (local == f.name && !f.seen)
                    return f.seen = true, m_collecting = &f, true;
        } else if (depth == m_point + 1 && m_point != 0 && local == "coordinates" && !m_coordinates.seen) {
            return m_coordinates.seen = true, m_collecting = &m_coordinates, true;
        }
        return false;
    }

    void endElement(int depth, ElementText* text) override {
        if (text) {
            m_collecting->text = *text; // a copy keeps both buffers for the next one
            return;
        }
        if (depth == m_point)
            m_point = 0;
        if (depth == m_placemark) {
            m_placemark = 0;
            finishPlacemark();
        } else if (depth == m_container) {
            --m_container;
        }
    }

private:
    struct Field {
        explicit Field(const char* n) : name(n) {}
        const char* name;
        bool seen = false;
        ElementText text;
    };

    void startPlacemark(int depth) {
        m_placemark = depth;
        m_point = 0;
        m_havePoint = false;
        for (Field* f : {&m_fields[0], &m_fields[1], &m_fields[2], &m_coordinates}) {
            f->seen = false;
            f->text.text.clear();
            f->text.segments = 0;
            f->text.hasElements = false;
        }
    }

    void finishPlacemark() {
        TPOIStruct& poi = m_poi;
        for (std::string* field : {&poi.Lon, &poi.Lat, &poi.FPhone})
            field->clear();
        poi.POIName.assign(m_fields[0].text.text);
        // Description texts are often HTML: every tag becomes a ", " separator, and the
        // separators left dangling at line ends go. Only a description that is plain
        // text (or one CDATA section) counts.
        const ElementText& description = m_fields[1].text;
        if (description.isTextOnly() && !description.text.empty()) {
            std::string text =
                poitext::removeTrailingCommaRuns(poitext::replaceMarkupTags(description.text));
            std::string_view trimmed = poitext::trimBlanks(text);
            if (poi.POIName.empty())
                poi.POIName = trimmed;
            else
                poi.POIName.append(", ").append(trimmed);
        }
        if (poi.POIName.empty())
            poi.POIName = kNoName;
        poi.FPhone.assign(m_fields[2].text.text);

        // "lon,lat[,alt]"; empty pieces between consecutive commas do not count.
        std::string_view rest = m_coordinates.text.text;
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
        m_sink(poi);
    }

    const PoiSink& m_sink;
    TPOIStruct m_poi; // reused, so its texts keep their room from one placemark to the next
    int m_container = 0; // the deepest Document or Folder entered (1: the root)
    int m_placemark = 0; // the Placemark being read, 0 outside one
    int m_point = 0;     // its first Point while inside it
    bool m_havePoint = false;
    Field m_fields[3] = {Field("name"), Field("description"), Field("phoneNumber")};
    Field m_coordinates = Field("coordinates");
    Field* m_collecting = nullptr;
};

} // namespace

void parseKML(std::string_view bytes, const TextCodec& codec, const PoiSink& sink, Progress& progress) {
    KmlHandler handler(sink);
    readXml(bytes, codec, handler, progress);
}

} // namespace ardelon
