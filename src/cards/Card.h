#pragma once

#include "mibexport/PackageVerify.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ardelon {

class Db3Database;
class Progress;
class Settings;

// ---- what a card holds ---------------------------------------------------------------------

// One category of a package as the unit reads it.
struct CardCategory {
    long long id = 0; // the package's own number (catId of MIB2 TSD, the string id of MIB2 High)
    std::vector<std::pair<std::string, std::string>> names; // (language, name); "default" for MIB2 TSD
    std::string icon;  // the icon file, relative to the package folder ("" when none)
    std::string iconBytes; // filled only for an import
    long long pois = 0;
    bool warning = false;
    std::optional<long long> activationRadius; // metres
    std::optional<long long> scaleLevel;
};

// One package (or RNS 510 copy) found on a card.
struct CardPackage {
    std::string unit;     // "mib2_high", "mib2_tsd" or "rns510"
    std::string metainfo; // its metainfo2.txt ("" for an RNS 510 copy)
    // Further metadata files describing the same folder, with whether their folder size
    // counts hashes.txt (the MIB2DE file does).
    std::vector<std::pair<std::string, bool>> extraMetainfo;
    std::string folder;   // the package folder (the file itself for an RNS 510 copy)
    std::string database; // its POI database
    std::string updateFile;
    std::string vendor, variant, release, date;
    bool ours = false; // written by this program (vendor "Ardelon")
    long long poiCount = 0;
    std::vector<CardCategory> categories;
};

struct CardProblem {
    std::string file;
    std::string problem; // translated, one line
};

struct CardReport {
    std::string root;
    std::vector<CardPackage> packages;
    PackageCheck check;               // the checksum state, as "sd verify" gives it
    std::vector<CardProblem> problems; // what a unit may refuse
    std::vector<CardProblem> notes;    // what units are known to take, worth knowing
    bool sound() const { return problems.empty() && !packages.empty(); }
};

// Reads what the card (or a folder standing for its root) holds: every package with its
// categories and POI counts, the checksum state of every file, and the deviations a unit
// may refuse. Nothing on the card is changed: files are opened for reading only, package
// databases as immutable, links are reported and never followed, FIFOs never opened.
CardReport inspectCard(const std::string& root);

// The report as text, one line per problem (what "sd inspect" prints and the dialog saves).
std::string reportText(const CardReport& report);

// The vendor of the first package on the card that this program did not write; nothing
// when the card holds none or only ours.
std::optional<std::string> foreignPackageVendor(const std::string& root);

// ---- mending a card ------------------------------------------------------------------------

struct CardChange {
    std::string file;
    std::string change; // translated, one line
};

struct CardFixResult {
    std::vector<CardChange> changes;  // made (or, for a dry run, to be made)
    std::vector<CardProblem> skipped; // files that could not be read and stay as they are
};

// Recomputes each package's hashes.txt and metainfo2.txt files (sizes, digests, the
// metadata checksum), with CR LF line ends, without byte-order mark or comment lines.
// Nothing else on the card is written. With `dryRun` nothing at all is written.
CardFixResult fixCard(const std::string& root, bool dryRun);

// ---- reading a package into a database -----------------------------------------------------

struct PackageImportResult {
    std::string unit; // the package read
    int categories = 0;
    int pois = 0;
    int replaced = 0; // POIs of an existing category removed as duplicates
    int skipped = 0;  // POIs without a position
};

// Reads the MIB2 TSD package of the card (else its MIB2 High package) into the open
// DB3: a category per package category (name, 39-pixel icon, alert, scale level), with
// its POIs (name, position, address fields). `categoryMap` pairs a package category's
// name with the Category_ID of an existing category; its POIs go there instead, with
// the duplicate range of the settings. One transaction: a failure leaves the database
// as it was. The card is only read. Throws Error naming the file.
PackageImportResult importPackage(Db3Database& db, const Settings& settings, const std::string& root,
                                  const std::vector<std::pair<std::string, int>>& categoryMap = {});

// Reads a category map file: "name = Category_ID" per line, "#" starts a comment.
std::vector<std::pair<std::string, int>> readCategoryMap(const std::string& path);

} // namespace ardelon

namespace ardelon {

// For an export that keeps what the card holds: a temporary copy of the database with
// the card's package read into it, opened in `db` (the person's file is only read). The
// copy and its folder go when this object goes.
class CardMergeCopy {
public:
    CardMergeCopy(Db3Database& db, const Settings& settings, const std::string& db3File, const std::string& card);
    ~CardMergeCopy();
    CardMergeCopy(const CardMergeCopy&) = delete;
    CardMergeCopy& operator=(const CardMergeCopy&) = delete;
    const PackageImportResult& imported() const { return m_result; }

private:
    void fill(Db3Database& db, const Settings& settings, const std::string& db3File, const std::string& card);
    std::string m_folder;
    PackageImportResult m_result;
};

} // namespace ardelon

namespace ardelon {

// Removes the files in the card's two package folders that no export writes (another
// program's description files, say): left there, they would be files hashes.txt does not
// list, and the unit refuses the package. For an export the person allowed to replace
// (or merge with) another program's package; the file itself goes, a link is not
// followed. Returns the files removed.
std::vector<std::string> removeForeignPackageFiles(const std::string& templateDir, const std::string& disk);

} // namespace ardelon
