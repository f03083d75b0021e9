/*
 * Rewrites the metadata of each MIB2 package on a card so that it matches the files the package
 * folder holds. fixCard asks findPackages for the packages and hands each one with a metainfo
 * file, except RNS 510 copies, to Fixer::package. That method rebuilds hashes.txt from the
 * folder's regular files, then passes the new hashes.txt bytes and the summed file size to
 * Fixer::metainfo for the main and each extra metadata file. Every change and every file left
 * alone is collected in Fixer::result; a dry run collects the same list but writes nothing.
 * removeForeignPackageFiles deletes files that an export does not write from the two package
 * folders.
 */
#include "cards/Card.h"
#include "cards/CardRead.h"

#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/WriteOptions.h"
#include "mibexport/Digest.h"
#include "mibexport/PackageLayout.h"

#include <algorithm>
#include <map>
#include <set>

namespace ardelon {

namespace {

using namespace card;

// The two metadata files replace their names on the card: a link there is replaced, not
// followed. Each is synced: there are only a few.
const WriteOptions kCardWrite{true, true};

// Only this many leading bytes of a metadata text are hashed, for the Dir CheckSum and for
// MetafileChecksum alike.
constexpr size_t kMetafileSegment = static_cast<size_t>(kDigestBlocks) * kDigestChunk;

// Lines split on CR LF, LF or CR alone; a byte-order mark in front dropped.
std::vector<std::string> lines(std::string bytes) {
    // rfind at position 0 tests for the mark as a prefix only; a mark later in the text stays.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    std::vector<std::string> out;
    for (auto v : splitLineViews(bytes))
        out.emplace_back(v);
    return out;
}

// Every line, the last included, ends in CR LF; no lines give an empty string.
std::string crlf(const std::vector<std::string>& ls) {
    std::string out;
    for (const auto& l : ls) {
        out += l;
        out += "\r\n";
    }
    return out;
}

// An entry of an old hashes.txt written back as it was (for a file that cannot be read).
std::vector<std::string> entryLines(const HashEntry& e) {
    std::vector<std::string> out;
    out.push_back(fmt("FileName = \"%s\"", e.fileName));
    if (e.fileSize)
        out.push_back(fmt("FileSize = \"%lld\"", *e.fileSize));
    if (e.checkSumSize)
        out.push_back(fmt("CheckSumSize = \"%lld\"", *e.checkSumSize));
    for (const auto& [i, sum] : e.checkSums)
        out.push_back(i == 0 ? fmt("CheckSum = \"%s\"", sum) : fmt("CheckSum%d = \"%s\"", static_cast<int>(i), sum));
    out.emplace_back();
    return out;
}

// Folds case and backslashes so that an old entry "Data\\POI.db" finds the file "data/poi.db".
std::string lowerPath(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// m_dryRun gates only write(), so a dry run reports exactly the changes a real run would make.
class Fixer {
public:
    Fixer(bool dryRun) : m_dryRun(dryRun) {}
    void package(const CardPackage& p);
    CardFixResult result;

private:
    void change(const std::string& file, const std::string& text) { result.changes.push_back({file, text}); }
    void skip(const std::string& file, const std::string& text) { result.skipped.push_back({file, text}); }
    void write(const std::string& file, const std::string& bytes) {
        if (!m_dryRun)
            writeFileBytes(file, bytes, kCardWrite);
    }
    void metainfo(const std::string& file, bool withHashes, const CardPackage& p, long long filesSize,
                  const std::string& hashes);
    bool m_dryRun;
};

void Fixer::package(const CardPackage& p) {
    if (p.folder.empty() || !isFolder(p.folder)) {
        skip(p.folder, tr("the package folder is missing; its metadata stays as it is"));
        return;
    }
    const fs::path folder(p.folder);
    const fs::path hashesPath = folder / package::kHashes;
    std::vector<fs::path> odd;
    std::vector<fs::path> files;
    try {
        // Entries that are not regular files come back in `odd` and are reported, not listed.
        files = regularFiles(folder, &odd);
    } catch (const std::exception& e) {
        skip(p.folder, e.what());
        return;
    }
    for (const auto& o : odd)
        skip(o.string(), tr("is no regular file (a link?); it is left out of hashes.txt"));
    // Only a hashes.txt directly in the package folder is dropped, so the list never names itself;
    // one in a subfolder is listed like any other file.
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const fs::path& f) { return f.parent_path() == folder && equalsNoCase(f.filename().string(), package::kHashes); }),
                files.end());

