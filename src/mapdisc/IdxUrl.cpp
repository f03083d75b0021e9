/*
 * Builds and tracks the IDX/URL table pairs of map-disc categories. buildIDXURL writes ASC lines
 * into a scratch folder, runs the external converter there, and copies its idx and url output into
 * the overlay's TABLES/0 folder under the names from idxFileName and urlFileName. rebuildIDXURL
 * first reads the pair number from the category's TPD-SEV line. The rebuild list file keeps one
 * id=path line per category, and runMultipleRebuild walks its rows through a rebuild function
 * given by the caller, reporting each change through a callback.
 */
#include "mapdisc/IdxUrl.h"

#include "settings/Preferences.h"
#include "settings/SettingsKeys.h"
#include "common/Error.h"
#include "common/FileSearch.h"
#include "common/MessageText.h"
#include "common/Process.h"
#include "common/Regex.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mapdisc/CategoryTemplates.h"
#include "mapdisc/DiscPaths.h"
#include "poifiles/PoiFileReader.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ardelon::mapdisc {

namespace {

// tablesDir may come with the disc's home separator.
std::string join(const std::string& base, const std::string& rel) { return joinPath(base, replaceText(rel, "\\", "/")); }

// A fresh folder for one converter run, removed with its content at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so tmpl holds the
        // real path afterwards. A failure throws before m_path is set.
        std::string tmpl = (fs::temp_directory_path(ec) / "ardelon-asc2idxurl-XXXXXX").string();
        if (ec || ::mkdtemp(tmpl.data()) == nullptr)
            throw Error(tr("Can't create a temporary folder for the IDX/URL converter."));
        m_path = tmpl;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // Errors are ignored here because a destructor must not throw. Copying is deleted, so only
        // one object ever removes the folder.
        fs::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

bool toInt(const std::string& digits, int& out) {
    // Succeeds only when every character is consumed and the value fits in an int. "12x", "" and
    // "99999999999" all fail and leave out unchanged, so the caller's default stays in use.
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return res.ec == std::errc() && res.ptr == digits.data() + digits.size();
}

} // namespace

// Example: tpdpath "/d/tpd/UPI" with tablesDir "ENG\TABLES" gives "/d/tpd/UPI/ENG/TABLES/0".
std::string TableFolders::discTables() const { return join(join(tpdpath, tablesDir), "0"); }
std::string TableFolders::overlayTables() const { return join(join(fullLocalDir, tablesDir), "0"); }

ConverterSettings converterFromSettings(const Settings& settings, const AppPaths& paths) {
    const Preferences prefs(settings);
    ConverterSettings c;
    c.program = prefs.text(keys::Asc2IdxUrlPath);
    // An empty setting falls back to the converter among the program's data files.
    if (c.program.empty())
        c.program = paths.dataFile("asc2idxurl");
    c.codec = TextCodec::fromIndex(static_cast<int>(prefs.integer(keys::EncIdxUrl)), prefs.text(keys::AnsiCodePage));
    return c;
}

void checkConverter(const ConverterSettings& converter) {
    if (converter.program.empty() || findExecutable(converter.program).empty())
        throw Error(fmt(tr("IDX/URL converter not found: %s"), converter.program));
}

// %.4d pads to at least four digits: pair 7 is 0007.IDX with 0008.URL, and 12345 keeps all five
// digits.
std::string idxFileName(int idxi) { return fmt("%.4d.IDX", idxi); }
std::string urlFileName(int idxi) { return fmt("%.4d.URL", idxi + 1); }

void buildIDXURL(const TableFolders& folders, const ConverterSettings& converter, int idxi, int cat,
                 const std::vector<std::string>& datalist) {
    // Checked before anything is written, so a missing converter leaves the overlay untouched.
    checkConverter(converter);
    std::string target = folders.overlayTables();
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec)
        throw Error(fmt(tr("Can't create folder %s"), target));

    ScratchFolder scratch;
    std::string ascPath = scratch.path() + "/temp.asc";
    std::string text;
    // Every line, the last one included, ends with CR LF.
    for (const auto& line : datalist) {
        text += line;
        text += "\r\n";
    }
    Save(ascPath, text, converter.codec);

    // The converter gets the temp.asc path and the category number as arguments, and it runs with
    // the scratch folder as its working directory. A negative result means it could not be started
    // at all.
    int rc = runAndWait(converter.program, {ascPath, std::to_string(cat)}, scratch.path(), converter.pump);
    if (rc < 0)
        throw Error(fmt(tr("Can't start the IDX/URL converter %s"), converter.program));
    std::string idxOut = scratch.path() + "/idx";
    std::string urlOut = scratch.path() + "/url";
    if (rc != 0)
        throw Error(fmt(tr("The IDX/URL converter failed (exit code %d)."), rc));
    // Any throw from here on still removes the scratch folder, through its destructor.
    if (!fs::is_regular_file(idxOut, ec) || !fs::is_regular_file(urlOut, ec))
        throw Error(tr("The IDX/URL converter wrote no idx and url files."));

    // Through the safe writer: the scratch folder may sit on another file system, and a
    // table the unit reads must never be left half-copied.
    writeFileBytes(join(target, urlFileName(idxi)), readFileBytes(urlOut));
    writeFileBytes(join(target, idxFileName(idxi)), readFileBytes(idxOut));
}

void buildIDXURL(const TableFolders& folders, const ConverterSettings& converter, int idxi, int cat,
                 const std::string& filename, PoiFileReader& reader, Progress& progress, Prompter& prompter,
                 const std::function<void()>& showPreview) {
    // The POI file is first turned into ASC lines; the build itself is the same as for ready-made
    // lines.
    std::vector<std::string> list;
    importPOI2List(reader, filename, list, progress, prompter, showPreview);
    buildIDXURL(folders, converter, idxi, cat, list);
}

