#pragma once

#include <string>
#include <vector>

namespace ardelon {

class Db3Database;
class Progress;
class Prompter;

// What one package export needs besides the open database.
struct DiscoverExportRequest {
    std::string templateDir; // the package template beside the program ("discover")
    std::string path;        // the drive root (or a folder standing for it), with a trailing '/'
    bool mib2h = false;      // MIB2 High layout at the drive root (Discover Pro)
    // "MIB2TSD: store cat. props into exported DB": alert distance and scale level.
    bool storeCategoryProps = false;
    std::string date; // the date written into Update.txt (yyyy-mm-dd); today when empty
};

// Writes the personal-POI package of the open DB3 file onto a drive: the template is
// copied to the drive root, the MIB2 High and MIB2 TSD databases are filled (one
// transaction each), icons and description files written, Update.txt dated, and the
// checksum and metadata files computed. With `mib2h` the MIB2 High package then replaces
// the drive's PersonalPOI folder.
//
// The DB3 file is only read. Returns false, with nothing written, when the person
// declines to delete files in PersonalPOI that no export writes (asked before anything
// is written). Every failure throws Error naming the file. The database is read, and
// the icons made, before the card is touched; once a file of the package on the card has
// been changed the message also says that the card holds an incomplete package (nothing
// is cleaned up).
bool export2discovery(Db3Database& db, const DiscoverExportRequest& request, Progress& progress,
                      Prompter& prompter);

// The files below <path>PersonalPOI that no package export writes (an RNS 510 copy, the
// person's own files), sorted. The MIB2 High layout deletes them.
std::vector<std::string> foreignPersonalPoiFiles(const std::string& templateDir, const std::string& path);

} // namespace ardelon
