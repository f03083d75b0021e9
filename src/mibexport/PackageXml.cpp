/*
 * Builds the text of three XML description files from a list of categories, one function per file,
 * each starting with the same declaration line and appending every line through line(), so each
 * file ends with a line feed. All identifiers are derived from a category's q: resource and bitmap
 * ids are q + 1, category ids are q + 1000, and type and string ids are q itself. The image path
 * written inline follows the same "%.3d_image.png" pattern as iconFileName. Categories come out in
 * input order. An empty list still gives the element skeleton, with count="0" in bitmaps.xml.
 */
#include "mibexport/PackageXml.h"

#include "common/Translator.h"
#include "mibexport/PackageLayout.h"

namespace ardelon {

// "%.3d" pads to at least three digits: q = 7 gives "007_image.png", while q = 1234 gives
// "1234_image.png" unchanged.
std::string package::iconFileName(int q) { return fmt("%.3d_image.png", q); }

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

void line(std::string& out, const std::string& text) {
    out += text;
    out += '\n';
}

} // namespace

std::string xmlEscape(std::string_view text) {
    std::string out;
    // The reserved size is only a lower bound, since each entity grows the output by three to five
    // bytes.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // The cast to unsigned char keeps UTF-8 bytes (0x80 and up, negative as a signed char)
            // out of this test, so multi-byte names pass unchanged. Carriage return (0x0D) is
            // below 0x20 and becomes a blank.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

std::string bitmapsXml(const std::vector<PackageCategory>& categories) {
    std::string out;
    line(out, kDeclaration);
    line(out, fmt("<bitmaps count=\"%d\">", static_cast<int>(categories.size())));
    for (const auto& c : categories)
        line(out, fmt("    <resource id=\"%d\" name=\"bitmaps/%.3d_image.png,0,0,39,39,-19,-39\"/>", c.q + 1, c.q));
    line(out, "</bitmaps>");
    return out;
}

std::string categoriesPc(const std::vector<PackageCategory>& categories) {
    std::string out;
    line(out, kDeclaration);
    line(out, "<poicategories version=\"02010011\">");
    line(out, "    <categories>");
    for (const auto& c : categories) {
        // For q = 4 with warnable set, this gives bitmapIndex="5", warnable="true", name="4" and
        // id="1004".
        line(out, fmt("        <category bitmapIndex=\"%d\" warnable=\"%s\" name=\"%d\" id=\"%d\">", c.q + 1,
                      c.warnable ? "true" : "false", c.q, c.q + 1000));
        line(out, fmt("            <bitmap res_id=\"%d\">bitmaps/%.3d_image.png,0,0,39,39,-19,-39</bitmap>", c.q + 1,
                      c.q));
        line(out, "        </category>");
    }
    line(out, "    </categories>");
    line(out, "    <types>");
    for (const auto& c : categories) {
        line(out, fmt("        <type id=\"%d\">", c.q));
        // Two bitmap entries per type, module 0 and module 1, both pointing at the same image with
        // the same res_id.
        for (int module = 0; module < 2; ++module)
            line(out, fmt("            <bitmap res_id=\"%d\" size=\"10\" module=\"%d\">bitmaps/%.3d_image.png,0,0,39,"
                          "39,-19,-39</bitmap>",
                          c.q + 1, module, c.q));
        line(out, "            <zoomlevel max=\"60\" min=\"0\"/>");
        line(out, "            <priority>1</priority>");
        line(out, fmt("            <code>%d</code>", c.q));
        line(out, "        </type>");
    }
    line(out, "    </types>");
    line(out, "    <search type=\"Generic\">");
    // Each search entry links the category id (q + 1000) back to its type id (q), so the three
    // sections stay consistent only while all three use the same q.
    for (const auto& c : categories) {
        line(out, fmt("        <category index=\"10\" id=\"%d\">", c.q + 1000));
        line(out, fmt("            <type id=\"%d\"/>", c.q));
        line(out, "        </category>");
    }
    line(out, "    </search>");
    line(out, "</poicategories>");
    return out;
}

std::string stringsXml(const std::vector<PackageCategory>& categories) {
    std::string out;
    line(out, kDeclaration);
    line(out, "<strings>");
    for (const auto& c : categories) {
        // The string id equals the type id and the category's name attribute, which ties the
        // German text to its category.
        line(out, fmt("    <string type=\"0\" id=\"%d\">", c.q));
        line(out, "        <lang lang=\"de-DE\">");
        // Only the name is escaped, because every other value written into these files is a number
        // or a fixed literal.
        line(out, "            <text>" + xmlEscape(c.name) + "</text>");
        line(out, "        </lang>");
        line(out, "    </string>");
    }
    line(out, "</strings>");
    return out;
}

} // namespace ardelon
