/*
 * Writes and reads blank-separated name="value" pairs: appendNamedValue doubles each double quote
 * inside a value, and parseNamedValues turns each doubled quote back into one while scanning the
 * line left to right.
 */
#include "common/NamedValues.h"

namespace ardelon {

void appendNamedValue(std::string& out, std::string_view name, std::string_view value) {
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

std::vector<std::pair<std::string, std::string>> parseNamedValues(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const std::size_t nameStart = i;
        while (i < text.size() && text[i] != '=' && text[i] != ' ')
            ++i;
        const std::string_view name = text.substr(nameStart, i - nameStart);
        // A word with no `="` right after its name is skipped up to the next blank, and scanning
        // resumes there.
        if (i >= text.size() || text[i] != '=' || i + 1 >= text.size() || text[i + 1] != '"') {
            while (i < text.size() && text[i] != ' ')
                ++i;
            continue;
        }
        i += 2;
        std::string value;
        // A lone quote ends the value, and without one the value runs to the end of the text;
        // a="x""y", for example, gives x"y.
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
        pairs.emplace_back(std::string(name), std::move(value));
    }
    return pairs;
}

} // namespace ardelon
