/*
 * Holds the lines of a batch list in memory between load and save. It also builds and takes apart
 * single lines of the form id="path" options. Loading reads the whole file through the ANSI codec
 * and splits it into lines. Saving joins the lines with CR LF and falls back to a
 * byte-order-marked text when the code page loses characters. add compares case-insensitively
 * against the lines already held, and removeCategory matches the text before the first "=".
 */
#include "db3/BatchList.h"

#include "common/CaseFold.h"
#include "common/TextCodec.h"
#include "common/TextFile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ardelon {

namespace {

bool existsFile(const std::string& path) {
    std::error_code ec;
    // The error_code form keeps an unreadable path from throwing, and an empty path counts as
    // missing.
    return !path.empty() && fs::exists(path, ec);
}

} // namespace

BatchList::BatchList(std::string path, std::string ansiCodePage)
    : m_path(std::move(path)), m_ansiCodePage(std::move(ansiCodePage)) {}

std::string BatchList::pathFor(const std::string& databasePath) {
    const fs::path db(databasePath);
    // For example, "/data/maps/poi.db3" gives "/data/maps/batch.poi.db3.lst".
    return (db.parent_path() / ("batch." + db.filename().string() + ".lst")).string();
}

bool BatchList::exists() const {
    return existsFile(m_path);
}

void BatchList::load() {
    m_lines.clear();
    if (!exists())
        return;
    const std::string text = loadText(m_path, TextCodec(TextEncoding::Ansi, m_ansiCodePage));
    m_lines = splitLines(text);
}

void BatchList::save() const {
    const TextCodec ansi(TextEncoding::Ansi, m_ansiCodePage);
    std::string text;
    for (const auto& l : m_lines) {
        text += l;
        // Every line, the last included, ends in CR LF.
        text += "\r\n";
    }
    std::string bytes = ansi.encode(text);
    // If decoding the encoded bytes does not give back the same text, some character did not fit
    // the code page. The text is then written as it is held, behind a byte-order mark.
    if (ansi.decode(bytes) != text)
        bytes = "\xEF\xBB\xBF" + text;
    writeFileBytes(m_path, bytes);
}

bool BatchList::add(int categoryId, const std::string& file, std::string_view options) {
    const std::string line = lineFor(categoryId, file, options);
    for (const auto& l : m_lines) {
        if (!equalsIgnoringCase(l, line))
            continue;
        // The same line exactly is a duplicate, and nothing more needs checking.
        if (l == line)
            return false;
        const std::string other = dequote(valueOf(l));
        std::error_code ec;
        // Only when both paths exist and name different files does a line that differs only in
        // case count as new. If either path is missing, the lines count as the same.
        if (existsFile(other) && existsFile(file) && !fs::equivalent(other, file, ec))
            continue;
        return false;
    }
    m_lines.push_back(line);
    return true;
}

int BatchList::removeCategory(int categoryId) {
    const std::string name = std::to_string(categoryId);
    const auto before = m_lines.size();
    // The decimal id is compared with the text before "=", so category 7 removes "7=..." but not
    // "70=...".
    std::erase_if(m_lines, [&](const std::string& l) { return nameOf(l) == name; });
    return static_cast<int>(before - m_lines.size());
}

std::string BatchList::lineFor(int categoryId, std::string_view file, std::string_view options) {
    std::string line = std::to_string(categoryId) + "=\"";
    for (char c : file) {
        line += c;
        // For example, the file a"b in category 7 gives 7="a""b".
        if (c == '"')
            line += '"';
    }
    line += '"';
    if (!options.empty()) {
        line += ' ';
        line.append(options);
    }
    return line;
}

std::string BatchList::nameOf(std::string_view line) {
    return std::string(line.substr(0, line.find('=')));
}

std::string BatchList::valueOf(std::string_view line) {
    const size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(eq + 1));
}

std::string BatchList::dequote(std::string_view value) {
    if (value.empty() || value[0] != '"')
        return {};
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '"') {
            if (i + 1 < value.size() && value[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            // A lone quote ends the path. A value without a closing quote gives everything after
            // the opening one.
            break;
        }
        out += value[i];
    }
    return out;
}

std::string BatchList::optionsOf(std::string_view value) {
    if (value.empty() || value[0] != '"')
        return {};
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] != '"')
            continue;
        if (i + 1 < value.size() && value[i + 1] == '"') {
            ++i;
            continue;
        }
        // For example, "/x" tags="a" gives tags="a": the blanks and tabs after the closing quote
        // are dropped.
        std::string_view rest = value.substr(i + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        return std::string(rest);
    }
    // A value without a closing quote has no options.
    return {};
}

} // namespace ardelon
