/*
 * Connects the window's "ransfercustomdbtoSDcard1" action to the transfer dialog and to
 * SdTransfer. The action's enabled state follows the DB3 tab's connection state. A click runs the
 * dialog (or a test's runner), reads the chosen drive and branches. For MIB units it checks the
 * card for another program's package, lets the person keep, replace or cancel, then exports with
 * the window disabled and the progress bar fed. For RNS 510 it copies the database and then has
 * the tab reload it. Each step that can fail runs inside guarded with the controller's prompter.
 */
#include "mibexport/ui/Save2SdController.h"

#include "cards/Card.h"
#include "common/Translator.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/RequiredChild.h"
#include "common/ui/UiText.h"
#include "db3/Db3Database.h"
#include "common/ui/BusyCursor.h"
#include "db3/ui/Db3TabController.h"
#include "mibexport/SdTransfer.h"
#include "mibexport/ui/TSave2SDdlg.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QProgressBar>
#include <QWidget>

#include <optional>

namespace ardelon {

namespace {

// Passes a fixed label for this feature along with the child's object name to requiredChild.
template <class T> T* required(QWidget* window, const char* name) {
    return requiredChild<T>(window, name, "The SD-card transfer");
}

// The window is usable again however the work ends.
class DisabledWhile {
public:
    // Disabling in the constructor and enabling in the destructor covers early returns and
    // exceptions alike. Copying is deleted so that only one object re-enables the window.
    explicit DisabledWhile(QWidget* w) : m_w(w) { m_w->setEnabled(false); }
    ~DisabledWhile() { m_w->setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* m_w;
};

// Keep is the default button, so Enter keeps the card's categories. Any other outcome, including
// the Cancel button or closing the box, counts as Cancel.
Save2SdController::ForeignPackage askForeignPackage(QWidget* parent, const QString& vendor) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    qs(fmt(tr("The SD card holds a package written by %s. Keep its categories beside those of "
                              "the database, or replace it?"),
                           ss(vendor))),
                    QMessageBox::Cancel, parent);
    QPushButton* keep = box.addButton(qs(tr("Keep the card's categories")), QMessageBox::AcceptRole);
    QPushButton* replace = box.addButton(qs(tr("Replace")), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    if (box.clickedButton() == keep)
        return Save2SdController::ForeignPackage::Keep;
    if (box.clickedButton() == replace)
        return Save2SdController::ForeignPackage::Replace;
    return Save2SdController::ForeignPackage::Cancel;
}

} // namespace

// The window is the QObject parent, so the controller is destroyed along with it.
Save2SdController::Save2SdController(QWidget* window, const AppContext& context, Db3TabController& tab)
    : QObject(window), m_window(window), m_context(context), m_tab(tab),
      m_prompter(std::make_unique<CursorAwarePrompter>(context.prompter)),
      m_action(required<QAction>(window, "ransfercustomdbtoSDcard1")),
      m_gauge(required<QProgressBar>(window, "GaugeProgress")) {
    connect(m_action, &QAction::triggered, this, &Save2SdController::ransfercustomdbtoSDcard1Click);
    m_action->setEnabled(tab.isOpen());
    // The signal's bool argument goes straight to setEnabled, so the action is usable only while a
    // database is connected.
    connect(&tab, &Db3TabController::connectionChanged, m_action, &QAction::setEnabled);
}

Save2SdController::~Save2SdController() = default;

void Save2SdController::ransfercustomdbtoSDcard1Click() {
    // Guards against the action firing while no database is open.
    Db3Database& db = m_tab.database();
    if (!db.isOpen())
        return;
    TSave2SDdlg dialog(m_context.settings, *m_prompter, m_window);
    dialog.setFN(QFileInfo(qs(db.fileName())).fileName());
    // A test runner, when one is set, replaces the modal exec().
    const bool ok = m_runDialog ? m_runDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    const std::string disk = ss(dialog.getDisk());
    // With no drive chosen, the click ends silently.
    if (disk.empty())
        return;
    SdTransfer transfer(db, m_context.paths, m_context.settings, *m_prompter);
    if (dialog.isDiscovery()) {
        const bool mib2h = dialog.isDiscoveryMib2High();
        // An export wipes the package folder: another program's package goes only when the
        // person says so, or comes along into the export from a copy of the database.
        ForeignPackage choice = ForeignPackage::Replace;
        std::optional<std::string> vendor;
        // An empty optional means no other program's package was found, so the export runs without
        // asking.
        guarded(*m_prompter, [&] { vendor = foreignPackageVendor(disk); });
        if (vendor) {
            // A test's chooser, when set, takes the place of the message box.
            choice = m_chooseForeign ? m_chooseForeign(qs(*vendor)) : askForeignPackage(m_window, qs(*vendor));
            if (choice == ForeignPackage::Cancel)
                return;
        }
        // Declared before the progress bar, so the window is re-enabled only after the bar has
        // been released.
        DisabledWhile disabled(m_window);
        QtProgressBar gauge(m_gauge);
        guarded(*m_prompter, [&] {
            BusyCursor busy;
            // Keep: the tab's database is merged with the card's categories into a separate copy,
            // the foreign files are removed, and the copy is what gets exported.
            if (vendor && choice == ForeignPackage::Keep) {
                // The tab's database stays as it is: the card's categories go into a copy.
                Db3Database copy(m_context.paths, m_context.settings, *m_prompter);
                CardMergeCopy merged(copy, m_context.settings, db.fileName(), disk);
                SdTransfer mergedTransfer(copy, m_context.paths, m_context.settings, *m_prompter);
                removeForeignPackageFiles(mergedTransfer.templateDir(), disk);
                mergedTransfer.exportPackage(disk, mib2h, gauge);
                return;
            }
            // Replace: the foreign files are removed, then the tab's own database is exported.
            if (vendor)
                removeForeignPackageFiles(transfer.templateDir(), disk);
            transfer.exportPackage(disk, mib2h, gauge);
        });
        return;
    }
    // copyForRns510's result is not used; after guarded returns, the tab reloads the database in
    // every case.
    guarded(*m_prompter, [&] {
        BusyCursor busy;
        transfer.copyForRns510(disk);
    });
    // Opened again and shown afresh, whatever the copy did.
    m_tab.ButtonDB3LoadClick();
}

} // namespace ardelon
