/*
 * Carries out the two ways the open DB3 database reaches a drive. exportPackage fills a
 * DiscoverExportRequest (template folder, drive, unit family, the CatStore preference), hands it
 * to export2discovery and then reports success. copyForRns510 asks first, makes sure the target
 * folder exists and the target does not, vacuums and closes the database, copies the file with its
 * own read/write loop into an exclusively created target, syncs it, and opens the database again.
 * A guard reopens the database on every exit path. The free helpers compute the drive root and the
 * RNS 510 folder and file name that the dialog also shows.
 */
#include "mibexport/SdTransfer.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "common/TextCodec.h"
#include "common/Translator.h"
#include "db3/Db3Database.h"
#include "mibexport/DiscoverExport.h"
#include "mibexport/PackageLayout.h"
#include "settings/Preferences.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace ardelon {

// "/media/sd///" and "/media/sd" both give "/media/sd/". "/" stays "/" because the loop stops at
// one character, and an empty string gives "/".
std::string diskRoot(const std::string& folder) {
    std::string d = folder;
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (d.empty() || d.back() != '/')
        d += '/';
    return d;
}

void copyFileData(const std::string& source, int to, const std::string& targetName) {
    // The lambda only builds the Error, so each caller can capture errno before close() has a
    // chance to overwrite it.
    auto failed = [&](int error) {
        return Error(fmt(tr("Cannot copy '%s' to '%s': %s"), source, targetName, std::strerror(error)));
    };
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        throw failed(errno);
    // A 1 MiB buffer on the heap.
    std::vector<char> buffer(1 << 20);
    while (true) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        // A read interrupted by a signal is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means end of file: the source is closed and the copy is complete. A negative
        // read has its errno saved before close.
        if (got <= 0) {
            const int error = got < 0 ? errno : 0;
            ::close(from);
            if (got < 0)
                throw failed(error);
            return;
        }
        // This inner loop handles short writes: a 1048576-byte read written 65536 bytes at a time
        // advances p and reduces got until nothing is left.
        for (const char* p = buffer.data(); got > 0;) {
            const ssize_t put = ::write(to, p, static_cast<size_t>(got));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so EIO is reported instead.
                const int error = put < 0 ? errno : EIO;
                ::close(from);
                throw failed(error);
            }
            p += put;
            got -= put;
        }
    }
}

// disk is expected to end in '/', so the base folder is appended directly.
std::string rns510Folder(const std::string& disk) { return disk + package::kBase; }

std::string rns510CopyName(const std::string& db3FileName) {
    // utf8Length counts characters, not bytes. "Restaurants.db3" has 15 characters and is kept as
    // it is.
    return utf8Length(db3FileName) >= 13 ? db3FileName : "PersonalPOI_" + db3FileName;
}

// Used both for the copy's target and for the path the dialog displays, so the two always agree.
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
    // The preference is read again on each export, so a change made between exports takes effect.
    request.storeCategoryProps = Preferences(m_settings).boolean(keys::CatStore);
    // A false result (the person declined) is passed through, and the success message appears only
    // after a completed export.
    if (!export2discovery(m_db, request, progress, m_prompter))
        return false;
    m_prompter.information(fmt(
        tr("Successfully exported to disk '%s'.\r\nRemove SD card and take it to the car with Discover navi system...:-)"),
        disk));
    return true;
}

bool SdTransfer::copyForRns510(const std::string& disk) {
    // Without an open database, nothing is asked and nothing is touched.
    if (!m_db.isOpen())
        throw Error(tr("No database is open."));
    if (!m_prompter.confirm(tr("Rebuild (vacuum) entire DB and copy to SD card?")))
        return false;
    const std::string source = m_db.fileName();
    const std::string folder = rns510Folder(disk);
    // Only the source's file name is taken, so the source's folder never affects the target path.
    const std::string target = rns510FullPath(disk, fs::path(source).filename().string());
    std::error_code ec;
    // An error from is_directory is ignored, because create_directories reports any real problem
    // through ec.
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            throw Error(fmt(tr("Cannot create folder '%s': %s"), folder, ec.message()));
    }
    // is_symlink also catches a dangling link, which exists() reports as absent because it follows
    // the link.
    if (fs::exists(target, ec) || fs::is_symlink(target, ec)) {
        m_prompter.error(fmt(tr("File '%s' already exists. Remove the file then repeat action!"), target));
        return false;
    }

    // The file is opened again whatever the copy did.
    struct Reopen {
        Db3Database& db;
        std::string path;
        // The destructor swallows every exception, because a throw from it while another exception
        // unwinds would terminate the program.
        ~Reopen() {
            try {
                if (!db.isOpen())
                    db.open(path);
            } catch (...) {
            }
        }
    } reopen{m_db, source};

    m_db.vacuumDB3(false);
    // The database is closed before its file is read. From here on, any throw leaves reopening to
    // the guard.
    m_db.close();
    // The target is created exclusively: a file (or link) that appeared meanwhile is never
    // replaced. The copy is our own loop, not std::filesystem::copy_file, which reports a
    // full card as an input/output error. It is synced before it counts as copied, and a
    // copy that fails half-way is removed again.
    const int to = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    // errno is read inside the throw expression, before anything else can change it.
    if (to < 0)
        throw Error(fmt(tr("Cannot copy '%s' to '%s': %s"), source, target, std::strerror(errno)));
    try {
        copyFileData(source, to, target);
        // fsync's EINVAL, which means the file does not support syncing, is not treated as a
        // failure.
        if (::fsync(to) != 0 && errno != EINVAL)
            throw Error(fmt(tr("Cannot copy '%s' to '%s': %s"), source, target, std::strerror(errno)));
    } catch (...) {
        ::close(to);
        ::unlink(target.c_str());
        throw;
    }
    // close() can report a deferred write error, so its failure also removes the target.
    if (::close(to) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        throw Error(fmt(tr("Cannot copy '%s' to '%s': %s"), source, target, std::strerror(error)));
    }
    // Reopening here lets a failure to open surface as an error; the guard then finds the database
    // open and does nothing.
    m_db.open(source);
    m_prompter.information(
        fmt(tr("Successfully copied as '%s'.\r\nRemove SD card and take it to the car...:-)"), target));
    return true;
}

} // namespace ardelon
