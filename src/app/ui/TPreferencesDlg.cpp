/*
 * The preferences dialog builds four tab pages, ties their controls to the "Preferences" settings
 * section through a FormStorage, and records which edits take effect only after a restart. The
 * constructor builds the widgets first, because the stored properties and the custom read and
 * write lambdas find them by objectName or hold pointers to them. It then restores the values,
 * corrects them in afterRestore and clears the edit record. apply() saves and marks a pending
 * restart. done() saves on OK or discards on any other close, then shows the closing message. The
 * "Restart now" button shows only when a restarter is set and a proxy or language edit was made or
 * applied.
 */
#include "app/ui/TPreferencesDlg.h"

#include "settings/SettingsKeys.h"
#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/TextCodec.h"
#include "common/ui/FormStorage.h"
#include "common/ui/Named.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/RadioGroup.h"
#include "common/ui/UiText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace ardelon {

namespace {

// Digits only, 0 to 65535 (empty stands for 0).
class PortValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Nothing is Intermediate: any keystroke that portValue rejects is refused by the line edit.
    // Going by the rule above, a 5 typed after "6553" gives 65535 and is kept, but a 6 gives 65536
    // and is refused.
    State validate(QString& input, int&) const override {
        return portValue(ss(input)) ? Acceptable : Invalid;
    }
};

// The object name is what FormStorage and afterRestore use to find the box, so it must match their
// lists.
QComboBox* encodingList(const char* name) {
    auto* box = named(new QComboBox, name);
    for (const char* e : kEncodingNames)
        box->addItem(QString::fromLatin1(e));
    // No selection until the stored value (or the default after restoring) is put in.
    box->setCurrentIndex(-1);
    return box;
}

// An italic, word-wrapped remark label, such as the "* N/A" note under the languages.
QLabel* note(const char* text, const char* name) {
    auto* l = named(new QLabel(trq(text)), name);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    return l;
}

// The name is stored as item data and is the value that is saved; only the description is
// translated for display.
struct CodePage {
    const char* name;
    const char* description;
};
// Only entries that TextCodec::isKnownCodePage accepts reach the list (see buildPages).
constexpr CodePage kCodePages[] = {
    {"windows-1250", "Central European"},
    {"windows-1251", "Cyrillic"},
    {"windows-1252", "Western European"},
    {"windows-1253", "Greek"},
    {"windows-1254", "Turkish"},
    {"windows-1255", "Hebrew"},
    {"windows-1256", "Arabic"},
    {"windows-1257", "Baltic"},
    {"windows-1258", "Vietnamese"},
    {"ISO-8859-1", "Western European"},
    {"ISO-8859-2", "Central European"},
    {"ISO-8859-15", "Western European"},
    {"KOI8-R", "Cyrillic"},
    {"CP437", "DOS"},
    {"CP850", "DOS"},
    {"CP852", "DOS"},
    {"CP866", "DOS"},
};

} // namespace

