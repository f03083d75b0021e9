/*
 * Builds a map disc image from the disc plus its overlay folder, and can then burn it.
 * prepareImage refuses an overlay folder spelled differently from the disc's, copies cdrom.toc and
 * INFO25.PSC into the overlay when absent, and writes the exclusion list. runImageAndBurn then
 * rewrites the volume and default language in those overlay copies and runs mkisofs over disc root
 * and overlay. Only after a good image does it run growisofs. Tool output lines feed the log and
 * gauges, whose values are tenths of a percent (0 to 1000), so prepareImage must run first to
 * write the list mkisofs reads.
 */
#include "mapdisc/BurnFlow.h"

#include "mapdisc/CategoryTemplates.h"
#include "mapdisc/DiscPaths.h"

#include "common/Error.h"
#include "common/FileSearch.h"
#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/Prompter.h"
#include "common/Regex.h"
#include "common/TextFile.h"
#include "common/Translator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace ardelon::mapdisc {

namespace {

// Keeps a lone "/" so the root stays a path; "/mnt/dvd//" becomes "/mnt/dvd".
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Rounds a percentage to tenths: "42.37" gives 424; text that does not start with a number gives
// nothing.
std::optional<int> gaugeFrom(const std::string& number) {
    double percent = 0;
    auto res = std::from_chars(number.data(), number.data() + number.size(), percent);
    if (res.ec != std::errc())
        return std::nullopt;
    return static_cast<int>(std::lround(percent * 10));
}

} // namespace

// Skips everything when either folder is missing, never overwrites a file already in the target,
// and passes over a copy that fails.
void copyNamedFiles(const std::string& source, const std::string& mask, const std::string& target) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(source, ec) || !fs::is_directory(target, ec))
        return;
    findEntries(source, mask, std::nullopt, EntryKind::Files, files, false);
    for (const auto& file : files) {
        fs::path to = fs::path(target) / fs::path(file).filename();
        if (fs::exists(to, ec))
            continue;
        if (!fs::copy_file(file, to, fs::copy_options::none, ec))
            continue;
        // Files copied from a DVD arrive read-only; the overlay's copies are edited later.
        fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    }
}

// Drops the root and its separator from the case-insensitive match: root "/mnt/dvd", relative
// "info/a.psc", found "/mnt/dvd/INFO/A.PSC" gives "INFO/A.PSC".
std::string discSpelling(const std::string& discRoot, const std::string& relative) {
    // A file the disc does not have excludes nothing: it keeps the overlay's spelling.
    const std::string root = withoutTrailingSlash(discRoot);
    const std::string found = findPathNoCase(joinPath(root, relative));
    if (found.size() <= root.size() + 1)
        return relative;
    return found.substr(root.size() + 1);
}

std::string discRootArgument(const std::string& dvdpath) { return withoutTrailingSlash(dvdpath); }

std::string literalPattern(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '\\' || c == '*' || c == '?' || c == '[')
            out += '\\';
        out += c;
    }
    return out;
}

// One line per overlay file: the disc's own path for that file, so mkisofs leaves out the disc
// copy the overlay replaces; a root of "/" is dropped to avoid "//".
std::vector<std::string> exclusionList(const BurnDisc& disc) {
    std::vector<std::string> files;
    findEntries(disc.overlay, "*.*", disc.overlay, EntryKind::Files, files, true);
    std::string root = discRootArgument(disc.dvdpath);
    std::vector<std::string> lines;
    for (const auto& rel : files)
        lines.push_back(literalPattern((root == "/" ? std::string() : root) + "/" + discSpelling(disc.dvdpath, rel)));
    return lines;
}

// Returns the overlay spelling and the disc spelling of the first folder that differs, or an empty
// pair when every folder matches or the walk fails; symlinked folders are passed over.
std::pair<std::string, std::string> misspelledOverlayFolder(const BurnDisc& disc) {
    std::error_code ec;
    const std::string root = discRootArgument(disc.dvdpath);
    // Parents come before their children, so the outermost misspelled folder is named.
    for (fs::recursive_directory_iterator it(disc.overlay, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec) || it->is_symlink(ec))
            continue;
        const std::string rel = it->path().lexically_relative(disc.overlay).string();
        const std::string spelled = spelledLike(root, rel);
        if (spelled != rel)
            return {rel, spelled};
    }
    return {};
}

// mkdtemp replaces the XXXXXX in the buffer itself, so the template must be a writable string; on
// failure nothing is stored and the constructor throws.
ImageWorkFolder::ImageWorkFolder() {
    std::error_code ec;
    std::string tmpl = (fs::temp_directory_path(ec) / "ardelon-image-XXXXXX").string();
    if (ec || ::mkdtemp(tmpl.data()) == nullptr)
        throw Error(tr("Can't create a temporary folder for the image."));
    m_path = tmpl;
}

