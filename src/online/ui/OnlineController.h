#pragma once

#include "settings/AppContext.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace ardelon {

class TOnlinePoiDlg;

// The program's way online: the "Online POIs" dialog, created at its first use and kept
// for the rest of the run (so the catalogues load once), and the version check behind
// the Info dialog's link. The main window wires both to their buttons.
class OnlineController : public QObject {
    Q_OBJECT
public:
    OnlineController(QWidget* window, const AppContext& context);
    ~OnlineController() override;

    // Shows "Online POIs"; the downloaded file's path when it closed with OK, else "".
    QString choosePoiFile();
    // Asks the version server and tells the result; opens the download page when a
    // newer version exists.
    void checkVersion(QWidget* dialogParent);

    // How an address is opened in the browser (tests record it instead).
    using UrlOpener = std::function<void(const QString&)>;
    void setUrlOpener(UrlOpener opener);
    // The dialog, once created (for tests and the documentation picture).
    TOnlinePoiDlg* dialog() const;

private:
    QWidget* m_window;
    const AppContext& m_context;
    QPointer<TOnlinePoiDlg> m_dialog;
    UrlOpener m_openUrl;
};

} // namespace ardelon
