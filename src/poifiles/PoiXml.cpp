#include "poifiles/PoiXml.h"

#include "common/Error.h"
#include "common/IniFile.h"
#include "common/Translator.h"
#include "poifiles/PoiText.h"

namespace ardelon::poixml {

void parseDocument(pugi::xml_document& doc, std::string& text, const std::function<std::string()>& original) {
    // The text is already decoded: whatever the declaration claims, it is UTF-8 now.
    pugi::xml_parse_result result =
        doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) {
        doc.reset();
        int line = poitext::lineOfOffset(original(), static_cast<std::size_t>(result.offset));
        throw Error(fmt(tr("XML error in line %d: %s"), line, std::string(result.description())));
    }
}

std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool hasLocalName(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && localName(node) == name;
}

bool hasLocalNameNoCase(const pugi::xml_node& node, std::string_view name) {
    return node.type() == pugi::node_element && equalsNoCase(localName(node), name);
}

pugi::xml_node childElement(const pugi::xml_node& node, std::string_view name) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (hasLocalName(child, name))
            return child;
    return {};
}

std::string elementText(const pugi::xml_node& node) {
    std::string text;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            const std::string_view part = child.value();
            if (text.size() + part.size() > poitext::kMaxFieldBytes)
                throw FieldTooLong{node.offset_debug()};
            text += part;
        }
    return text;
}

bool isTextOnly(const pugi::xml_node& node) {
    pugi::xml_node first = node.first_child();
    return first && !first.next_sibling() &&
           (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata);
}

} // namespace ardelon::poixml
