/*
 * Checks a personal-POI package on a card the way the units check it. The parsers turn hashes.txt
 * and metainfo2.txt bytes into entries plus a list of problems without throwing, and parseMetainfo
 * also recomputes the file's own checksum. verifyPackage finds each metainfo2.txt and passes it to
 * a Verifier, which checks that checksum, then follows sections ending in \Dir to a package folder
 * and sections ending in \File to an information file. Each package folder's hashes.txt is then
 * checked entry by entry against the files and against the folder's content. Findings are
 * collected in result, and m_hashedFolders keeps a folder from being checked twice.
 */
#include "mibexport/PackageVerify.h"

#include "common/IniFile.h"
#include "common/MessageText.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "mibexport/Digest.h"
#include "mibexport/PackageLayout.h"
#include "mibexport/PackagePath.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace ardelon {

namespace {

// Only this many leading bytes of the file, with its checksum line left out, enter the
// MetafileChecksum digest (524288 bytes, 512 KiB).
constexpr size_t kMetafileSegment = 524288;
// The size cap passed to readFileBytes for metadata files: 16 MiB, 16 << 20.
constexpr size_t kListLimit = 16u << 20;

std::vector<std::string_view> linesOf(std::string_view text) { return splitLineViews(text); }

// Whole-string decimal parse: "12" gives 12, while "12a", "" or a value too large for long long
// give nothing.
std::optional<long long> parseNumber(std::string_view s) {
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

// "Key = value" -> (trimmed key, unquoted value); nullopt for lines without "=".
std::optional<std::pair<std::string, std::string>> splitEntry(std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(trimBlanks(line.substr(0, eq)), unquoteValue(line.substr(eq + 1)));
}

// Matches "MetafileChecksum" in any case followed, after blanks, by '='. So "metafilechecksum=x"
// counts and "MetafileChecksumX = y" does not; 16 is the length of that word.
bool isChecksumLine(std::string_view line) {
    const std::string t = trimBlanks(line);
    if (!startsWithNoCase(t, "MetafileChecksum"))
        return false;
    const std::string rest = trimBlanks(std::string_view(t).substr(16));
    return !rest.empty() && rest[0] == '=';
}

} // namespace

// Only a matching outer pair is removed: "\"a\"" gives a, while a lone leading quote stays.
std::string unquoteValue(std::string_view value) {
    std::string v = trimBlanks(value);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

// When a section repeats a key, the first occurrence wins.
std::optional<std::string> MetainfoSection::value(std::string_view key) const {
    for (const auto& [k, v] : entries)
        if (equalsNoCase(k, key))
            return v;
    return std::nullopt;
}

// Each FileName starts a new entry, and the keys after it fill that latest entry. Blank lines are
// counted too, so problem numbers match the file's own line numbers.
ParsedHashes parseHashesTxt(std::string_view bytes) {
    ParsedHashes out;
    int number = 0;
    for (std::string_view line : linesOf(bytes)) {
        ++number;
        if (trimBlanks(line).empty())
            continue;
        auto entry = splitEntry(line);
        if (!entry) {
            out.problems.push_back(fmt(tr("line %d is no entry: %s"), number, quoteShort(line)));
            continue;
        }
        const auto& [key, value] = *entry;
        if (equalsNoCase(key, "FileName")) {
            HashEntry e;
            e.fileName = value;
            e.line = number;
            out.entries.push_back(std::move(e));
            continue;
        }
        if (out.entries.empty()) {
            out.problems.push_back(fmt(tr("line %d comes before the first FileName"), number));
            continue;
        }
        HashEntry& e = out.entries.back();
        if (equalsNoCase(key, "FileSize")) {
            e.fileSize = parseNumber(value);
            if (!e.fileSize)
                out.problems.push_back(fmt(tr("line %d: FileSize is no number"), number));
        } else if (equalsNoCase(key, "CheckSumSize")) {
            e.checkSumSize = parseNumber(value);
            if (!e.checkSumSize)
                out.problems.push_back(fmt(tr("line %d: CheckSumSize is no number"), number));
        } else if (startsWithNoCase(key, "CheckSum")) {
            const std::string_view suffix = std::string_view(key).substr(8);
            auto index = suffix.empty() ? std::optional<long long>(0) : parseNumber(suffix);
            if (!index || *index < 0 || *index > 1000000)
                out.problems.push_back(fmt(tr("line %d is no entry: %s"), number, quoteShort(line)));
            else
                e.checkSums[static_cast<long>(*index)] = value;
        } else {
            out.problems.push_back(fmt(tr("line %d is no entry: %s"), number, quoteShort(line)));
        }
    }
    return out;
}

// A header without ']' adds no section and clears the name, so no checksum line is taken until the
// next valid header. Entries before the first header belong to no section.
ParsedMetainfo parseMetainfo(std::string_view bytes) {
    ParsedMetainfo out;
    std::string without;
    without.reserve(bytes.size());
    std::string section;
    size_t start = 0;
    // Walks the lines with their line ends, so the file without the checksum line is the
    // exact bytes the checksum was taken of.
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        size_t next = end;
        // CR LF, a lone CR and a lone LF each count as one line end; the last line may have none.
        if (next < bytes.size()) {
            if (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n')
                next += 2;
            else
                ++next;
        }
        const std::string_view line = bytes.substr(start, end - start);
        const std::string t = trimBlanks(line);
        bool checksumLine = false;
        if (t.size() >= 2 && t.front() == '[') {
            const size_t close = t.find(']');
            section = close == std::string::npos ? std::string() : trimBlanks(std::string_view(t).substr(1, close - 1));
            if (close != std::string::npos)
                out.sections.push_back({section, {}});
        } else if (!t.empty() && t[0] != ';' && t[0] != '#') {
            if (auto entry = splitEntry(line)) {
                // Only in section common: such a line elsewhere stays in the hashed bytes. With
                // two checksum lines, both are left out and the last value is kept.
                if (equalsNoCase(section, "common") && isChecksumLine(line)) {
                    checksumLine = true;
                    out.metafileChecksum = entry->second;
                }
                if (!out.sections.empty())
                    out.sections.back().entries.push_back(std::move(*entry));
            }
        }
        if (!checksumLine)
            without.append(bytes.substr(start, next - start));
        start = next;
    }
    // Example: a 600000-byte file whose checksum line takes 60 bytes leaves 599940 bytes, of which
    // the first 524288 are hashed.
    out.expectedMetafileChecksum = sha1Hex(std::string_view(without).substr(0, std::min(without.size(), kMetafileSegment)));
    return out;
}

namespace {

// Collects the findings of one check in result: mismatch adds one, and read adds a file to checked
// once its bytes are in.
class Verifier {
public:
    PackageCheck result;

    void metainfo(const fs::path& file);

private:
    void mismatch(const fs::path& file, const std::string& problem) {
        result.mismatches.push_back({file.string(), problem});
    }
    std::optional<std::string> read(const fs::path& file) {
        // Neither followed nor opened when it is no regular file: a FIFO would block.
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) {
            mismatch(file, tr("is not a regular file"));
            return std::nullopt;
        }
        try {
            // Metadata lists are small: a 2 GB hashes.txt is refused unread.
            std::string bytes = readFileBytes(file.string(), kListLimit);
            // A file counts as checked as soon as it is read, before its content is judged.
            result.checked.push_back(file.string());
            return bytes;
        } catch (const std::exception& e) {
            mismatch(file, e.what());
            return std::nullopt;
        }
    }
    std::optional<fs::path> sectionFolder(const fs::path& metaFolder, const std::string& rel, bool deFile,
                                          std::string& why);
    void packageFolder(const fs::path& folder, const MetainfoSection& section, bool deFile);
    void infoFile(const fs::path& metaFolder, const MetainfoSection& section, bool deFile);
    void hashes(const fs::path& folder);
    std::set<std::string> m_hashedFolders;
};

void Verifier::metainfo(const fs::path& file) {
    auto bytes = read(file);
    if (!bytes)
        return;
    const ParsedMetainfo meta = parseMetainfo(*bytes);
    if (!meta.metafileChecksum)
        mismatch(file, tr("has no MetafileChecksum entry"));
    else if (!equalsNoCase(*meta.metafileChecksum, meta.expectedMetafileChecksum))
        mismatch(file, fmt(tr("MetafileChecksum is %s, the file gives %s"), quoteShort(*meta.metafileChecksum),
                           meta.expectedMetafileChecksum));
    // Only a metainfo2.txt inside a folder named MIB2DE gets the MIB2DE rules: the second lookup
    // in MIB2HIGH and the size that includes hashes.txt.
    const bool deFile = equalsNoCase(file.parent_path().filename().string(), "MIB2DE");
    for (const auto& s : meta.sections) {
        const std::string name = s.name;
        // Sections such as PersonalPOI\Package\0\default\Dir lead to a folder check, with the name
        // minus its suffix as the path below the metadata's folder. Sections with neither suffix,
        // like common, are not followed.
        if (name.size() > 4 && equalsNoCase(std::string_view(name).substr(name.size() - 4), "\\Dir"))
            packageFolder(file.parent_path(), s, deFile);
        else if (name.size() > 5 && equalsNoCase(std::string_view(name).substr(name.size() - 5), "\\File"))
            infoFile(file.parent_path(), s, deFile);
    }
}

// The folder a metadata section names, in any case of its letters; none when it is not
// there. The MIB2DE metadata describes the MIB2 High package beside it, so its sections
// are also looked for there.
std::optional<fs::path> Verifier::sectionFolder(const fs::path& metaFolder, const std::string& rel, bool deFile,
                                                std::string& why) {
    auto folder = package::resolveBelow(metaFolder, rel, &why);
    // For MIB2DE, PersonalPOI/MIB2DE/<rel> is tried first, then PersonalPOI/MIB2HIGH/<rel>.
    if (!folder && deFile)
        folder = package::resolveBelow(metaFolder.parent_path() / package::kHighRoot, rel, &why);
    std::error_code ec;
    // A link found as the last component gets a reason here, then fails the directory test below,
    // so the caller gets nothing together with that reason.
    if (folder && fs::is_symlink(fs::symlink_status(*folder, ec)))
        why = fmt(tr("'%s' is a link; links on a card are not followed"), quoteShort(folder->string(), 160));
    if (folder && !fs::is_directory(fs::symlink_status(*folder, ec)))
        folder.reset();
    return folder;
}

void Verifier::packageFolder(const fs::path& metaFolder, const MetainfoSection& s, bool deFile) {
    const std::string rel = s.name.substr(0, s.name.size() - 4);
    std::string why;
    const auto folder = sectionFolder(metaFolder, rel, deFile, why);
    if (!folder) {
        mismatch(metaFolder / rel, why.empty() ? tr("the package folder is missing") : why);
        return;
    }
    const fs::path hashesFile = *folder / package::kHashes;
    std::error_code ec;
    // Without hashes.txt the folder's size, checksum and entries are not looked at.
    if (!fs::exists(hashesFile, ec)) {
        mismatch(hashesFile, tr("is missing"));
        return;
    }
    try {
        // The metadata CheckSum must equal firstDigest of hashes.txt, in either letter case.
        const std::string digest = firstDigest(hashesFile.string());
        const auto checkSum = s.value("CheckSum");
        if (!checkSum || !equalsNoCase(*checkSum, digest))
            mismatch(hashesFile, fmt(tr("its checksum %s does not match the metadata (%s)"), digest,
                                     quoteShort(checkSum.value_or(""))));
        const auto files = listFilesRecursive(folder->string());
        const long long with = sumFileSizes(files);
        // Example: a folder holding 10000 bytes whose hashes.txt has 1200 gives with = 10000 and
        // without = 8800.
        const long long without = with - static_cast<long long>(fs::file_size(hashesFile));
        const auto size = parseNumber(s.value("FileSize").value_or(""));
        // Each layout has its own rule: the MIB2DE metadata counts the folder with its
        // hashes.txt, the MIB2 High and MIB2 TSD ones without it. The other rule's size is
        // as wrong as any other number.
        const long long expected = deFile ? with : without;
        if (!size || *size != expected)
            mismatch(*folder, fmt(tr("the folder holds %lld bytes, the metadata says %s"), expected,
                                  quoteShort(s.value("FileSize").value_or(""))));
    } catch (const std::exception& e) {
        mismatch(*folder, e.what());
    }
    // Also reached after a size or checksum mismatch or an exception, so the hashes.txt entries
    // are still checked.
    hashes(*folder);
}

void Verifier::infoFile(const fs::path& metaFolder, const MetainfoSection& s, bool deFile) {
    const std::string rel = s.name.substr(0, s.name.size() - 5);
    std::string why;
    const auto folder = sectionFolder(metaFolder, rel, deFile, why);
    if (!folder) {
        mismatch(metaFolder / rel, why.empty() ? tr("the folder of the information file is missing") : why);
        return;
    }
    std::optional<fs::path> file;
    // An empty or absent FileName falls back to Update.txt; a given name may contain folders and
    // is resolved without regard to case.
    if (auto name = s.value("FileName"); name && !name->empty())
        file = package::resolveBelow(*folder, *name);
    else
        file = package::resolveBelow(*folder, "Update.txt");
    if (!file) {
        // The reported path uses the name as the metadata writes it, not as found on the card.
        mismatch(*folder / s.value("FileName").value_or("Update.txt"), tr("is missing"));
        return;
    }
    try {
        TDigestInfo info;
        calcDigests(file->string(), 0, info);
        result.checked.push_back(file->string());
        // When calcDigests yields no digest, the comparison below is against an empty string.
        const std::string digest = info.digests.empty() ? std::string() : info.digests.front();
        const auto size = parseNumber(s.value("FileSize").value_or(""));
        if (!size || *size != info.fileSize)
            mismatch(*file, fmt(tr("the file has %d bytes, the metadata says %s"), info.fileSize,
                                quoteShort(s.value("FileSize").value_or(""))));
        if (!equalsNoCase(s.value("CheckSum").value_or(""), digest))
            mismatch(*file, tr("its checksum does not match the metadata"));
    } catch (const std::exception& e) {
        mismatch(*file, e.what());
    }
}

void Verifier::hashes(const fs::path& folder) {
    // A folder reached from two sections is checked once, for example a MIB2HIGH folder named by
    // both the MIB2DE and the MIB2HIGH metadata. The key is the path string as built.
    if (!m_hashedFolders.insert(folder.string()).second)
        return;
    const fs::path hashesFile = folder / package::kHashes;
    auto bytes = read(hashesFile);
    if (!bytes)
        return;
    const ParsedHashes parsed = parseHashesTxt(*bytes);
    for (const auto& p : parsed.problems)
        mismatch(hashesFile, p);
    std::set<std::string> listed;
    for (const HashEntry& e : parsed.entries) {
        auto file = package::resolveBelow(folder, e.fileName);
        std::error_code ec;
        const fs::file_status status = file ? fs::symlink_status(*file, ec) : fs::file_status();
        // An unresolvable name or a missing target is one mismatch, and the entry is skipped.
        if (!file || !fs::exists(status)) {
            mismatch(folder / e.fileName, fmt(tr("is listed in %s but missing"), hashesFile.string()));
            continue;
        }
        // Recorded before the type test, so a listed entry that is no regular file is not also
        // reported as unlisted.
        listed.insert(file->lexically_normal().string());
        if (!fs::is_regular_file(status)) {
            mismatch(*file, tr("is not a regular file"));
            continue;
        }
        try {
            const long long size = static_cast<long long>(fs::file_size(*file));
            // A missing or wrong size ends this entry's check, since the segment count depends on
            // the size.
            if (!e.fileSize || *e.fileSize != size) {
                mismatch(*file, fmt(tr("has %lld bytes, hashes.txt says %s"), size,
                                    e.fileSize ? std::to_string(*e.fileSize) : std::string("?")));
                continue;
            }
            if (!e.checkSumSize || *e.checkSumSize <= 0) {
                mismatch(*file, tr("hashes.txt gives no segment size"));
                continue;
            }
            // The size fixes how many segments there are: a list of another length cannot
            // match, whatever the card's segment size, and is refused without reading. The
            // digests are compared as the file is read, one at a time.
            const long long segments = size / *e.checkSumSize + (size % *e.checkSumSize != 0 ? 1 : 0);
            bool same = false;
            // An empty file matches either no digests or a single empty CheckSum.
            if (segments == 0) {
                same = e.checkSums.empty() || (e.checkSums.size() == 1 && e.checkSums.begin()->second.empty());
            } else if (static_cast<long long>(e.checkSums.size()) == segments && e.checkSums.begin()->first == 0 &&
                       e.checkSums.rbegin()->first == segments - 1) {
                long long seen = 0;
                same = true;
                // The callback returns whether this segment's digest matched. The seen == segments
                // test then requires as many digests as the size implies.
                forEachSegmentDigest(file->string(), *e.checkSumSize, [&](long long i, const std::string& digest) {
                    auto it = e.checkSums.find(static_cast<long>(i));
                    same = it != e.checkSums.end() && equalsNoCase(it->second, digest);
                    ++seen;
                    return same;
                });
                same = same && seen == segments;
            }
            result.checked.push_back(file->string());
            if (!same)
                mismatch(*file, tr("its content does not match its checksums in hashes.txt"));
        } catch (const std::exception& ex) {
            mismatch(*file, ex.what());
        }
    }
    try {
        // Every file below the folder must be listed, compared as lexically normal paths. Only the
        // folder's own hashes.txt is exempt, not one in a subfolder.
        for (const auto& f : listFilesRecursive(folder.string())) {
            const fs::path p = fs::path(f).lexically_normal();
            if (p.filename() == package::kHashes && p.parent_path() == folder.lexically_normal())
                continue;
            if (!listed.count(p.string()))
                mismatch(p, fmt(tr("is not listed in %s"), hashesFile.string()));
        }
    } catch (const std::exception& e) {
        mismatch(folder, e.what());
    }
}

} // namespace

// Looks for metainfo2.txt at the root (the MIB2 High layout) and under PersonalPOI in MIB2DE,
// MIB2HIGH and MIB2TSD, then checks each one found in that order.
PackageCheck verifyPackage(const std::string& root) {
    Verifier v;
    const fs::path r(root);
    std::vector<fs::path> metas;
    std::error_code ec;
    // Whatever has the name is checked: a metadata file that is no regular file is a
    // mismatch, not a package that is not there.
    if (fs::exists(fs::symlink_status(r / "metainfo2.txt", ec)))
        metas.push_back(r / "metainfo2.txt");
    for (const char* m : {package::kDeMeta, package::kHighMeta, package::kTsdMeta}) {
        fs::path p = r / package::kBase / m;
        if (fs::exists(fs::symlink_status(p, ec)))
            metas.push_back(p);
    }
    // A root without any metadata gives one mismatch, so ok() is false.
    if (metas.empty()) {
        v.result.mismatches.push_back({root, tr("holds no personal-POI package (no metainfo2.txt)")});
        return v.result;
    }
    for (const auto& m : metas)
        v.metainfo(m);
    return v.result;
}

} // namespace ardelon