// Removes the folder with its contents; errors are ignored because a destructor must not throw.
ImageWorkFolder::~ImageWorkFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

// Returns false only when there is no overlay folder.
bool prepareImage(const BurnDisc& disc, const std::string& excludeListPath, Prompter& prompter) {
    std::error_code ec;
    if (!fs::is_directory(disc.overlay, ec)) {
        prompter.information(tr("Nothing to burn!"));
        return false;
    }
    removeStaleTemporaries(disc.overlay);
    // Checked before anything is written: a refused image leaves the overlay as it was.
    if (auto [overlayName, discName] = misspelledOverlayFolder(disc); !overlayName.empty())
        throw Error(fmt(tr("The overlay folder \"%s\" is spelled \"%s\" on the disc; rename it to match."),
                        quoteShort(overlayName), quoteShort(discName)));
    // Each path is one line of the list file, so a path with a line break would split into two
    // patterns.
    for (const auto& line : exclusionList(disc))
        if (line.find_first_of("\r\n") != std::string::npos)
            throw Error(fmt(tr("The image tool cannot take the path \"%s\" (a line break in it)."), quoteShort(line)));
    // The copies are the files rewriteVolumeAndLanguage edits; the case-insensitive check keeps a
    // differently cased copy from being made twice.
    if (findPathNoCase(joinPath(disc.overlay, "cdrom.toc")).empty())
        copyNamedFiles(discRootArgument(disc.dvdpath), "cdrom.toc", disc.overlay);
    if (findPathNoCase(joinPath(disc.fullLocalDir, "INFO25.PSC")).empty())
        copyNamedFiles(disc.tpdpath, "INFO25.PSC", disc.fullLocalDir);
    // The list is built again here, after the copies, so cdrom.toc and INFO25.PSC now in the
    // overlay exclude their disc originals too.
    std::string text;
    for (const auto& line : exclusionList(disc))
        text += line + "\n";
    SaveUnix(excludeListPath, text, false);
    return true;
}

// Gives new text only when a "Volume: CD_n" line exists and n differs: "CD_3" with n 5 becomes
// "CD_5"; nothing means no write is needed.
std::optional<std::string> rewriteVolume(const std::string& tocText, int n) {
    RegexMatcher m;
    if (!m.match("^Volume:[\\s]+CD_([\\d]+)$", tocText))
        return std::nullopt;
    std::string old = m.group(1);
    if (old == std::to_string(n))
        return std::nullopt;
    return replaceText(tocText, "CD_" + old, "CD_" + std::to_string(n));
}

// An empty id, a missing TPD-DEF line or an unchanged id all give nothing, so the file is left as
// it is.
std::optional<std::string> rewriteDefaultLanguage(const std::string& pscText, const std::string& id) {
    RegexMatcher m;
    if (id.empty() || !m.match("^TPD-DEF\\s(\\d{1,2})\\s*$", pscText))
        return std::nullopt;
    std::string old = m.group(1);
    if (old == id)
        return std::nullopt;
    return replaceText(pscText, "TPD-DEF\t" + old, "TPD-DEF\t" + id);
}

// Only the overlay copies are edited; a file missing from the overlay is skipped.
void rewriteVolumeAndLanguage(const BurnDisc& disc, int volume, const std::string& defaultLangId) {
    // The copies carry the disc's spelling, whatever case it uses.
    std::string toc = findPathNoCase(joinPath(disc.overlay, "cdrom.toc"));
    if (!toc.empty()) {
        if (auto text = rewriteVolume(loadText(toc, TextCodec(TextEncoding::Utf8)), volume))
            SaveUnix(toc, *text, true);
    }
    std::string psc = findPathNoCase(joinPath(disc.fullLocalDir, "INFO25.PSC"));
    if (!psc.empty()) {
        if (auto text = rewriteDefaultLanguage(loadText(psc, TextCodec(TextEncoding::Utf8)), defaultLangId))
            SaveUnix(psc, *text, true);
    }
}

// The disc root comes before the overlay; with the exclusion list removing the disc files the
// overlay holds, each path enters the image once.
std::vector<std::string> mkisofsArguments(const std::string& isoPath, int volume, int volset,
                                          const std::string& excludeListPath, const BurnDisc& disc) {
    return {"-iso-level", "2", "-allow-multidot", "-l", "-N", "-udf", "-o", isoPath,
            "-p", "GEAR SOFTWARE", "-sysid", "GEAR CD DVD RECORDING", "-A", "",
            "-volset", "CD_" + std::to_string(volset), "-V", "CD_" + std::to_string(volume),
            // A temporary file of an interrupted or running write is never part of an image.
            "-m", "*.tmp~", "-exclude-list", excludeListPath, discRootArgument(disc.dvdpath), withoutTrailingSlash(disc.overlay)};
}

// -Z writes the image as a new session onto the device, at speed 4.
std::vector<std::string> growisofsArguments(const std::string& device, const std::string& isoPath) {
    return {"-dvd-compat", "-speed=4", "-Z", device + "=" + isoPath};
}

