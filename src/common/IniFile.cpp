/*
 * Keeps a settings file as its list of lines, each with the line end it had, so saving writes back
 * every untouched byte and only edited lines change. Sections and keys are found by index into
 * that list, matched without regard to ASCII case; when a name appears twice, the first occurrence
 * is the one read, changed or removed. Every edit goes through changed(), which saves at once when
 * auto-save is on.
 */
#include "common/IniFile.h"

#include "common/Error.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <cerrno>
#include <sys/stat.h>

namespace ardelon {

namespace {
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
}

std::string trimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    // Only spaces and tabs count as blanks.
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded; other bytes must match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

namespace {

// "[name]" -> name (trimmed); nullopt for other lines.
std::optional<std::string> headerName(const std::string& line) {
    std::string t = trimBlanks(line);
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return std::nullopt;
    // Text after the closing bracket is ignored: "[Main] ; x" gives "Main".
    return trimBlanks(std::string_view(t).substr(1, close - 1));
}

bool isComment(const std::string& line) {
    std::string t = trimBlanks(line);
    return !t.empty() && (t[0] == ';' || t[0] == '#');
}

// Key of an entry line, nullopt for lines that are no entries.
std::optional<std::string> entryKey(const std::string& line) {
    if (isComment(line))
        return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    // The key is what stands before the first '=', with blanks trimmed.
    return trimBlanks(std::string_view(line).substr(0, eq));
}

} // namespace

IniFile::IniFile(std::string path, std::string newLineEnding)
    : m_path(std::move(path)), m_newLineEnding(std::move(newLineEnding)) {}

void IniFile::load(std::size_t maxBytes) {
    m_lines.clear();
    struct stat st {};
    // A missing file leaves an empty list rather than failing; maxBytes goes to readFileBytes as
    // given.
    if (m_path.empty() || ::stat(m_path.c_str(), &st) != 0)
        return;
    loadFromBytes(readFileBytes(m_path, maxBytes));
}

void IniFile::loadFromBytes(std::string_view bytes) {
    m_lines.clear();
    // A file saved by an editor that marks UTF-8 starts with the mark; it belongs to the
    // file, not to its first section header, and is written back as it came.
    m_utf8Bom = bytes.substr(0, 3) == kUtf8Bom;
    if (m_utf8Bom)
        bytes.remove_prefix(3);
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            // "\r\n" counts as one line end, as does a lone "\r" or "\n"; "a\r\nb" gives
            // {"a","\r\n"} and {"b",""}.
            size_t eolLen = (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            m_lines.push_back({std::string(bytes.substr(start, i - start)), std::string(bytes.substr(i, eolLen))});
            i += eolLen - 1;
            start = i + 1;
        }
    }
    if (start < bytes.size())
        m_lines.push_back({std::string(bytes.substr(start)), {}});
}

std::string IniFile::toBytes() const {
    std::string out = m_utf8Bom ? std::string(kUtf8Bom) : std::string();
    for (const auto& l : m_lines) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

void IniFile::save() const {
    if (m_path.empty())
        throw Error("IniFile: no file name");
    writeFileBytes(m_path, toBytes());
}

void IniFile::changed() {
    if (m_autoSave)
        save();
}

long IniFile::findSection(std::string_view section) const {
    std::string want = trimBlanks(section);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        auto h = headerName(m_lines[i].text);
        if (h && equalsNoCase(*h, want))
            return static_cast<long>(i);
    }
    return -1;
}

long IniFile::sectionEnd(long header) const {
    // The end is the index of the next header, or the line count; comments and blank lines in
    // between belong to the section.
    size_t i = static_cast<size_t>(header) + 1;
    while (i < m_lines.size() && !headerName(m_lines[i].text))
        ++i;
    return static_cast<long>(i);
}

long IniFile::findKey(long header, std::string_view key) const {
    std::string want = trimBlanks(key);
    long end = sectionEnd(header);
    for (long i = header + 1; i < end; ++i) {
        auto k = entryKey(m_lines[static_cast<size_t>(i)].text);
        if (k && equalsNoCase(*k, want))
            return i;
    }
    return -1;
}

