#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// A line-preserving INI editor. Section and key names are matched without regard to
// case and surrounding blanks; writing an existing key replaces its line in place; a
// new key goes after the last entry of its section; a missing section is appended at
// the end with its entry; deleting a key removes its line. Lines that are not touched
// keep their bytes, line ends included.
class IniFile {
public:
    // `newLineEnding` is used for lines we add when the file has no line end to copy.
    explicit IniFile(std::string path = {}, std::string newLineEnding = "\n");

    // Reads the file; a missing file is an empty one. Other read errors, and a file over
    // `maxBytes`, throw Error.
    void load(std::size_t maxBytes = std::string::npos);
    void loadFromBytes(std::string_view bytes);
    std::string toBytes() const;
    // Writes the file (atomically).
    void save() const;
    // When on, every change is written through to disk at once.
    void setAutoSave(bool on) { m_autoSave = on; }
    const std::string& path() const { return m_path; }

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, const std::string& def = {}) const;
    // Writes "key=value"; the key is written without surrounding blanks unless `keepKeyAsGiven`.
    void writeString(std::string_view section, std::string_view key, std::string_view value,
                     bool keepKeyAsGiven = false);
    bool deleteKey(std::string_view section, std::string_view key);
    void eraseSection(std::string_view section);

    bool hasSection(std::string_view section) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

private:
    struct Line {
        std::string text;
        std::string eol;
    };
    // Index of the section header line, or -1.
    long findSection(std::string_view section) const;
    // The entry line of key within the section starting at header index, or -1.
    long findKey(long header, std::string_view key) const;
    // Index one past the last line that belongs to the section (before the next header).
    long sectionEnd(long header) const;
    std::string eolForNewLine() const;
    void changed();

    std::string m_path;
    std::string m_newLineEnding;
    std::vector<Line> m_lines;
    bool m_autoSave = false;
    bool m_utf8Bom = false;
};

// Trims blanks and tabs from both ends.
std::string trimBlanks(std::string_view s);
// ASCII case-insensitive equality.
bool equalsNoCase(std::string_view a, std::string_view b);

} // namespace ardelon
