/*
 * Builds the text of a new category from its template files: loadTemplate reads a template, one of
 * the *TemplateValues functions pairs the template's placeholders with the category's values, and
 * fillTemplate substitutes them in that order through replaceText. iconSizeText and
 * tableNumberText pad the numbers, the pages' text goes through htmlEscaped, and insertIconLines
 * places the finished icon lines among an extension file's lines by id.
 */
#include "mapdisc/CategoryTemplates.h"

#include "common/Error.h"
#include "common/Regex.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mapdisc/IconName.h"

#include <cstdio>
#include <filesystem>

namespace ardelon::mapdisc {

std::string extensionTemplateName(bool perLanguage) {
    return perLanguage ? "LSC_EXTENSION_TEMPL_NEW.LSC" : "LSC_EXTENSION_TEMPL.LSC";
}

// The 11 covers "/ICONS/" and ".png" around the name: "FUEL" gives 4 + 11 = 15, written "015".
std::string iconSizeText(const std::string& iconName) {
    return fmt("%.3d", static_cast<int>(utf8Length(iconName) + 11));
}

// Pads to four digits without cutting longer numbers: 7 gives "0007", 12345 stays "12345".
std::string tableNumberText(int n) { return fmt("%.4d", n); }

std::string replaceText(const std::string& text, const std::string& from, const std::string& to) {
    // An empty pattern would match at every position without advancing, so the text comes back
    // unchanged.
    if (from.empty())
        return text;
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += to;
        // The search resumes after the matched text, so a replacement that contains `from` is not
        // scanned again, and overlapping matches count once: "aaa" with "aa" replaced becomes the
        // replacement followed by "a".
        pos = hit + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string fillTemplate(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    // Each pass works on the previous result, so a value that holds a placeholder listed later is
    // itself filled in by that later pass.
    for (const auto& [placeholder, value] : values)
        text = replaceText(text, placeholder, value);
    return text;
}

namespace {
std::string tablesPath(const std::string& tablesDir) { return replaceText(tablesDir, "\\", "/"); }
} // namespace

std::string htmlEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> groupTemplateValues(const CategoryValues& v) {
    return {{"$ID$", std::to_string(v.id)},
            {"$INAME$", v.iconName},
            {"$NAME$", v.name},
            {"$ISIZE$", iconSizeText(v.iconName)}};
}

// The URL number is the IDX number plus one, both padded: idx 41 gives "0041" and "0042".
std::vector<std::pair<std::string, std::string>> poiTemplateValues(const CategoryValues& v) {
    return {{"$ID$", std::to_string(v.id)},
            {"$LANG$", v.lang},
            {"$NAME$", v.name},
            {"$INAME$", v.iconName},
            {"$MMS$", v.maxMapScale},
            {"$ISIZE$", iconSizeText(v.iconName)},
            {"$IDX$", tableNumberText(v.idx)},
            {"$URL$", tableNumberText(v.idx + 1)},
            {"$TABLES$", tablesPath(v.tablesDir)}};
}

std::vector<std::pair<std::string, std::string>> sfTemplateValues(const CategoryValues& v) {
    return {{"$ID$", std::to_string(v.id)},       {"$LANG$", v.lang},
            {"$NAME$", htmlEscaped(v.name)},      {"$IDX$", tableNumberText(v.idx)},
            {"$TABLES$", tablesPath(v.tablesDir)}, {"$URL$", tableNumberText(v.idx + 1)}};
}

std::vector<std::pair<std::string, std::string>> stTemplateValues(const CategoryValues& v) {
    return {{"$ID$", std::to_string(v.id)}, {"$LANG$", v.lang}, {"$NAME$", htmlEscaped(v.name)}};
}

std::vector<std::pair<std::string, std::string>> extensionTemplateValues(const CategoryValues& v) {
    return {{"$ID$", std::to_string(v.id)}, {"$INAME$", v.iconName}, {"$ISIZE$", iconSizeText(v.iconName)}};
}

std::string loadTemplate(const AppPaths& paths, const std::string& name) {
    std::string path = paths.dataFile(name);
    std::error_code ec;
    // The error_code overload makes a failed status check count as a missing file instead of
    // throwing a filesystem error.
    if (!std::filesystem::is_regular_file(path, ec))
        throw Error(fmt(tr("Template file not found: %s"), path));
    return loadText(path, TextCodec(TextEncoding::Utf8));
}

std::vector<std::string> insertIconLines(const std::vector<std::string>& extensionLines,
                                         const std::vector<std::string>& newLines, int id) {
    RegexMatcher matcher;
    // Starting at the end means that without any greater ICONDSC id the new lines are appended.
    size_t at = extensionLines.size();
    for (size_t i = 0; i < extensionLines.size(); ++i) {
        if (!matcher.match("^ICONDSC\\s+(\\d+)\\s+.*$", extensionLines[i]))
            continue;
        // An id too long for a number is certainly greater than any new one.
        std::string digits = matcher.group(1);
        long long lineId = digits.size() > 12 ? (1LL << 62) : std::stoll(digits);
        // The comparison is strict, so lines whose id equals `id` stay before the new ones: with
        // ids 10, 20, 30 and id 20 the new lines go just before 30.
        if (lineId > id) {
            at = i;
            break;
        }
    }
    std::vector<std::string> out(extensionLines.begin(), extensionLines.begin() + static_cast<long>(at));
    out.insert(out.end(), newLines.begin(), newLines.end());
    out.insert(out.end(), extensionLines.begin() + static_cast<long>(at), extensionLines.end());
    return out;
}

} // namespace ardelon::mapdisc
