#pragma once

#include "settings/AppContext.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QProgressBar;
class QWidget;

namespace ardelon {

class Db3TabController;
class Prompter;
class TSave2SDdlg;

// "Transfer current DB to SD card" of the DB3 tab's "Tools" menu: the dialog, then the
// package export (MIB2 units) or the compacted copy (RNS 510), with the main window
// disabled while the export runs and the window's progress bar showing how far it is.
// The flows themselves are the core's (SdTransfer).
class Save2SdController : public QObject {
    Q_OBJECT
public:
    Save2SdController(QWidget* window, const AppContext& context, Db3TabController& tab);
    ~Save2SdController() override;

    // Tests answer the dialog: called with the dialog after setFN, before it is shown;
    // returning true stands for OK. Without one the dialog runs modally.
    using DialogRunner = std::function<bool(TSave2SDdlg& dialog)>;
    void setDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }

    // A card holding another program's package: keep its categories beside the
    // database's (both are exported), replace it, or leave the card alone.
    enum class ForeignPackage { Cancel, Keep, Replace };
    // Tests answer the question; called with the program named in the package. Without
    // one a message box asks.
    using ForeignPackageChooser = std::function<ForeignPackage(const QString& vendor)>;
    void setForeignPackageChooser(ForeignPackageChooser chooser) { m_chooseForeign = std::move(chooser); }

public slots:
    void ransfercustomdbtoSDcard1Click();

private:
    QWidget* m_window;
    AppContext m_context;
    Db3TabController& m_tab;
    std::unique_ptr<Prompter> m_prompter;
    QAction* m_action;
    QProgressBar* m_gauge;
    DialogRunner m_runDialog;
    ForeignPackageChooser m_chooseForeign;
};

} // namespace ardelon
