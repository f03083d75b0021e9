/*
 * Inspects the personal-POI packages on a card and produces a report of problems and notes, then
 * renders that report as text. inspectCard runs an Inspector, whose run finds the packages with
 * findPackages. For each package that is not a loose DB3 copy, it checks the metadata text files
 * and the file names in the package folder. It then runs the checksum verification, merges its
 * mismatches and removes duplicate problems. Everything lands in one CardReport, and m_seen
 * ensures a metadata file reached from two packages is checked once. foreignPackageVendor reads
 * only package headers to name another program's package.
 */
#include "cards/Card.h"
#include "cards/CardRead.h"

#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mibexport/PackageLayout.h"

#include <algorithm>
#include <set>

namespace ardelon {

namespace {

using namespace card;

struct KnownKeys {
    const char* suffix;
    std::set<std::string> keys; // lower case
};

// Tells whether the units are known to read key in section. The key is lowered and compared with
// lower-case literals, while the section is compared without regard to case, either whole or by
// suffix. For example, key "FileSize" in section PersonalPOI\Package\0\default\Dir matches the
// \Dir list. Any other section, including the empty one before the first header, yields false.
bool knownKey(const std::string& section, const std::string& key) {
    std::string k = key;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // This suffix test also accepts a section that equals the suffix, because it only requires the
    // section to be at least as long.
    auto ends = [&](const char* suffix) {
        const std::string s(suffix);
        return section.size() >= s.size() && equalsNoCase(section.substr(section.size() - s.size()), s);
    };
    if (equalsNoCase(section, "common"))
        return k == "vendor" || k == "variant" || k == "release" || k == "metafilechecksum";
    if (ends("\\Dir"))
        return k == "description" || k == "filesize" || k == "checksum";
    if (ends("\\File"))
        return k == "description" || k == "filename" || k == "filesize" || k == "checksum";
    return false;
}

// Holds the report being built and the set of metadata paths already checked, for the single root
// given to the constructor.
class Inspector {
public:
    explicit Inspector(const std::string& root) { m_report.root = root; }
    CardReport run();

private:
    void problem(const std::string& file, const std::string& text) { m_report.problems.push_back({file, text}); }
    void note(const std::string& file, const std::string& text) { m_report.notes.push_back({file, text}); }
    void textForm(const std::string& file, bool metainfo);
    void names(const CardPackage& p);
    CardReport m_report;
    // Paths already passed to textForm, so a file reachable from two packages is read and reported
    // once.
    std::set<std::string> m_seen;
};

// How a metadata file is written: the units take CR LF without byte-order mark, and a
// metainfo2.txt without comments.
void Inspector::textForm(const std::string& file, bool metainfo) {
    // insert yields false for a path seen before, whose problems are already in the report.
    if (!m_seen.insert(file).second)
        return;
    std::string bytes;
    try {
        bytes = readSmall(file);
    } catch (const std::exception& e) {
        problem(file, e.what());
        return;
    }
    // The mark is reported and then dropped, so the line-ending count and the section parsing
    // below start at the first real character.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        problem(file, tr("begins with a byte-order mark"));
        bytes.erase(0, 3);
    }
    int bare = 0;
    // Counts every LF not preceded by CR and every CR not followed by LF. For "a\r\nb\nc\r" the
    // count is 2: the LF after b and the final CR.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            ++bare;
        else if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            ++bare;
    }
    if (bare > 0)
        problem(file, fmt(tr("%d lines end with LF or CR alone; the unit expects CR LF"), bare));
    // Hash files get only the byte-order mark and line-ending checks; the section checks apply to
    // metainfo files.
    if (!metainfo)
        return;
    std::string section;
    int number = 0;
    bool dir = false, info = false;
    // Unlike the suffix test in knownKey, this one needs the section to be strictly longer than
    // the suffix, so a bare "\Dir" header does not count.
    auto ends = [](const std::string& s, std::string_view suffix) {
        return s.size() > suffix.size() && equalsNoCase(std::string_view(s).substr(s.size() - suffix.size()), suffix);
    };
    for (std::string_view line : splitLineViews(bytes)) {
        ++number;
        const std::string t = trimBlanks(line);
        if (t.empty())
            continue;
        // Comment lines are reported and not parsed further.
        if (t[0] == ';' || t[0] == '#') {
            problem(file, fmt(tr("line %d is a comment"), number));
            continue;
        }
        if (t[0] == '[') {
            const size_t close = t.find(']');
            // A header without ']' resets section to empty, so every key after it is noted as
            // unknown until the next header.
            section = close == std::string::npos ? std::string() : trimBlanks(std::string_view(t).substr(1, close - 1));
            // dir and info only ever turn true, so one matching header anywhere in the file is
            // enough.
            dir = dir || ends(section, "\\Dir");
            info = info || ends(section, "\\File");
            continue;
        }
        const size_t eq = t.find('=');
        if (eq == std::string::npos) {
            problem(file, fmt(tr("line %d is no entry: %s"), number, quoteShort(t)));
            continue;
        }
        const std::string key = trimBlanks(std::string_view(t).substr(0, eq));
        // Unknown keys are recorded as notes rather than problems.
        if (!knownKey(section, key))
            note(file, fmt(tr("line %d: key %s in [%s] is not one the units are known to read"), number,
                           quoteShort(key), quoteShort(section)));
    }
    // A section the checksum check cannot miss: without it nothing is checked at all.
    if (!dir)
        problem(file, tr("has no entry for the package folder"));
    if (!info)
        problem(file, tr("has no entry for the update information file (Update.txt)"));
}