std::string IniFile::eolForNewLine() const {
    // A new line copies the ending of the first line that has one, so a file using "\r\n" stays
    // that way; a file with no line ends uses the ending given to the constructor.
    for (const auto& l : m_lines)
        if (!l.eol.empty())
            return l.eol;
    return m_newLineEnding;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    long h = findSection(section);
    if (h < 0)
        return std::nullopt;
    long k = findKey(h, key);
    if (k < 0)
        return std::nullopt;
    const std::string& line = m_lines[static_cast<size_t>(k)].text;
    // The value is not trimmed: "Lang = 2" yields " 2".
    return line.substr(line.find('=') + 1);
}

std::string IniFile::readString(std::string_view section, std::string_view key, const std::string& def) const {
    auto v = value(section, key);
    return v ? *v : def;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value,
                          bool keepKeyAsGiven) {
    // A line break would end the entry and let the rest of the text stand as keys or
    // sections of their own; callers encode such values first.
    for (std::string_view part : {section, key, value})
        if (part.find_first_of("\r\n") != std::string_view::npos)
            throw Error(fmt(tr("A setting cannot hold a line break: %s"), std::string(key.substr(0, 80))));
    // Without keepKeyAsGiven the key is trimmed; either way the caller's spelling replaces the one
    // in the file, e.g. writing "lang" over "Lang=1" leaves "lang=2".
    std::string text = keepKeyAsGiven ? std::string(key) : trimBlanks(key);
    text += '=';
    text.append(value);
    std::string eol = eolForNewLine();
    long h = findSection(section);
    // An unknown section goes at the end of the file as a new header followed by its one entry.
    if (h < 0) {
        // A last line without line end gets one before we append.
        if (!m_lines.empty() && m_lines.back().eol.empty())
            m_lines.back().eol = eol;
        std::string header = "[";
        header += trimBlanks(section);
        header += ']';
        m_lines.push_back({header, eol});
        m_lines.push_back({text, eol});
        changed();
        return;
    }
    long k = findKey(h, key);
    if (k >= 0) {
        // Writing the same text again leaves the lines untouched and skips the save.
        if (m_lines[static_cast<size_t>(k)].text == text)
            return;
        m_lines[static_cast<size_t>(k)].text = text;
        changed();
        return;
    }
    // After the last entry of the section (or right after its header).
    long insertAt = h + 1;
    long end = sectionEnd(h);
    for (long i = h + 1; i < end; ++i)
        if (entryKey(m_lines[static_cast<size_t>(i)].text))
            insertAt = i + 1;
    // The line before can be the file's last one without a line end; giving it one keeps the new
    // entry on a line of its own.
    if (insertAt > 0 && m_lines[static_cast<size_t>(insertAt - 1)].eol.empty())
        m_lines[static_cast<size_t>(insertAt - 1)].eol = eol;
    m_lines.insert(m_lines.begin() + insertAt, Line{text, eol});
    changed();
}

bool IniFile::deleteKey(std::string_view section, std::string_view key) {
    long h = findSection(section);
    if (h < 0)
        return false;
    long k = findKey(h, key);
    if (k < 0)
        return false;
    // Only the first matching key goes; a repeat of it in the section stays.
    m_lines.erase(m_lines.begin() + k);
    changed();
    return true;
}

void IniFile::eraseSection(std::string_view section) {
    long h = findSection(section);
    if (h < 0)
        return;
    // The header, its entries and any comments up to the next header go together.
    m_lines.erase(m_lines.begin() + h, m_lines.begin() + sectionEnd(h));
    changed();
}

bool IniFile::hasSection(std::string_view section) const { return findSection(section) >= 0; }

std::vector<std::string> IniFile::sections() const {
    // Every header in file order, repeats included.
    std::vector<std::string> out;
    for (const auto& l : m_lines)
        if (auto h = headerName(l.text))
            out.push_back(*h);
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    long h = findSection(section);
    if (h < 0)
        return out;
    long end = sectionEnd(h);
    for (long i = h + 1; i < end; ++i)
        if (auto k = entryKey(m_lines[static_cast<size_t>(i)].text))
            out.push_back(*k);
    return out;
}

} // namespace ardelon
