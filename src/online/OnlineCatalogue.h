#pragma once

#include "online/Catalogue.h"
#include "online/HttpClient.h"
#include "online/PoiArchive.h"
#include "settings/Proxy.h"

#include <string>
#include <vector>

namespace ardelon {

class Progress;
class Prompter;
class Settings;

// What the online functions read from the settings file.
struct OnlineSettings {
    std::string catalogueBaseUrl; // the catalogue file names and "check.php?" are appended
    std::string versionCheckUrl;  // "?type=version" is appended
    std::string downloadPageUrl;
    std::string ansiCodePage;     // the code page of the check query
    HttpOptions http; // the login goes to the catalogue server

    // The options of the version check: the login goes to the version server.
    HttpOptions versionCheckHttp() const;

    // From the preferences, with the proxy start-up resolved (the system's or the manual one).
    static OnlineSettings fromSettings(const Settings& settings, const TProxySetting& proxy);
};

// The folder for the catalogue cache and the downloads: a folder of this user's own
// ("ardelon-<uid>", mode 0700) inside $TMPDIR, else /tmp, created when missing. A
// shared temporary folder is writable by everyone; a private one keeps another user from
// planting a catalogue or pointing our file names elsewhere with a symbolic link.
std::string onlineTempFolder(const EnvLookup& env = processEnvironment());

// The two catalogues as one tree, their cache, and the download of a chosen file. The
// dialog and the command line both work through this.
class OnlineCatalogue {
public:
    OnlineCatalogue(HttpClient& http, std::string baseUrl, std::string tempFolder, std::string ansiCodePage);

    // Loads both catalogues, in order: a cached copy when there is one (kept unless the
    // server answers "1" to "check.php?filename=...&date=..."), else a download that
    // becomes the cache. A catalogue that is no valid catalogue document is skipped with
    // a message through `prompter`. A status other than 200 or a transport error ends the
    // load with an Error; what was loaded before stays in roots().
    void loadCatalogue(Progress& progress, Prompter& prompter);
    const std::vector<CatalogueNode>& roots() const { return m_roots; }
    void clearTree() { m_roots.clear(); }

    // Fetches a POI file: saved under the address's last part, or, when `compressed`, the
    // first ".gpx" entry of the zip archive. The file goes into `folder` (the temporary
    // folder when empty). True on success, with the path in getPoiFileName(); false for
    // an archive without a ".gpx" entry. A status other than 200, an invalid archive, a
    // failed extraction or a transport error raise an Error.
    bool downloadPoiFile(const std::string& address, bool compressed, Progress& progress,
                         const std::string& folder = {});
    const std::string& getPoiFileName() const { return m_poiFileName; }

    // The address of the cache check of one catalogue.
    std::string checkAddress(const std::string& fileName, const std::string& updated) const;

    const std::string& tempFolder() const { return m_tempFolder; }
    ArchiveLimits archiveLimits;

private:
    HttpClient& m_http;
    std::string m_baseUrl;
    std::string m_tempFolder;
    std::string m_ansiCodePage;
    std::vector<CatalogueNode> m_roots;
    std::string m_poiFileName;
};

// The one-line message of a status other than 200 for a download.
std::string downloadStatusMessage(long status);

} // namespace ardelon