int categoryIdxNumber(const std::string& categoryText, int cat) {
    RegexMatcher m;
    // Example: for cat 120, the line "TPD-SEV 120 x/TABLES/0/0057.IDX" gives 57. The greedy .+/
    // takes the digits after the last slash before .IDX.
    if (!m.match(fmt("^TPD-SEV\\s+%d\\s+.+/(\\d+)\\.IDX.*$", cat), categoryText))
        return -1;
    int n = -1;
    // Digits that overflow an int count as no table.
    return toInt(m.group(1), n) ? n : -1;
}

int rebuildIDXURL(const std::string& categoryText, const TableFolders& folders, const ConverterSettings& converter,
                  int cat, const std::string& filename, PoiFileReader& reader, Progress& progress,
                  Prompter& prompter, const std::function<void()>& showPreview) {
    // A category without a TPD-SEV line naming an IDX table builds nothing.
    int idxi = categoryIdxNumber(categoryText, cat);
    if (idxi < 0)
        return -1;
    buildIDXURL(folders, converter, idxi, cat, filename, reader, progress, prompter, showPreview);
    return idxi;
}

int highestIdxNumber(const TableFolders& folders) {
    // The result starts at 1, so when no table is found a new category gets 3 by the plus-2 rule.
    // Only IDX numbers are scanned; the URL at n+1 is covered by that step of 2.
    int result = 1;
    RegexMatcher m;
    for (const auto& folder : {folders.discTables(), folders.overlayTables()}) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec))
            continue;
        std::vector<std::string> files;
        findEntries(folder, "*.IDX", std::string(folder), EntryKind::Files, files, false);
        for (const auto& name : files) {
            // A name without digits (or too many) names no table of ours.
            int n = 0;
            // The pattern is unanchored and case-insensitive, so "0011.idx" counts as 11. With
            // 0003.IDX and 0011.IDX across the two folders, the result is 11.
            if (m.match("(?i)(\\d+).IDX", name) && toInt(m.group(1), n) && n > result)
                result = n;
        }
    }
    return result;
}

std::string rebuildListFileName(const std::string& vol, const std::string& lang) {
    return "poidata." + vol + "." + lang + ".lst";
}

std::string quoteListPath(const std::string& path) {
    // Embedded quotes are doubled, so a"b becomes "a""b".
    std::string out = "\"";
    for (char c : path) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

std::string unquoteListPath(const std::string& value) {
    // A value not wrapped in double quotes is returned as it stands.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        // Example: "a""b" gives a"b, because the second quote of each doubled pair is skipped.
        if (value[i] == '"' && value[i + 1] == '"' && i + 2 < value.size())
            ++i;
    }
    return out;
}

std::vector<RebuildListEntry> readRebuildList(const std::string& path) {
    std::vector<RebuildListEntry> out;
    for (const auto& line : splitLines(loadText(path, TextCodec(TextEncoding::Ansi)))) {
        // Only the first '=' splits the line, so a path that holds '=' stays whole. A line without
        // '=' becomes an id with an empty value.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            out.push_back({line, {}});
        else
            out.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return out;
}

void setRebuildListEntry(const std::string& path, int id, const std::string& poiFile) {
    std::vector<std::string> lines;
    std::error_code ec;
    // A missing list starts out empty and is created by the save below.
    if (fs::exists(path, ec))
        lines = splitLines(loadText(path, TextCodec(TextEncoding::Ansi)));
    std::string name = std::to_string(id);
    std::string line = name + "=" + quoteListPath(poiFile);
    bool replaced = false;
    for (auto& l : lines) {
        // Comparing with "id=" keeps 12 from matching a line for 123. Only the first matching line
        // is replaced.
        if (l.compare(0, name.size() + 1, name + "=") == 0) {
            l = line;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        lines.push_back(line);
    // The whole list is rewritten, with CR LF line ends.
    saveLinesCrLf(path, lines);
}

std::vector<MultiRebuildRow> multiRebuildRows(const std::string& listPath) {
    std::vector<MultiRebuildRow> rows;
    for (auto& e : readRebuildList(listPath))
        rows.push_back({e.id, e.value, true, {}});
    return rows;
}

void runMultipleRebuild(std::vector<MultiRebuildRow>& rows,
                        const std::function<int(int id, const std::string& path)>& rebuild,
                        const std::function<void(size_t row)>& onRow) {
    // onRow is optional; an empty function is simply skipped.
    auto changed = [&](size_t i) {
        if (onRow)
            onRow(i);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        if (!row.ticked) {
            row.status = tr("skipped");
            changed(i);
            continue;
        }
        row.status = tr("building...");
        // The tick is cleared before the attempt, so a run that an exception stops, or a later run
        // over the same rows, does not try this row again.
        row.ticked = false;
        changed(i);
        std::string path = unquoteListPath(row.path);
        std::error_code ec;
        // The file check comes before the id check, so a row whose file is missing is marked
        // without its id being looked at.
        if (!fs::is_regular_file(path, ec)) {
            row.status = tr("file not found.");
            changed(i);
            continue;
        }
        int id = 0;
        // Unlike a failed build, a bad id ends the whole run; later rows keep their previous
        // state.
        if (!toInt(row.id, id))
            throw Error(fmt(tr("'%s' is not a valid category id."), quoteShort(row.id)));
        try {
            // Only Error is caught here. A negative result means the category text names no IDX
            // table for the id.
            row.status = rebuild(id, path) < 0 ? tr("ID not found.") : tr("done.");
        } catch (const Error& e) {
            row.status = tr("failed: ") + e.what();
        }
        changed(i);
    }
}

} // namespace ardelon::mapdisc