// Names the unit cannot read: FAT keeps them, the unit's file system layer does not.
void Inspector::names(const CardPackage& p) {
    // regularFiles fills odd with entries that are neither folders nor regular files. A failure to
    // list the folder becomes one problem for the whole folder.
    std::vector<fs::path> odd;
    std::vector<fs::path> files;
    try {
        files = regularFiles(p.folder, &odd);
    } catch (const std::exception& e) {
        problem(p.folder, e.what());
        return;
    }
    for (const auto& o : odd) {
        std::error_code ec;
        problem(o.string(), fs::is_symlink(fs::symlink_status(o, ec)) ? tr("is a link; links on a card are not followed")
                                                                      : tr("is not a regular file"));
    }
    for (const auto& f : files) {
        // The path relative to the package folder is tested, so a bad folder name is reported for
        // every file beneath it. '/' passes because the generic form uses it as the separator. The
        // break limits each file to one problem.
        const std::string rel = f.lexically_relative(p.folder).generic_string();
        for (unsigned char c : rel) {
            // Any byte at or above 0x80 fails, so every non-ASCII UTF-8 name is rejected, as are
            // control characters and the listed punctuation.
            if (c >= 0x80 || c < 0x20 || std::string_view("\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) {
                problem(f.string(), tr("has a name the unit cannot read (use ASCII letters, digits, '.', '-' and '_')"));
                break;
            }
        }
    }
}

CardReport Inspector::run() {
    const fs::path root(m_report.root);
    // With headerOnly false, findPackages also reads categories and counts, and appends its
    // problems straight into the report.
    m_report.packages = findPackages(root, m_report.problems, false);
    // Links or FIFOs anywhere in PersonalPOI, also outside the package folders.
    if (auto base = childNoCase(root, package::kBase)) {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(*base, ec)))
            problem(base->string(), tr("is a link; links on a card are not followed"));
    }
    // With no package found, the report ends here with this problem added to any from
    // findPackages.
    if (m_report.packages.empty()) {
        problem(m_report.root, tr("holds no personal-POI package (no metainfo2.txt)"));
        return m_report;
    }
    bool mib2 = false;
    for (const auto& p : m_report.packages) {
        // Copy packages carry no metainfo path, so they are left out of every check below.
        if (p.unit == "rns510")
            continue;
        mib2 = true;
        textForm(p.metainfo, true);
        for (const auto& [extra, with] : p.extraMetainfo)
            textForm(extra, true);
        // A missing folder was already reported by findPackages; the hash and name checks need it
        // to exist.
        if (p.folder.empty() || !isFolder(p.folder))
            continue;
        if (auto hashes = childNoCase(p.folder, package::kHashes))
            textForm(hashes->string(), false);
        names(p);
        // A package written by another program gets a note naming its vendor; an empty vendor
        // gives no note.
        if (!p.ours && !p.vendor.empty())
            note(p.metainfo, fmt(tr("written by %s, not by this program"), quoteShort(p.vendor)));
    }
    // The checksum check runs once per card, and only when at least one non-copy package exists.
    if (mib2) {
        m_report.check = verifyPackage(m_report.root);
        for (const auto& m : m_report.check.mismatches)
            problem(m.file, m.problem);
    }
    // One line per problem: the same file and text found twice (by the format check and
    // by the checksum check) is said once.
    std::set<std::pair<std::string, std::string>> once;
    std::vector<CardProblem> unique;
    // The first occurrence of each file-and-text pair is kept in its original order, and later
    // repeats are dropped.
    for (auto& p : m_report.problems)
        if (once.insert({p.file, p.problem}).second)
            unique.push_back(std::move(p));
    m_report.problems = std::move(unique);
    return m_report;
}

