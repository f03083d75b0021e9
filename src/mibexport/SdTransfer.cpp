#include "mibexport/SdTransfer.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "common/Translator.h"
#include "db3/Db3Database.h"
#include "mibexport/DiscoverExport.h"
#include "mibexport/PackageLayout.h"
#include "settings/Preferences.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace ardelon {

namespace {

size_t characterCount(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

std::string diskRoot(const std::string& folder) {
    std::string d = folder;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (d.empty() || d.back() != '/')
        d += '/';
    return d;
}

std::string rns510Folder(const std::string& disk) { return disk + package::kBase; }

std::string rns510CopyName(const std::string& db3FileName) {
    return characterCount(db3FileName) >= 13 ? db3FileName : "PersonalPOI_" + db3FileName;
}

std::string rns510FullPath(const std::string& disk, const std::string& db3FileName) {
    return rns510Folder(disk) + "/" + rns510CopyName(db3FileName);
}

SdTransfer::SdTransfer(Db3Database& db, const AppPaths& paths, const Settings& settings, Prompter& prompter)
    : m_db(db), m_paths(paths), m_settings(settings), m_prompter(prompter) {}

std::string SdTransfer::templateDir() const { return m_paths.programDir + package::kTemplateFolder; }

bool SdTransfer::exportPackage(const std::string& disk, bool mib2h, Progress& progress) {
    DiscoverExportRequest request;
    request.templateDir = templateDir();
    request.path = disk;
    request.mib2h = mib2h;
    request.storeCategoryProps = Preferences(m_settings).boolean(keys::CatStore);
    if (!export2discovery(m_db, request, progress, m_prompter))
        return false;
    m_prompter.information(fmt(
        tr("Successfully exported to disk '%s'.\r\nRemove SD card and take it to the car with Discover navi system...:-)"),
        disk));
    return true;
}

bool SdTransfer::copyForRns510(const std::string& disk) {
    if (!m_db.isOpen())
        throw Error(tr("No database is open."));
    if (!m_prompter.confirm(tr("Rebuild (vacuum) entire DB and copy to SD card?")))
        return false;
    const std::string source = m_db.fileName();
    const std::string folder = rns510Folder(disk);
    const std::string target = rns510FullPath(disk, fs::path(source).filename().string());
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            throw Error(fmt(tr("Cannot create folder '%s': %s"), folder, ec.message()));
    }
    if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
        m_prompter.error(fmt(tr("File '%s' already exists. Remove the file then repeat action!"), target));
        return false;
    }

    // The file is opened again whatever the copy did.
    struct Reopen {
        Db3Database& db;
        std::string path;
        ~Reopen() {
            try {
                if (!db.isOpen())
                    db.open(path);
            } catch (...) {
            }
        }
    } reopen{m_db, source};

    m_db.vacuumDB3(false);
    m_db.close();
    // copy_options::none creates the target exclusively: a file that appeared meanwhile
    // is never replaced. A copy that fails half-way is removed again.
    bool copied = fs::copy_file(source, target, fs::copy_options::none, ec);
    if (!copied || ec) {
        std::error_code ignore;
        if (ec != std::errc::file_exists)
            fs::remove(target, ignore);
        throw Error(fmt(tr("Cannot copy '%s' to '%s': %s"), source, target, ec.message()));
    }
    m_db.open(source);
    m_prompter.information(
        fmt(tr("Successfully copied as '%s'.\r\nRemove SD card and take it to the car...:-)"), target));
    return true;
}

} // namespace ardelon