// Every line but those starting with "Warning" goes to the log.
bool isoLogLine(const std::string& line) {
    RegexMatcher m;
    return !m.match("^Warning.*$", line);
}

// Matches mkisofs lines such as " 12.34% done, estimate ..." and gives 123.
std::optional<int> isoProgress(const std::string& line) {
    RegexMatcher m;
    if (!m.match("^[\\s]*([\\d]+\\.[\\d]+)%[\\s]done.*$", line))
        return std::nullopt;
    return gaugeFrom(m.group(1));
}

// Matches growisofs lines with "(12.3%)" followed by "remain" and gives 123.
std::optional<int> burnProgress(const std::string& line) {
    RegexMatcher m;
    if (!m.match("^.*\\([\\s]*([\\d]+\\.[\\d]+)%\\).*remain.*$", line))
        return std::nullopt;
    return gaugeFrom(m.group(1));
}

// Takes "sr" followed only by digits ("sr" alone is left out) and sorts by length first, so sr2
// comes before sr10.
std::vector<std::string> opticalDrives(const std::string& devFolder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 2 && name.compare(0, 2, "sr") == 0 &&
            name.find_first_not_of("0123456789", 2) == std::string::npos)
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

// The rename is reported first because the tool exits with 0 in that case.
std::string imageFailureText(const BurnResult& result) {
    if (!result.renamed.empty())
        return fmt(tr("The image tool renamed \"%s\" to \"%s\" (two names clash in the image); the image was removed."),
                   quoteShort(result.renamed), quoteShort(result.renamedTo));
    return fmt(tr("Creating the image failed (exit code %d)."), static_cast<int>(result.imageExit));
}

// The one runner runs both tools; each run sets its own command and line handler.
BurnResult runImageAndBurn(const BurnDisc& disc, const BurnOptions& options, TCJDosExecute& runner,
                           const BurnEvents& events) {
    BurnResult result;
    std::error_code ec;
    fs::path isoFolder = fs::path(options.isoPath).parent_path();
    if (!isoFolder.empty() && !fs::is_directory(isoFolder, ec)) {
        fs::create_directories(isoFolder, ec);
        if (ec)
            throw Error(fmt(tr("Can't create folder %s"), isoFolder.string()));
    }
    // Runs before mkisofs so the image carries the chosen volume and language.
    rewriteVolumeAndLanguage(disc, options.volume, options.defaultLangId);

    runner.setWorkingFolder(options.workingFolder);
    // The tools of this platform end their lines with LF, growisofs included.
    runner.UnxiCRLF = true;
    runner.setCommand(options.mkisofs,
                      mkisofsArguments(options.isoPath, options.volume, options.volset, options.excludeListPath, disc));
    RegexMatcher renaming;
    runner.OnNewLine = [&](TCJDosExecute&, const std::string& line) {
        if (isoLogLine(line) && events.log)
            events.log(line);
        if (auto g = isoProgress(line); g && events.isoGauge)
            events.isoGauge(*g);
        // Two names that map to one name in the image: the tool keeps both under different
        // names and still succeeds, but the unit would not find the renamed one.
        if (result.renamed.empty() && renaming.match("^Using (\\S+) for\\s+(.+) \\(([^()]*)\\)$", line)) {
            // Only the first rename is kept: group 1 is the name in the image, group 2 the name it
            // came from.
            result.renamedTo = renaming.group(1);
            result.renamed = renaming.group(2);
        }
    };
    result.imageExit = runner.Execute();
    // An image counts as built only with exit code 0, no abort, the file present and no rename.
    result.imageBuilt = result.imageExit == 0 && !runner.Aborted() && fs::is_regular_file(options.isoPath, ec) &&
                        result.renamed.empty();
    // An image with a renamed file is deleted although the tool succeeded, so it can't be burned
    // by mistake.
    if (!result.renamed.empty())
        fs::remove(options.isoPath, ec);
    if (!result.imageBuilt)
        return result;
    if (events.isoGauge)
        events.isoGauge(1000);

    // The burn step runs only when the caller asks for it and the image was built.
    if (options.burn) {
        runner.setCommand(options.growisofs, growisofsArguments(options.device, options.isoPath));
        runner.OnNewLine = [&](TCJDosExecute&, const std::string& line) {
            if (events.log)
                events.log(line);
            if (auto g = burnProgress(line); g && events.burnGauge)
                events.burnGauge(*g, line);
        };
        result.burnExit = runner.Execute();
        // A burn counts as done only with exit code 0 and no abort; only then is the gauge set to
        // full.
        result.burned = result.burnExit == 0 && !runner.Aborted();
        if (result.burned && events.burnGauge)
            events.burnGauge(1000, tr("Done."));
    }
    return result;
}

} // namespace ardelon::mapdisc