// Any unit code other than the two named here, including the copies, gets the copy label.
std::string unitName(const std::string& unit) {
    if (unit == "mib2_high")
        return tr("MIB2 High");
    if (unit == "mib2_tsd")
        return tr("MIB2 TSD (Discover Media)");
    return tr("RNS 510 copy");
}

} // namespace

CardReport inspectCard(const std::string& root) { return Inspector(root).run(); }

// Writes a card header, then one line per package with its optional vendor, release and date, and
// one indented line per category. After those come the checksum count, the problems, the notes and
// a closing verdict, each on its own LF-ended line. Paths and free text go through messageLine,
// while the date is used as it is.
std::string reportText(const CardReport& r) {
    std::string out = fmt(tr("Card: %s"), messageLine(r.root)) + "\n";
    for (const auto& p : r.packages) {
        out += fmt(tr("Package %s in %s"), unitName(p.unit), messageLine(p.folder));
        if (!p.vendor.empty())
            out += fmt(tr(", vendor %s"), messageLine(p.vendor));
        if (!p.release.empty())
            out += fmt(tr(", release %s"), messageLine(p.release));
        if (!p.date.empty())
            out += fmt(tr(", dated %s"), p.date);
        out += fmt(tr(": %d categories, %lld POIs"), static_cast<int>(p.categories.size()), p.poiCount) + "\n";
        for (const auto& c : p.categories) {
            std::string names;
            for (const auto& [lang, name] : c.names)
                names += (names.empty() ? "" : ", ") + lang + " " + quoteShort(name);
            out += fmt(tr("  category %lld: %s, icon %s, %lld POIs"), c.id, names,
                       c.icon.empty() ? tr("none") : messageLine(c.icon), c.pois) +
                   "\n";
        }
    }
    // The count line appears only when the checksum check looked at files.
    if (!r.check.checked.empty())
        out += fmt(tr("%d files checked against their checksums."), static_cast<int>(r.check.checked.size())) + "\n";
    for (const auto& p : r.problems)
        out += tr("problem: ") + messageLine(p.file) + ": " + messageLine(p.problem) + "\n";
    for (const auto& n : r.notes)
        out += tr("note: ") + messageLine(n.file) + ": " + messageLine(n.problem) + "\n";
    // The verdict comes from r.sound(); the number shown counts problems only, not notes.
    out += r.sound() ? tr("The card is sound.") : fmt(tr("The card has %d problems."), static_cast<int>(r.problems.size()));
    out += "\n";
    return out;
}

// Reads package headers only and ignores their problems. Returns the vendor of the first non-copy
// package that this program did not write, or a generic label when that vendor is empty. Returns
// nullopt when there is no such package.
std::optional<std::string> foreignPackageVendor(const std::string& root) {
    std::vector<CardProblem> ignored;
    for (const auto& p : findPackages(root, ignored, true))
        if (p.unit != "rns510" && !p.ours)
            return p.vendor.empty() ? tr("an unknown program") : p.vendor;
    return std::nullopt;
}

} // namespace ardelon
