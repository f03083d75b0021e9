#pragma once

#include "common/AppPaths.h"

#include <string>
#include <utility>
#include <vector>

namespace ardelon::mapdisc {

// The text templates beside the program from which a new map-disc category's tag lines,
// pages and icon extension lines are made.
inline constexpr const char* kTemplateGroup = "TEMPLATE_GRP.LSC";
inline constexpr const char* kTemplatePoi = "TEMPLATE.LSC";
inline constexpr const char* kTemplateSf = "SF_TEMPL.HTM";
inline constexpr const char* kTemplateSt = "ST_TEMPL.HTM";
// "LSC_EXTENSION_TEMPL.LSC", or "LSC_EXTENSION_TEMPL_NEW.LSC" for a disc with one extension
// file per language.
std::string extensionTemplateName(bool perLanguage);

// The values a new category puts into the templates.
struct CategoryValues {
    int id = 0;
    std::string name;
    std::string iconName;  // without folder and ".png"
    std::string lang;
    std::string maxMapScale;
    int idx = 0;           // the new IDX number; the URL number is one higher
    std::string tablesDir; // as on disc, with either separator
};

// "%.3d" of the length of /ICONS/NAME.png.
std::string iconSizeText(const std::string& iconName);
// "%.4d", wider numbers in full.
std::string tableNumberText(int n);

// `text` with every occurrence of `from` replaced by `to`, taken literally.
std::string replaceText(const std::string& text, const std::string& from, const std::string& to);

// Replaces each placeholder, in the order given, at every occurrence, by its value taken
// literally. The order matters: a name that holds "$LANG$" is filled in before "$LANG$"
// of a POI template is replaced, as the templates always were.
std::string fillTemplate(std::string text, const std::vector<std::pair<std::string, std::string>>& values);

// Text for an HTML page: "&", "<", ">" and both quotes as entities.
std::string htmlEscaped(const std::string& text);

// The placeholders of each template, in replacement order, with the category's values.
// The pages (SF, ST) get the name HTML-escaped: it is text there, never markup.
std::vector<std::pair<std::string, std::string>> groupTemplateValues(const CategoryValues& v);
std::vector<std::pair<std::string, std::string>> poiTemplateValues(const CategoryValues& v);
std::vector<std::pair<std::string, std::string>> sfTemplateValues(const CategoryValues& v);
std::vector<std::pair<std::string, std::string>> stTemplateValues(const CategoryValues& v);
std::vector<std::pair<std::string, std::string>> extensionTemplateValues(const CategoryValues& v);

// Reads a template from the program's folder as UTF-8. A missing or unreadable file
// throws Error naming it ("Template file not found: ...").
std::string loadTemplate(const AppPaths& paths, const std::string& name);

// Inserts `newLines` before the first ICONDSC line whose id is greater than `id`, or at
// the end when there is none, so extension files in ascending id order stay so.
std::vector<std::string> insertIconLines(const std::vector<std::string>& extensionLines,
                                         const std::vector<std::string>& newLines, int id);

} // namespace ardelon::mapdisc