    // The old list keeps its order: the files it names that are still there come first,
    // as they stood, then the files it did not name.
    std::string oldBytes;
    ParsedHashes old;
    bool hadHashes = false;
    // A hashes.txt that cannot be read or parsed leaves hadHashes false, so the whole list counts
    // as written anew.
    if (auto h = childNoCase(folder, package::kHashes)) {
        try {
            oldBytes = readSmall(*h);
            old = parseHashesTxt(oldBytes);
            hadHashes = true;
        } catch (const std::exception& e) {
            skip(h->string(), std::string(e.what()) + " " + tr("It is written anew."));
        }
    }
    std::map<std::string, fs::path> byName; // lower-case relative path -> file
    for (const auto& f : files)
        byName[lowerPath(f.lexically_relative(folder).generic_string())] = f;
    std::vector<std::string> newLines;
    std::set<std::string> done;
    long long filesSize = 0;
    // This sum covers the listed files only; hashes.txt is added later, only for metadata files
    // whose flag says so.
    for (const auto& f : files) {
        std::error_code ec;
        filesSize += static_cast<long long>(fs::file_size(f, ec));
    }
    // A file that cannot be hashed keeps its old entry when it had one and is otherwise left out;
    // a change is reported only for a new entry or one that differs from the old lines.
    auto entryFor = [&](const fs::path& f, const HashEntry* before) {
        const std::string rel = f.lexically_relative(folder).generic_string();
        const std::string parent = f.parent_path() == folder ? std::string() : f.parent_path().lexically_relative(folder).generic_string() + "/";
        std::vector<std::string> entry;
        try {
            addHashEntry(f.string(), parent, entry);
        } catch (const std::exception& e) {
            skip(f.string(), std::string(e.what()) + (before ? " " + tr("Its entry stays as it was.") : std::string()));
            if (before)
                entry = entryLines(*before);
            else
                return;
        }
        if (!before)
            change(hashesPath.string(), fmt(tr("entry added for %s"), quoteShort(rel)));
        else if (entry != entryLines(*before))
            change(hashesPath.string(), fmt(tr("entry of %s recomputed"), quoteShort(rel)));
        newLines.insert(newLines.end(), entry.begin(), entry.end());
    };
    // Old entries come first, in their old order; an entry whose file is gone, or that repeats a
    // path already seen (case and separators ignored), is dropped.
    for (const auto& e : old.entries) {
        const std::string key = lowerPath(e.fileName);
        auto it = byName.find(key);
        if (it == byName.end()) {
            change(hashesPath.string(), fmt(tr("entry removed for %s (the file is missing)"), quoteShort(e.fileName)));
            continue;
        }
        if (!done.insert(key).second) {
            change(hashesPath.string(), fmt(tr("second entry removed for %s"), quoteShort(e.fileName)));
            continue;
        }
        entryFor(it->second, &e);
    }
    // The remaining files follow in the map's key order, that is sorted by lower-cased relative
    // path, so "a/x.bin" comes before "b.db".
    for (const auto& [key, f] : byName)
        if (!done.count(key))
            entryFor(f, nullptr);
    const std::string newBytes = crlf(newLines);
    if (!hadHashes)
        change(hashesPath.string(), tr("written anew"));
    else if (newBytes != oldBytes && crlf(lines(oldBytes)) != oldBytes)
        change(hashesPath.string(), tr("line ends set to CR LF, byte-order mark removed"));
    // Writing only on a difference leaves an up-to-date card untouched.
    if (newBytes != oldBytes)
        write(hashesPath.string(), newBytes);

    // The main metainfo2.txt never counts hashes.txt in its folder size; the extra files follow
    // their own flag.
    metainfo(p.metainfo, false, p, filesSize, newBytes);
    for (const auto& [file, with] : p.extraMetainfo)
        metainfo(file, with, p, filesSize, newBytes);
}