// The order of steps matters: the pages come first, then the storage bindings, restore,
// afterRestore and the proxy state, and last the clearing of the edit record.
TPreferencesDlg::TPreferencesDlg(Settings& settings, Prompter& prompter, bool showMainPage, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_prompter(prompter) {
    setObjectName(QStringLiteral("PreferencesDlg"));
    setWindowTitle(trq("Preferences"));
    buildPages(showMainPage);

    m_storage = new FormStorage(this, m_settings, QStringLiteral("Preferences"),
                                FormStorage::StateAndPosition, &m_prompter);
    // Each entry is objectName.Property. The names must match those given in buildPages, or the
    // property has no control to bind to.
    m_storage->add({"pStartID.Value", "pEncIDXURL.ItemIndex", "cbProxySystem.Checked", "editProxyServer.Text",
                    "RadioGroupLang.ItemIndex", "pEncASC.ItemIndex", "pEncGPX.ItemIndex", "pEncKML.ItemIndex",
                    "cbEnable39.Checked", "cbCatStore.Checked", "JvSpinEditDuplRange.Value",
                    "cbDuplBatch.Checked", "cbReopenLast.Checked"});
    // The addresses and the converter keep their own keys ("Preferences\\CatalogueBaseUrl").
    for (const char* name : {"CatalogueBaseUrl", "VersionCheckUrl", "DownloadPageUrl"}) {
        // The edits are created in buildPages as "edit" plus this name, so the two lists must stay
        // in step. The text is trimmed before it is saved.
        auto* edit = findChild<QLineEdit*>(QStringLiteral("edit") + QString::fromLatin1(name));
        m_storage->addCustom(
            QString::fromLatin1(name), FormStorage::Kind::Text, [edit] { return QVariant(edit->text().trimmed()); },
            [edit](const QVariant& v) { edit->setText(v.toString()); });
    }
    // The Main page is hidden, not left out, when showMainPage is false, so this lookup still
    // finds the converter path.
    auto* converter = findChild<PathEdit*>(QStringLiteral("editAsc2IdxUrlPath"));
    m_storage->addCustom(
        "Asc2IdxUrlPath", FormStorage::Kind::Text, [converter] { return QVariant(converter->text().trimmed()); },
        [converter](const QVariant& v) { converter->setText(v.toString()); });
    // The port is stored as a number. Empty or unparsable text saves 0, and restoring turns the
    // number back into text through portText.
    m_storage->addCustom(
        "editProxyPort.Value", FormStorage::Kind::Integer,
        [this] { return QVariant(portValue(ss(m_proxyPort->text())).value_or(0)); },
        [this](const QVariant& v) { m_proxyPort->setText(qs(portText(v.toLongLong()))); });
    // Our own key, without the Component_Property form: "Preferences\AnsiCodePage".
    m_storage->addCustom(
        "AnsiCodePage", FormStorage::Kind::Text, [this] { return m_ansi->currentData(); },
        [this](const QVariant& v) {
            // An empty stored value leaves the default code page that buildPages selected.
            QString cp = v.toString().trimmed();
            if (cp.isEmpty())
                return;
            // MatchFixedString compares without case, so a stored "WINDOWS-1250" still selects the
            // windows-1250 entry.
            int i = m_ansi->findData(cp, Qt::UserRole, Qt::MatchFixedString);
            if (i < 0) {
                // A code page typed into the file by hand is kept and offered as it is,
                // when iconv knows it; an unknown name is replaced by the shown choice.
                if (!TextCodec::isKnownCodePage(ss(cp)))
                    return;
                // The name is used as both the text and the data, so saving writes the same name
                // back unchanged.
                m_ansi->addItem(cp, cp);
                i = m_ansi->count() - 1;
            }
            m_ansi->setCurrentIndex(i);
        });
    // A combo box with no restored value is left at -1; afterRestore fills in the defaults
    // afterwards.
    m_storage->restore();
    afterRestore();
    // Restoring the checkbox emits no clicked signal, so the enabled state of the server and port
    // fields has to be set here.
    applyProxyOption();
    // Starting with an empty record means only the user's own edits count toward the restart
    // prompt.
    m_changed.clear();
}

TPreferencesDlg::~TPreferencesDlg() = default;

void TPreferencesDlg::buildPages(bool showMainPage) {
    auto* layout = new QVBoxLayout(this);
    m_pages = named(new QTabWidget, "PageControl1");

    // Main: the map disc.
    auto* main = named(new QWidget, "TabSheetMain");
    auto* mainForm = new QFormLayout(main);
    auto* startId = named(new QDoubleSpinBox, "pStartID");
    startId->setDecimals(0);
    // Decimals are 0, so the spin box holds whole IDs up to the 32-bit signed maximum. The value
    // 9000 shows only until the stored value is restored.
    startId->setRange(0, 2147483647);
    startId->setValue(9000);
    mainForm->addRow(trq("Start from ID:"), startId);
    mainForm->addRow(trq("Output IDX/URL:"), encodingList("pEncIDXURL"));
    auto* converter = named(new PathEdit(PathEdit::Mode::OpenFile), "editAsc2IdxUrlPath");
    converter->setDialogTitle(trq("IDX/URL converter"));
    converter->setPlaceholderText(trq("asc2idxurl beside the program"));
    converter->setFileKind(QStringLiteral("program"));
    converter->setMinimumWidth(280);
    mainForm->addRow(trq("IDX/URL converter:"), converter);
    // The Main page is always added, so its widgets exist for FormStorage and findChild even when
    // the tab is hidden.
    m_pages->addTab(main, trq("Main"));

    // Program: proxy and language, both read at start-up.
    auto* program = named(new QWidget, "TabSheetProgram");
    auto* programLayout = new QVBoxLayout(program);
    auto* proxy = named(new QGroupBox(trq("Proxy settings for internet connection")), "GroupBoxProxy");
    auto* proxyLayout = new QVBoxLayout(proxy);
    m_proxySystem = named(new QCheckBox(trq("Use system settings")), "cbProxySystem");
    m_proxySystem->setChecked(true);
    proxyLayout->addWidget(m_proxySystem);
    auto* serverRow = new QHBoxLayout;
    m_proxyServer = named(new QLineEdit, "editProxyServer");
    m_proxyServer->setToolTip(trq("Leave empty to disable"));
    m_proxyServer->setPlaceholderText(trq("Leave empty to disable"));
    m_proxyPort = named(new QLineEdit, "editProxyPort");
    m_proxyPort->setValidator(new PortValidator(m_proxyPort));
    // Five characters are enough for 65535. The fixed width fits six zeros plus a margin.
    m_proxyPort->setMaxLength(5);
    m_proxyPort->setFixedWidth(m_proxyPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    auto* serverLabel = new QLabel(trq("Server:port"));
    serverLabel->setBuddy(m_proxyServer);
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(m_proxyServer, 1);
    serverRow->addWidget(new QLabel(QStringLiteral(":")));
    serverRow->addWidget(m_proxyPort);
    proxyLayout->addLayout(serverRow);
    programLayout->addWidget(proxy);
    // Language names are shown in their own language, so they are not translated.
    auto* lang =
        named(new RadioGroup(trq("Language"),
                             {QStringLiteral("English"), QStringLiteral("Deutsch"), QStringLiteral("Español"),
                              QStringLiteral("Italiano"), QStringLiteral("Français"),
                              QStringLiteral("Português"), QStringLiteral("*Polski"), QStringLiteral("Čeština"),
                              QStringLiteral("Русский"), QStringLiteral("Nederlands"), QStringLiteral("*中文")},
                             4),
              "RadioGroupLang");
    // English is selected until restore puts in the stored index.
    lang->setItemIndex(0);
    programLayout->addWidget(lang);
    programLayout->addWidget(note("* N/A", "LabelNA"));
    auto* addresses = named(new QGroupBox(trq("Internet addresses")), "GroupBoxAddresses");
    auto* addressForm = new QFormLayout(addresses);
    struct Address {
        const char* caption;
        const char* name;
    };
    // These object names have to match the keys the constructor builds as "edit" plus a name.
    for (Address a : {Address{"POI catalogue:", "editCatalogueBaseUrl"},
                      Address{"Version check:", "editVersionCheckUrl"},
                      Address{"Download page:", "editDownloadPageUrl"}}) {
        auto* edit = named(new QLineEdit, a.name);
        edit->setPlaceholderText(trq("not configured"));
        edit->setMinimumWidth(280);
        addressForm->addRow(trq(a.caption), edit);
    }
    programLayout->addWidget(addresses);
    auto* reopen = named(new QCheckBox(trq("Open the last database and map disc again at start")), "cbReopenLast");
    reopen->setChecked(true);
    programLayout->addWidget(reopen);
    programLayout->addStretch();
    m_pages->addTab(program, trq("Program"));

    // POI data encoding: how files without a byte-order mark are read.
    auto* enc = named(new QWidget, "TabSheetEncoding");
    auto* encLayout = new QVBoxLayout(enc);
    auto* input = named(new QGroupBox(trq("Input files")), "GroupBoxInput");
    auto* inputForm = new QFormLayout(input);
    inputForm->addRow(trq("ASC (Navigon):"), encodingList("pEncASC"));
    inputForm->addRow(trq("GPX (Garmin):"), encodingList("pEncGPX"));
    inputForm->addRow(trq("KML (Google|iGo):"), encodingList("pEncKML"));
    encLayout->addWidget(input);
    auto* ansiForm = new QFormLayout;
    m_ansi = named(new QComboBox, "AnsiCodePage");
    for (const CodePage& c : kCodePages)
        if (TextCodec::isKnownCodePage(c.name))
            m_ansi->addItem(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(c.name), trq(c.description)),
                        QString::fromLatin1(c.name));
    // The default comes from the settings table. If iconv does not know that code page, findData
    // returns -1 and nothing is selected.
    const std::string_view fallback = settingDefault(keys::AnsiCodePage).text;
    m_ansi->setCurrentIndex(
        m_ansi->findData(QString::fromLatin1(fallback.data(), static_cast<qsizetype>(fallback.size()))));
    ansiForm->addRow(trq("Code page of \"Default\":"), m_ansi);
    encLayout->addLayout(ansiForm);
    encLayout->addStretch();
    m_pages->addTab(enc, trq("POI data encoding"));

    // Options.
    auto* options = named(new QWidget, "TabSheetOptions");
    auto* optLayout = new QVBoxLayout(options);
    auto* enable39 =
        named(new QCheckBox(trq("Enable 39x39 icons (only for Discover units!!!!)")), "cbEnable39");
    enable39->setChecked(true);
    optLayout->addWidget(enable39);
    optLayout->addWidget(note("*advanced option for tweaking (unconfirmed functionality)", "LabelAdvanced"));
    optLayout->addWidget(
        named(new QCheckBox(trq("MIB2TSD: store cat. props into exported DB (alertDistance, scaleLevel)")),
              "cbCatStore"));
    auto* rangeRow = new QHBoxLayout;
    auto* range = named(new QDoubleSpinBox, "JvSpinEditDuplRange");
    range->setDecimals(2);
    range->setRange(0, 100000);
    range->setSingleStep(1);
    range->setValue(1);
    auto* rangeLabel = new QLabel(trq("Radius in meters to find duplicates (square area):"));
    rangeLabel->setBuddy(range);
    rangeRow->addWidget(rangeLabel);
    rangeRow->addWidget(range);
    rangeRow->addStretch();
    optLayout->addLayout(rangeRow);
    optLayout->addWidget(
        named(new QCheckBox(trq("Check for duplicates during batch POI rebuild")), "cbDuplBatch"));
    optLayout->addStretch();
    m_pages->addTab(options, trq("Options"));

    // The tab is hidden rather than removed, so the Main page's controls are still stored and
    // restored.
    if (!showMainPage)
        m_pages->setTabVisible(m_pages->indexOf(main), false);
    // The dialog opens on the Options page whatever pages are visible.
    m_pages->setCurrentWidget(options);
    layout->addWidget(m_pages);

    auto* buttons = new QDialogButtonBox;
    // Beside the box, not in it: the box shows every button it lays out.
    m_restart = named(new QPushButton(trq("Restart now")), "RestartBtn");
    m_restart->setAutoDefault(false);
    m_restart->setToolTip(trq("Stores the preferences and starts the program again"));
    // The button stays hidden until updateRestartButton finds both a restarter and a
    // restart-relevant edit.
    m_restart->setVisible(false);
    auto* ok = named(buttons->addButton(trq("OK"), QDialogButtonBox::AcceptRole), "OKBtn");
    ok->setDefault(true);
    named(buttons->addButton(trq("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    auto* applyButton = named(buttons->addButton(trq("Apply"), QDialogButtonBox::ApplyRole), "ApplyBtn");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, &TPreferencesDlg::apply);
    // apply() has already saved, so QDialog::done is called directly. This skips the override,
    // which would save a second time and show the closing message. The restarter runs only after
    // the dialog has closed.
    connect(m_restart, &QPushButton::clicked, this, [this] {
        apply();
        m_changed.clear(); // no "Please restart" box: the restart follows
        QDialog::done(QDialog::Accepted);
        if (m_restarter)
            m_restarter();
    });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_restart);
    buttonRow->addWidget(buttons, 1);
    layout->addLayout(buttonRow);
    // A fixed size that still fits translated texts.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked and textEdited fire only on user actions, not on setChecked or setText, so restoring
    // never records an edit.
    connect(m_proxySystem, &QCheckBox::clicked, this, [this] {
        applyProxyOption();
        m_changed.note(PreferencesEdit::ProxySystemClicked);
        updateRestartButton();
    });
    connect(m_proxyServer, &QLineEdit::textEdited, this, [this] {
        m_changed.note(PreferencesEdit::ProxyServerEdited);
        updateRestartButton();
    });
    connect(m_proxyPort, &QLineEdit::textEdited, this, [this] {
        m_changed.note(PreferencesEdit::ProxyPortEdited);
        updateRestartButton();
    });
    connect(lang, &RadioGroup::itemClicked, this, [this] {
        m_changed.note(PreferencesEdit::LanguageClicked);
        updateRestartButton();
    });
}

// Each encoding list gets the index chosen by encodingIndexAfterRestore from its current index and
// the default index of its settings key. The start ID is passed through startIdAfterRestore.
void TPreferencesDlg::afterRestore() {
    struct List {
        const char* name;
        const char* key;
    };
    for (List l : {List{"pEncIDXURL", keys::EncIdxUrl}, List{"pEncASC", keys::EncAsc},
                   List{"pEncKML", keys::EncKml}, List{"pEncGPX", keys::EncGpx}}) {
        auto* box = findChild<QComboBox*>(QString::fromLatin1(l.name));
        box->setCurrentIndex(encodingIndexAfterRestore(box->currentIndex(), defaultEncodingIndex(l.key)));
    }
    auto* startId = findChild<QDoubleSpinBox*>(QStringLiteral("pStartID"));
    startId->setValue(startIdAfterRestore(startId->value()));
}

void TPreferencesDlg::applyProxyOption() {
    // A single flag from manualProxyEditable enables or disables the server and port fields
    // together.
    bool editable = manualProxyEditable(m_proxySystem->isChecked());
    m_proxyServer->setEnabled(editable);
    m_proxyPort->setEnabled(editable);
}

// The button is recomputed at once, because its visibility depends on whether a restarter exists.
void TPreferencesDlg::setRestarter(std::function<void()> restart) {
    m_restarter = std::move(restart);
    updateRestartButton();
}

void TPreferencesDlg::updateRestartButton() {
    // Either an unapplied restart-relevant edit or one that Apply has already saved keeps the
    // button visible.
    m_restart->setVisible(m_restarter && (m_changed.isSet() || m_restartPending));
}

// The edit record is not cleared here, so later edits are still counted. m_restartPending stays
// true for the rest of the dialog's life.
void TPreferencesDlg::apply() {
    m_storage->save();
    if (m_changed.isSet())
        m_restartPending = true;
    emit applied();
}

// Every way of closing passes through here, including OK, Cancel, Escape, the close box and the
// restart button's direct call to QDialog::done.
void TPreferencesDlg::done(int result) {
    // OK keeps the values; Cancel, Escape and the close box keep only what was applied.
    const bool accepted = result == QDialog::Accepted;
    if (accepted) {
        m_storage->save(); // also what changed after an Apply
        emit applied();
    } else {
        // Only the values saved by an earlier Apply survive a Cancel.
        m_storage->discardChanges();
    }
    // The dialog is closed first, so the information box appears after it is gone.
    QDialog::done(result);
    // A restart-relevant change saved by an earlier Apply is marked in the record again, so that
    // closing with OK still reports that a restart is needed.
    if (m_restartPending && accepted)
        m_changed.note(PreferencesEdit::LanguageClicked); // applied earlier, still waiting
    // closingMessage gives a message only for some combinations of recorded edits and the close
    // result; otherwise no box is shown.
    if (auto message = m_changed.closingMessage(accepted))
        m_prompter.information(*message);
}

} // namespace ardelon
