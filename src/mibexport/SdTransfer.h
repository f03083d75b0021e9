#pragma once

#include "common/AppPaths.h"

#include <string>

namespace ardelon {

class Db3Database;
class Progress;
class Prompter;
class Settings;

// Where an RNS 510 copy goes on a drive. `disk` is the drive root with a trailing '/'.
std::string rns510Folder(const std::string& disk);
// The copy's name: the DB3 file's own name when it has at least 13 characters, else
// "PersonalPOI_" in front of it (my.db3 -> PersonalPOI_my.db3).
std::string rns510CopyName(const std::string& db3FileName);
std::string rns510FullPath(const std::string& disk, const std::string& db3FileName);
// A folder as a drive root: with exactly one trailing '/'.
std::string diskRoot(const std::string& folder);

// Copies the bytes of `source` into the open file `to` (opened as `targetName`). A failed
// read or write throws Error naming both files and the system's own reason: a full card
// says "No space left on device", not a general input/output error.
void copyFileData(const std::string& source, int to, const std::string& targetName);

// "Transfer current DB to SD card" without its dialog: the flows the window and the
// command line run once a drive and a unit family are chosen.
class SdTransfer {
public:
    SdTransfer(Db3Database& db, const AppPaths& paths, const Settings& settings, Prompter& prompter);

    std::string templateDir() const;

    // MIB2 units: writes the package to the drive root, then tells where. False when the
    // person declined (nothing written). Failures throw Error.
    bool exportPackage(const std::string& disk, bool mib2h, Progress& progress);

    // RNS 510 units: asks, then compacts the open file and copies it as
    // <disk>PersonalPOI/<copy name>. An existing copy is never replaced. The database is
    // opened again afterwards, whatever happened. True when the copy was made.
    bool copyForRns510(const std::string& disk);

private:
    Db3Database& m_db;
    AppPaths m_paths;
    const Settings& m_settings;
    Prompter& m_prompter;
};

} // namespace ardelon
