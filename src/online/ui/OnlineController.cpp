/*
 * Runs the program's online actions for one main window: the catalogue dialog and the version
 * check. The dialog is built on the first choosePoiFile call and then reused, and it keeps the
 * online settings it was built with. The version check reads the settings again on every call and
 * runs under a cancellable progress window. The URL opener set here is also handed to the dialog
 * whenever it exists, so one opener serves both the version check and the dialog's description
 * links.
 */
#include "online/ui/OnlineController.h"

#include "common/Translator.h"
#include "common/ui/BusyCursor.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "online/OnlineCatalogue.h"
#include "online/VersionCheck.h"
#include "online/ui/TOnlinePoiDlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace ardelon {

OnlineController::OnlineController(QWidget* window, const AppContext& context)
    : QObject(window), m_window(window), m_context(context) {
    // The default sends the address to the desktop's browser; setUrlOpener replaces it.
    m_openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
}

OnlineController::~OnlineController() {
    // m_dialog is a QPointer and the dialog is a child of m_window, so if Qt has already destroyed
    // it this deletes null, which does nothing.
    delete m_dialog;
}

TOnlinePoiDlg* OnlineController::dialog() const {
    return m_dialog;
}

void OnlineController::setUrlOpener(UrlOpener opener) {
    m_openUrl = std::move(opener);
    // A dialog that already exists is kept in step here; one created later gets the opener after
    // it is built.
    if (m_dialog)
        m_dialog->setUrlOpener(m_openUrl);
}

QString OnlineController::choosePoiFile() {
    // Stays empty unless the dialog closes with OK, including when no catalogue address is set.
    QString path;
    guarded(m_context.prompter, [&] {
        if (!m_dialog) {
            const OnlineSettings online = OnlineSettings::fromSettings(m_context.settings, m_context.startup.proxy);
            // Without an address no dialog is built, so each later call checks the settings again.
            if (online.catalogueBaseUrl.empty()) {
                m_context.prompter.warning(ardelon::tr("No catalogue address is set: give CatalogueBaseUrl in the "
                                              "[Preferences] section of the settings file."));
                return;
            }
            {
                // The constructor loads the catalogues, so the busy cursor covers that load and
                // ends before the dialog is shown.
                BusyCursor busy;
                m_dialog = new TOnlinePoiDlg(online, onlineTempFolder(), m_context.settings, m_context.prompter,
                                             m_window);
            }
            m_dialog->setUrlOpener(m_openUrl);
        }
        // done() accepts only after a successful download, so the file name read here belongs to a
        // file that arrived.
        if (m_dialog->exec() == QDialog::Accepted)
            path = m_dialog->getPoiFileName();
    });
    return path;
}

void OnlineController::checkVersion(QWidget* dialogParent) {
    const OnlineSettings online = OnlineSettings::fromSettings(m_context.settings, m_context.startup.proxy);
    VersionCheckResult result;
    {
        // A slow server must not freeze the windows: they stay painted, and Cancel ends
        // the request as it does a download.
        QtProgressWindow progress(dialogParent ? dialogParent : m_window, trq("Processing data, please wait..."));
        progress.enableCancel();
        HttpClient http(online.versionCheckHttp());
        http.setProgressHook([&progress](long long, long long) { return progress.keepAlive(); });
        try {
            result = checkForNewVersion(http, online.versionCheckUrl, ARDELON_VERSION, online.downloadPageUrl);
        } catch (const TransferCancelled&) {
            return; // the person stopped it: nothing to tell
        }
    }
    // No answer from the server gives no message at all.
    if (result.state == VersionCheckResult::State::NoAnswer)
        return;
    m_context.prompter.information(result.message);
    // The download page opens only for a newer version and only when its address is configured.
    if (result.state == VersionCheckResult::State::Newer && !online.downloadPageUrl.empty())
        m_openUrl(qs(online.downloadPageUrl));
}

} // namespace ardelon
