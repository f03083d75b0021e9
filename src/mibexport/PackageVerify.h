#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ardelon {

// ---- pure parsers: bytes in, result out; they accept any input ------------------------

// One entry of a hashes.txt file.
struct HashEntry {
    std::string fileName;                 // as written, prefix included ("bitmaps/000_image.png")
    std::optional<long long> fileSize;
    std::optional<long long> checkSumSize;
    std::map<long, std::string> checkSums; // 0 = CheckSum, i = CheckSum<i>
    int line = 0;                          // 1-based line of its FileName
};

struct ParsedHashes {
    std::vector<HashEntry> entries;
    std::vector<std::string> problems; // lines that are not understood, with their number
};

ParsedHashes parseHashesTxt(std::string_view bytes);

struct MetainfoSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries; // key trimmed, value unquoted
    std::optional<std::string> value(std::string_view key) const; // case-insensitive
};

struct ParsedMetainfo {
    std::vector<MetainfoSection> sections;
    // The MetafileChecksum entry of section "common", and what it must equal: the SHA-1
    // of the first 524288 bytes of the file without that line.
    std::optional<std::string> metafileChecksum;
    std::string expectedMetafileChecksum;
};

ParsedMetainfo parseMetainfo(std::string_view bytes);

// A value as the package files write it: blanks around it and one pair of double quotes
// removed.
std::string unquoteValue(std::string_view value);

// ---- checking a package on disk --------------------------------------------------------

struct PackageMismatch {
    std::string file;    // the file (or folder) that does not match
    std::string problem; // what is wrong, translated
};

struct PackageCheck {
    std::vector<std::string> checked; // every file whose content was checked
    std::vector<PackageMismatch> mismatches;
    bool ok() const { return mismatches.empty() && !checked.empty(); }
};

// Checks a drive root holding either layout (the full PersonalPOI tree or the MIB2 High
// package at the root) as the units do: each metainfo2.txt's own checksum, its folder and
// file entries, and every hashes.txt entry (size, segment size, segment digests), plus
// files in a package folder that its hashes.txt does not list. Never throws for what it
// finds; unreadable files are mismatches too.
PackageCheck verifyPackage(const std::string& root);

} // namespace ardelon
