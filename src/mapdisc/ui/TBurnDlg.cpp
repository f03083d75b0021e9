/*
 * Builds the ISO image and, when asked, burns it, all from one dialog. The constructor lays out
 * the fields and restores four of them through FormStorage. It then turns the burn box off when no
 * drive was passed. OKBtnClick turns the fields and Setup into BurnOptions and runs
 * runImageAndBurn with a process runner whose idle callback keeps the window repainting. The log
 * and gauge events of that run go to the memo, the two bars and LabelBurn. While a run is in
 * progress m_busy is set, and closeEvent and reject both refuse to close the dialog.
 */
#include "mapdisc/ui/TBurnDlg.h"

#include "common/Prompter.h"
#include "common/Translator.h"
#include "common/ui/BusyCursor.h"
#include "common/ui/FormStorage.h"
#include "common/ui/Named.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/StatusLine.h"
#include "common/ui/UiText.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace ardelon::mapdisc {

namespace {
// The gauges read the values they are given on a 0..1000 scale, while the %p% format shows a whole
// percent: 500 shows as 50%.
QProgressBar* gauge(const char* name) {
    auto* g = named(new QProgressBar, name);
    g->setRange(0, 1000);
    g->setValue(0);
    g->setFormat(QStringLiteral("%p%"));
    return g;
}
} // namespace

