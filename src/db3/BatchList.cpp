#include "db3/BatchList.h"

#include "common/TextCodec.h"
#include "common/TextFile.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ardelon {

namespace {

// Reads one code point; invalid bytes come back as themselves (one byte consumed).
char32_t nextCodePoint(std::string_view s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len <= 1 || i + len > s.size()) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    return cp;
}

char32_t foldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if (c < 0xC0)
        return c;
    if (c <= 0xDE)
        return c == 0xD7 ? c : c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131)
            return 'i';
        if (c == 0x178)
            return 0xFF;
        // Pairs upper/lower: even/odd below U+0138 and from U+014A, odd/even in between.
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        if (oddUpper)
            return (c & 1) ? c + 1 : c;
        return (c & 1) ? c : c + 1;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    return c;
}

bool existsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (foldCase(nextCodePoint(a, i)) != foldCase(nextCodePoint(b, j)))
            return false;
    return i == a.size() && j == b.size();
}

BatchList::BatchList(std::string path, std::string ansiCodePage)
    : m_path(std::move(path)), m_ansiCodePage(std::move(ansiCodePage)) {}

std::string BatchList::pathFor(const std::string& databasePath) {
    const fs::path db(databasePath);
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
        text += "\r\n";
    }
    std::string bytes = ansi.encode(text);
    if (ansi.decode(bytes) != text)
        bytes = "\xEF\xBB\xBF" + text;
    writeFileBytes(m_path, bytes);
}

bool BatchList::add(int categoryId, const std::string& file) {
    const std::string line = lineFor(categoryId, file);
    for (const auto& l : m_lines) {
        if (!equalsIgnoringCase(l, line))
            continue;
        if (l == line)
            return false;
        const std::string other = dequote(valueOf(l));
        std::error_code ec;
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
    std::erase_if(m_lines, [&](const std::string& l) { return nameOf(l) == name; });
    return static_cast<int>(before - m_lines.size());
}

std::string BatchList::lineFor(int categoryId, std::string_view file) {
    std::string line = std::to_string(categoryId) + "=\"";
    for (char c : file) {
        line += c;
        if (c == '"')
            line += '"';
    }
    line += '"';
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
            break;
        }
        out += value[i];
    }
    return out;
}

} // namespace ardelon