void Fixer::metainfo(const std::string& file, bool withHashes, const CardPackage& p, long long filesSize,
                     const std::string& hashes) {
    std::string oldBytes;
    try {
        oldBytes = readSmall(file);
    } catch (const std::exception& e) {
        skip(file, e.what());
        return;
    }
    // The values from before are parsed without the mark, for comparison with the rewritten file.
    const ParsedMetainfo before = parseMetainfo(oldBytes.rfind("\xEF\xBB\xBF", 0) == 0 ? oldBytes.substr(3) : oldBytes);
    // The unit reads no comments: they go, the other lines stay with CR LF.
    std::vector<std::string> kept;
    int number = 0;
    // Lines are numbered from 1, as the person sees them in the file.
    for (auto& l : lines(oldBytes)) {
        ++number;
        const std::string t = trimBlanks(l);
        if (!t.empty() && (t[0] == ';' || t[0] == '#')) {
            change(file, fmt(tr("comment line %d removed"), number));
            continue;
        }
        kept.push_back(std::move(l));
    }
    if (oldBytes.rfind("\xEF\xBB\xBF", 0) == 0)
        change(file, tr("byte-order mark removed"));

    std::string dirSection, fileSection;
    // The first section name ending in "\Dir" or "\File" (any case) is used; a file without one
    // gets the unit's default section.
    for (const auto& s : before.sections) {
        if (dirSection.empty() && s.name.size() > 4 && equalsNoCase(s.name.substr(s.name.size() - 4), "\\Dir"))
            dirSection = s.name;
        if (fileSection.empty() && s.name.size() > 5 && equalsNoCase(s.name.substr(s.name.size() - 5), "\\File"))
            fileSection = s.name;
    }
    const bool tsd = p.unit == "mib2_tsd";
    if (dirSection.empty())
        dirSection = tsd ? package::kTsdDirSection : package::kHighDirSection;
    if (fileSection.empty())
        fileSection = tsd ? package::kTsdFileSection : package::kHighFileSection;

    IniFile ini("", "\r\n");
    ini.loadFromBytes(crlf(kept));
    // A key that is absent reads as a marker value, reported as "missing"; values are compared
    // unquoted, so quoting or spacing alone is never counted as a change.
    auto set = [&](const std::string& section, const char* key, const std::string& value) {
        const std::string old = unquoteValue(ini.value(section, key).value_or("\x01"));
        if (old != unquoteValue(value)) {
            change(file, fmt(tr("%s of [%s] set to %s (was %s)"), key, quoteShort(section), unquoteValue(value),
                             old == "\x01" ? tr("missing") : quoteShort(old)));
            ini.writeString(section, key, value);
        }
    };
    // The checksum is taken over the file without its own entry, so the old one must go first.
    ini.deleteKey("common", "MetafileChecksum");
    // Example: files of 1000 bytes and a hashes.txt of 300 bytes give 1300 when hashes.txt counts,
    // else 1000.
    const long long dirSize = filesSize + (withHashes ? static_cast<long long>(hashes.size()) : 0);
    set(dirSection, "FileSize", fmt(" \"%d\"", static_cast<int32_t>(dirSize)));
    set(dirSection, "CheckSum", " \"" + sha1Hex(std::string_view(hashes).substr(0, std::min(hashes.size(), kMetafileSegment))) + "\"");
    // An existing FileName is kept as it stands; only a missing one gets "Update.txt".
    if (!ini.value(fileSection, "FileName"))
        set(fileSection, "FileName", " \"Update.txt\"");
    if (p.updateFile.empty()) {
        skip(fileSection, tr("the update information file is missing; its entry stays as it is"));
    } else {
        try {
            TDigestInfo info;
            readSmall(p.updateFile); // regular and small, or refused before it is hashed
            calcDigests(p.updateFile, 0, info);
            set(fileSection, "FileSize", fmt(" \"%d\"", info.fileSize));
            set(fileSection, "CheckSum", " \"" + (info.digests.empty() ? std::string() : info.digests.front()) + "\"");
        } catch (const std::exception& e) {
            skip(p.updateFile, std::string(e.what()) + " " + tr("Its entry stays as it is."));
        }
    }
    // Both passes apply the same form, so the checksum covers text written the way the final file
    // is written.
    auto normal = [](const std::string& bytes) {
        std::string text = crlf(lines(bytes));
        // "MetafileChecksum = ..." like the template's own entries.
        for (size_t at = 0; (at = text.find("MetafileChecksum=", at)) != std::string::npos; at += 18)
            text.replace(at, 17, "MetafileChecksum =");
        return text;
    };
    // The checksum is computed over the normalized text without the key, then the key is added and
    // the text normalized again.
    const std::string without = normal(ini.toBytes());
    ini.writeString("common", "MetafileChecksum",
                    " \"" + sha1Hex(std::string_view(without).substr(0, std::min(without.size(), kMetafileSegment))) + "\"");
    const std::string newBytes = normal(ini.toBytes());
    const ParsedMetainfo after = parseMetainfo(newBytes);
    // Parsed values are compared, so a checksum equal to the old one is not reported even when its
    // spacing changed.
    if (after.metafileChecksum != before.metafileChecksum)
        change(file, fmt(tr("MetafileChecksum set to %s"), after.metafileChecksum.value_or("")));
    if (newBytes != oldBytes && crlf(lines(oldBytes)) != oldBytes)
        change(file, tr("line ends set to CR LF"));
    if (newBytes != oldBytes)
        write(file, newBytes);
}

} // namespace

// Packages findPackages could not read become skipped entries; RNS 510 copies and packages without
// metainfo are passed over.
CardFixResult fixCard(const std::string& root, bool dryRun) {
    Fixer fixer(dryRun);
    std::vector<CardProblem> problems;
    const auto packages = findPackages(root, problems, true);
    for (const auto& p : problems)
        fixer.result.skipped.push_back(p);
    for (const auto& p : packages)
        if (p.unit != "rns510" && !p.metainfo.empty())
            fixer.package(p);
    return fixer.result;
}

} // namespace ardelon

#include "common/Error.h"
#include "mibexport/DiscoverExport.h"

namespace ardelon {

// The first file that cannot be deleted throws; files removed before it stay removed and are not
// returned.
std::vector<std::string> removeForeignPackageFiles(const std::string& templateDir, const std::string& disk) {
    std::vector<std::string> removed;
    const fs::path base = fs::path(disk) / package::kBase;
    for (const auto& file : foreignPersonalPoiFiles(templateDir, disk)) {
        const std::string rel = fs::path(file).lexically_relative(base).generic_string();
        bool inPackage = false;
        for (const char* folder : {package::kHighPackage, package::kTsdPackage})
            inPackage = inPackage || rel.rfind(std::string(folder) + "/", 0) == 0;
        if (!inPackage)
            continue;
        std::error_code ec;
        fs::remove(file, ec);
        if (ec)
            throw Error(fmt(tr("Cannot delete file '%s': %s"), file, ec.message()));
        removed.push_back(file);
    }
    return removed;
}

} // namespace ardelon
