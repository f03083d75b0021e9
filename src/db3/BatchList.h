#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ardelon {

// The batch list of a database: one line per POI file imported into a category,
// `<category id>="<full path>"`, so a batch rebuild can re-import every file later.
// A file read with options (an OpenStreetMap extract with its tag filter) has them after
// the quoted path, separated by a blank:
//   `7="/data/de.osm.pbf" tags="amenity=fuel and not access=private" bbox="5.8,47.2,15.1,55.1"`
// Readers of the old form take the quoted path and stop at its closing quote, so both
// forms stay readable either way.
//
// The list lies beside the database as "batch.<database file name>.lst". The folder a
// program happens to be started from says nothing about the database, so the list
// follows the database instead: the GUI and the command line find the same list
// wherever they run, and moving a database folder moves its list along.
//
// The file is written in the ANSI code page with CR LF line ends. A path that code page
// cannot hold (file names on this system are Unicode) is not turned into question
// marks: such a list is written as UTF-8 with a byte-order mark, which loading detects.
class BatchList {
public:
    BatchList(std::string path, std::string ansiCodePage);

    static std::string pathFor(const std::string& databasePath);

    const std::string& path() const { return m_path; }
    bool exists() const;
    // Replaces the lines by the file's; a missing file gives an empty list.
    void load();
    void save() const;
    void clear() { m_lines.clear(); }
    const std::vector<std::string>& lines() const { return m_lines; }

    // Appends the line of (category, file) unless the list holds it already. Lines
    // are compared without regard to letter case, as paths were where the format comes
    // from; two paths that differ in case but both name existing, different files are
    // different lines, so neither file drops out of a rebuild. False when present.
    bool add(int categoryId, const std::string& file, std::string_view options = {});
    // Removes every line of the category; returns how many went.
    int removeCategory(int categoryId);

    // `%d="%s"`; a double quote inside the path is doubled so the path reads back whole.
    static std::string lineFor(int categoryId, std::string_view file, std::string_view options = {});
    // The text before the first "=" (the whole line when there is none).
    static std::string nameOf(std::string_view line);
    // The text after the first "=".
    static std::string valueOf(std::string_view line);
    // The quoted path of a value: quotes removed, a doubled quote read as one; a value
    // that does not begin with a quote gives "".
    static std::string dequote(std::string_view value);
    // What follows the quoted path of a value, without the blank before it ("" for none).
    static std::string optionsOf(std::string_view value);

private:
    std::string m_path;
    std::string m_ansiCodePage;
    std::vector<std::string> m_lines;
};

} // namespace ardelon
