#include "mibexport/ui/Save2SdController.h"

#include "common/ui/QtPrompter.h"
#include "common/ui/RequiredChild.h"
#include "db3/Db3Database.h"
#include "common/ui/BusyCursor.h"
#include "db3/ui/Db3TabController.h"
#include "mibexport/SdTransfer.h"
#include "mibexport/ui/TSave2SDdlg.h"

#include <QAction>
#include <QFileInfo>
#include <QProgressBar>
#include <QWidget>

namespace ardelon {

namespace {

template <class T> T* required(QWidget* window, const char* name) {
    return requiredChild<T>(window, name, "The SD-card transfer");
}

// The window is usable again however the work ends.
class DisabledWhile {
public:
    explicit DisabledWhile(QWidget* w) : m_w(w) { m_w->setEnabled(false); }
    ~DisabledWhile() { m_w->setEnabled(true); }
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* m_w;
};

} // namespace

Save2SdController::Save2SdController(QWidget* window, const AppContext& context, Db3TabController& tab)
    : QObject(window), m_window(window), m_context(context), m_tab(tab),
      m_prompter(std::make_unique<CursorAwarePrompter>(context.prompter)),
      m_action(required<QAction>(window, "ransfercustomdbtoSDcard1")),
      m_gauge(required<QProgressBar>(window, "GaugeProgress")) {
    connect(m_action, &QAction::triggered, this, &Save2SdController::ransfercustomdbtoSDcard1Click);
    m_action->setEnabled(tab.isOpen());
    connect(&tab, &Db3TabController::connectionChanged, m_action, &QAction::setEnabled);
}

Save2SdController::~Save2SdController() = default;

void Save2SdController::ransfercustomdbtoSDcard1Click() {
    Db3Database& db = m_tab.database();
    if (!db.isOpen())
        return;
    TSave2SDdlg dialog(m_context.settings, *m_prompter, m_window);
    dialog.setFN(QFileInfo(qs(db.fileName())).fileName());
    const bool ok = m_runDialog ? m_runDialog(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    const std::string disk = ss(dialog.getDisk());
    if (disk.empty())
        return;
    SdTransfer transfer(db, m_context.paths, m_context.settings, *m_prompter);
    if (dialog.isDiscovery()) {
        const bool mib2h = dialog.isDiscoveryMib2High();
        DisabledWhile disabled(m_window);
        QtProgressBar gauge(m_gauge);
        guarded(*m_prompter, [&] {
            BusyCursor busy;
            transfer.exportPackage(disk, mib2h, gauge);
        });
        return;
    }
    guarded(*m_prompter, [&] {
        BusyCursor busy;
        transfer.copyForRns510(disk);
    });
    // Opened again and shown afresh, whatever the copy did.
    m_tab.ButtonDB3LoadClick();
}

} // namespace ardelon