TBurnDlg::TBurnDlg(Setup setup, Settings& settings, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_setup(std::move(setup)), m_prompter(prompter) {
    setObjectName(QStringLiteral("TBurnDlg"));
    setWindowTitle(trq("ISO create & Burn"));

    m_volume = named(new QSpinBox, "RxSpinEditVolumeID");
    m_volume->setRange(0, 99999999);
    m_volume->setValue(m_setup.ivol);
    m_volset = named(new QSpinBox, "RxSpinEditVolsetD");
    m_volset->setRange(0, 99999999);
    // Only a starting value: the restore below may replace it with the stored one.
    m_volset->setValue(6672);
    m_volset->setToolTip(trq("Original volume ID from DVD map"));
    m_defLang = named(new QComboBox, "ComboBoxDefLang");
    // Each item's data is the language number, and OKBtnClick sends that number, not the shown
    // name.
    for (const auto& [name, number] : m_setup.languages)
        m_defLang->addItem(qs(name), number);
    m_defLang->setCurrentIndex(m_setup.defaultLangIndex);
    m_burn = named(new QCheckBox(trq("Burn image")), "CheckBoxBurn");
    m_dvd = named(new QComboBox, "ComboBoxDVD");
    for (const auto& d : m_setup.drives)
        m_dvd->addItem(qs(d));
    m_gauge1 = gauge("Gauge1");
    m_gauge2 = gauge("Gauge2");
    m_labelBurn = named(new QLabel, "LabelBurn");
    m_memo = named(new QPlainTextEdit, "Memo1");
    m_memo->setReadOnly(true);
    m_memo->setMaximumBlockCount(5000);
    m_memo->setMinimumHeight(160);
    m_showLog = named(new QCheckBox(trq("Show log")), "CheckBox1");
    m_showLog->setChecked(true);
    connect(m_showLog, &QCheckBox::toggled, m_memo, &QWidget::setVisible);

    auto* volRow = new QHBoxLayout;
    volRow->addWidget(m_volume);
    volRow->addWidget(new QLabel(trq("- use different ID from  navi map")));
    volRow->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(trq("Volume ID:"), volRow);
    form->addRow(trq("Orig.vol ID:"), m_volset);
    form->addRow(trq("Default language:"), m_defLang);
    form->addRow(QString(), m_burn);
    form->addRow(trq("DVD-RW:"), m_dvd);
    form->addRow(trq("ISO creating progress:"), m_gauge1);
    form->addRow(trq("Burning progress:"), m_gauge2);
    form->addRow(QString(), m_labelBurn);

    auto* buttons = new QDialogButtonBox;
    m_start = named(buttons->addButton(trq("Start"), QDialogButtonBox::ActionRole), "OKBtn");
    m_start->setDefault(true);
    m_close = named(buttons->addButton(trq("Close"), QDialogButtonBox::RejectRole), "CancelBtn");
    connect(m_start, &QPushButton::clicked, this, &TBurnDlg::OKBtnClick);
    connect(m_close, &QPushButton::clicked, this, &TBurnDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_showLog);
    layout->addWidget(m_memo, 1);
    layout->addWidget(buttons);
    resize(560, 480);

    // Restoring runs after every widget exists, since the stored keys address the widgets by the
    // object names set through named().
    m_storage = new FormStorage(this, settings, QStringLiteral("TBurnDlg"), FormStorage::NoPlacement, &prompter);
    m_storage->add({QStringLiteral("CheckBoxBurn.Checked"), QStringLiteral("CheckBox1.Checked"),
                    QStringLiteral("ComboBoxDVD.ItemIndex"), QStringLiteral("RxSpinEditVolsetD.Value")});
    m_storage->restore();
    // When no drive is current after restoring, the first one is taken, so OKBtnClick has a device
    // whenever drives exist.
    if (m_dvd->currentIndex() < 0 && m_dvd->count() > 0)
        m_dvd->setCurrentIndex(0);
    // Without an optical drive the dialog only builds the image.
    if (m_setup.drives.empty()) {
        // This comes after restore, so a stored checked state cannot turn burning back on.
        m_burn->setChecked(false);
        m_burn->setEnabled(false);
    }
    // toggled fires only on a change, so the log's visibility is set once here from the restored
    // state.
    m_memo->setVisible(m_showLog->isChecked());
}

void TBurnDlg::log(const std::string& line) {
    m_memo->appendPlainText(qs(line));
}

void TBurnDlg::OKBtnClick() {
    // A disabled box counts as unchecked, whatever state it shows.
    const bool burn = m_burn->isEnabled() && m_burn->isChecked();
    const std::string device = ss(m_dvd->currentText());
    // Cancelling the reminder leaves the dialog and the last run's output untouched.
    if (burn && !m_prompter.okCancel(fmt(ardelon::tr("Make sure you have inserted empty DVD disk in dvd drive %s !"), device)))
        return;

    BurnOptions o;
    o.volume = m_volume->value();
    o.volset = m_volset->value();
    // The language number as text, or an empty string when the list has no current item.
    o.defaultLangId = m_defLang->currentIndex() >= 0 ? std::to_string(m_defLang->currentData().toInt()) : "";
    o.burn = burn;
    o.device = device;
    // For example, isoFolder /data/iso and volume 42 give /data/iso/CD_42.iso.
    o.isoPath = m_setup.isoFolder + "/" + fmt("CD_%d.iso", o.volume);
    o.excludeListPath = m_setup.excludeListPath;
    o.workingFolder = m_setup.workingFolder;
    o.mkisofs = m_setup.mkisofs;
    o.growisofs = m_setup.growisofs;

    // The previous run's log, gauges and label are cleared before the new run starts.
    m_memo->clear();
    m_gauge1->setValue(0);
    m_gauge2->setValue(0);
    m_labelBurn->clear();
    // Both buttons stay off and m_busy stays set for the whole run. Events are still processed
    // during the run, so reject and closeEvent check the flag.
    m_start->setEnabled(false);
    m_close->setEnabled(false);
    m_busy = true;
    BurnResult result;
    bool ran = false;
    {
        // The busy cursor lasts only for this block and is gone before the buttons come back.
        BusyCursor busy;
        TCJDosExecute runner;
        // Called while a process runs: it repaints and handles events other than input, so the log
        // and gauges move while clicks and keys wait.
        runner.OnWorking = [](TCJDosExecute&) { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        BurnEvents events;
        events.log = [this](const std::string& line) { log(line); };
        events.isoGauge = [this](int g) { m_gauge1->setValue(g); };
        events.burnGauge = [this](int g, const std::string& line) {
            m_gauge2->setValue(g);
            m_labelBurn->setText(qs(line));
        };
        // ran is what guarded returns; when it is false the dialog only re-enables its buttons and
        // reports nothing more.
        ran = guarded(m_prompter, [&] { result = runImageAndBurn(m_setup.disc, o, runner, events); });
    }
    m_busy = false;
    m_start->setEnabled(true);
    m_close->setEnabled(true);
    if (!ran)
        return;
    // A failed image is reported first; a burn failure is checked only when burning was asked for.
    if (!result.imageBuilt)
        m_prompter.error(imageFailureText(result));
    else if (burn && !result.burned)
        m_prompter.error(fmt(ardelon::tr("Burning failed (exit code %d)."), static_cast<int>(result.burnExit)));
    else {
        // A result, not a question: it goes into the log and the main window's status bar,
        // with a button that opens the folder of the image.
        const std::string done = burn ? fmt(ardelon::tr("Image written to %s and burned."), o.isoPath)
                                      : fmt(ardelon::tr("Image written to %s"), o.isoPath);
        log(done);
        showResultStatus(this, qs(done), qs(m_setup.isoFolder));
    }
}

void TBurnDlg::closeEvent(QCloseEvent* event) {
    // Ignored while a run is in progress, so the window stays open until OKBtnClick returns.
    if (m_busy)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TBurnDlg::reject() {
    // Esc and the Close button both end here; during a run they do nothing.
    if (!m_busy)
        QDialog::reject();
}

} // namespace ardelon::mapdisc
