/*
 * Loads the catalogues and POI files through HttpClient, keeps a catalogue cache, and reports
 * progress along the way. OnlineSettings gathers the addresses and the HTTP login from the
 * preferences. onlineTempFolder makes the private folder that OnlineCatalogue uses for its cache
 * and downloads. loadCatalogue reads each catalogue from the cache when it can, otherwise from the
 * server. It asks the server whether a cached copy is outdated and rebuilds m_roots from scratch.
 * downloadPoiFile saves a plain file or takes the first ".gpx" entry out of a zip archive. Both
 * methods drive a Progress that ProgressEnd always finishes.
 */
#include "online/OnlineCatalogue.h"

#include "common/Error.h"
#include "common/Progress.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "settings/Preferences.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ardelon {

namespace {

// lstat does not follow links, so a symbolic link at the cache path counts as no cache and the
// catalogue is fetched instead. A missing file or any lstat failure also gives false.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Hides the progress window however the work ends.
struct ProgressEnd {
    Progress& progress;
    ~ProgressEnd() { progress.finish(); }
};

} // namespace

// The login is aimed at the catalogue base address, so by these settings only the catalogue server
// receives it.
OnlineSettings OnlineSettings::fromSettings(const Settings& settings, const TProxySetting& proxy) {
    Preferences prefs(settings);
    OnlineSettings s;
    s.catalogueBaseUrl = prefs.text(keys::CatalogueBaseUrl);
    s.versionCheckUrl = prefs.text(keys::VersionCheckUrl);
    s.downloadPageUrl = prefs.text(keys::DownloadPageUrl);
    s.ansiCodePage = prefs.ansiCodePage();
    s.http.proxy = proxy;
    s.http.user = prefs.text(keys::HttpUser);
    s.http.password = prefs.text(keys::HttpPassword);
    s.http.loginAddress = s.catalogueBaseUrl;
    return s;
}

// A copy of the catalogue options with only loginAddress changed, so the same user and password go
// to the version server and not to the catalogue server.
HttpOptions OnlineSettings::versionCheckHttp() const {
    HttpOptions options = http;
    options.loginAddress = versionCheckUrl;
    return options;
}

std::string onlineTempFolder(const EnvLookup& env) {
    std::string base = env("TMPDIR");
    if (base.empty())
        base = "/tmp";
    // Trailing slashes are trimmed but a lone "/" is kept. For uid 1000, "/var/tmp//" gives
    // "/var/tmp/ardelon-1000".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/ardelon-" + std::to_string(::getuid());
    // An existing folder (EEXIST) is accepted here and checked below; any other mkdir failure
    // raises with the system's reason.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw Error(fmt(tr("Cannot create the folder \"%s\": %s"), folder, std::strerror(errno)));
    struct stat st {};
    // lstat, not stat, so a symbolic link planted under the name fails the directory test. The
    // folder must also belong to this user and grant nothing to group or others; otherwise it is
    // refused, not repaired.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        throw Error(fmt(tr("The temporary folder \"%s\" is not a private folder of this user."), folder));
    return folder;
}

OnlineCatalogue::OnlineCatalogue(HttpClient& http, std::string baseUrl, std::string tempFolder,
                                 std::string ansiCodePage)
    : m_http(http), m_baseUrl(std::move(baseUrl)), m_tempFolder(std::move(tempFolder)),
      m_ansiCodePage(std::move(ansiCodePage)) {}

// m_baseUrl is used as a plain prefix, so it has to end where "check.php" can follow. Both values
// are escaped for the query with the configured code page.
std::string OnlineCatalogue::checkAddress(const std::string& fileName, const std::string& updated) const {
    return m_baseUrl + "check.php?" + "filename=" + queryValueEncode(fileName, m_ansiCodePage) +
           "&date=" + queryValueEncode(updated, m_ansiCodePage);
}

void OnlineCatalogue::loadCatalogue(Progress& progress, Prompter& prompter) {
    if (m_baseUrl.empty())
        throw Error(tr("No catalogue address is set: give CatalogueBaseUrl in the [Preferences] section of "
                       "the settings file."));
    ProgressEnd end{progress};
    progress.setText(tr("Processing data, please wait..."));
    // Four steps per catalogue: started, fetched, parsed, added. A retry steps back over what it
    // undoes (-1 for a broken cache, -2 for an outdated one), so each finished catalogue ends at a
    // multiple of 4.
    progress.setMaximum(4 * static_cast<long long>(kCatalogueFiles.size()));
    progress.setPosition(0);
    // Emptied first so a second load does not append to the first. A load that ends in an Error
    // keeps only the catalogues added before it.
    clearTree();
    for (size_t index = 0; index < kCatalogueFiles.size(); ++index) {
        const std::string file = kCatalogueFiles[index];
        progress.step(1);
        const std::string cache = m_tempFolder + "/" + file;
        std::optional<CatalogueNode> root;
        bool skipped = false;
        // At most twice: the cache, then a fresh copy when the cache is outdated or broken.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool fromCache = isRegularFile(cache);
            std::string text;
            if (fromCache) {
                text = readFileBytes(cache);
            } else {
                HttpResponse response = m_http.get(m_baseUrl + file);
                // A status other than 200 on a fresh fetch ends the whole load, unlike a text that
                // fails to parse, which only skips this catalogue.
                if (response.status != 200)
                    throw Error(tr("Response error:") + " HTTP[" + std::to_string(response.status) + "] ");
                text = std::move(response.body);
            }
            progress.step(1);
            try {
                root = parseCatalogue(text);
            } catch (const Error& e) {
                if (fromCache) {
                    // A damaged cache must not hide the catalogue for good: fetch it again.
                    ::unlink(cache.c_str());
                    progress.step(-1);
                    continue;
                }
                prompter.error(fmt(tr("The catalogue \"%s\" was skipped: %s"), file, e.what()));
                skipped = true;
                break;
            }
            // Only a fresh text that parsed becomes the cache, so an answer that does not parse is
            // never cached.
            if (!fromCache)
                writeFileBytes(cache, text);
            progress.step(1);
            // A fresh copy needs no check; only a root read from the cache goes on to ask the
            // server.
            if (!root || !fromCache)
                break;
            HttpResponse check;
            try {
                check = m_http.get(checkAddress(file, catalogueUpdated(*root)));
            } catch (const TransferCancelled&) {
                throw;
            } catch (const Error&) {
                break; // the server cannot say: the cached copy serves
            }
            // Only status 200 with the exact body "1" marks the cache outdated. Then the file is
            // deleted, and the next attempt fetches a fresh copy because isRegularFile is false.
            if (check.status != 200 || check.body != "1")
                break;
            ::unlink(cache.c_str());
            root.reset();
            progress.step(-2);
        }
        if (skipped || !root) {
            // Jumps to the end of this catalogue's four steps, whatever was stepped before, so the
            // next catalogue starts at 4 * (index + 1).
            progress.setPosition(4 * static_cast<long long>(index + 1));
            continue;
        }
        m_roots.push_back(std::move(*root));
        progress.step(1);
    }
}

std::string downloadStatusMessage(long status) {
    // Example: 503 gives "Response error: [503]" followed by the download-limit hint; any other
    // status gives only the first part.
    std::string message = tr("Response error:") + " [" + std::to_string(status) + "]";
    if (status == 503)
        message += "\n\r" + tr("Looks like download limit reached. Try it later...");
    return message;
}

bool OnlineCatalogue::downloadPoiFile(const std::string& address, bool compressed, Progress& progress,
                                      const std::string& folder) {
    ProgressEnd end{progress};
    progress.setMaximum(4);
    progress.setPosition(0);
    // Cleared first, so after an exception or a false return getPoiFileName() holds no path from
    // an earlier download.
    m_poiFileName.clear();
    progress.setPosition(1);
    HttpResponse response = m_http.download(address);
    if (response.status != 200)
        throw Error(downloadStatusMessage(response.status));
    progress.setPosition(2);
    const std::string target = folder.empty() ? m_tempFolder : folder;
    if (!compressed) {
        // The saved name is the part after the address's last '/' or '\': ".../camps.gpx" gives
        // "camps.gpx". An address ending in '/' gives "" and raises, showing the address without a
        // login, cut to 120 characters.
        const std::string name = plainFileName(address);
        if (name.empty())
            throw Error(fmt(tr("The address names no file: %s"), addressForDisplay(address).substr(0, 120)));
        const std::string path = target + "/" + name;
        writeFileBytes(path, response.body);
        m_poiFileName = path;
        progress.setPosition(4);
        return true;
    }
    std::optional<std::string> path = extractGpxFromZip(response.body, target, archiveLimits);
    // An archive without a ".gpx" entry gives false, with m_poiFileName still empty.
    if (!path)
        return false;
    m_poiFileName = *path;
    progress.setPosition(4);
    return true;
}

} // namespace ardelon
