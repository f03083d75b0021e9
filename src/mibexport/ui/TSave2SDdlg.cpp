/*
 * Lets the person choose a drive and a unit family for the transfer. The drive list is filled from
 * a replaceable volume source (by default, mounted volumes that are valid, ready, writable and
 * removable), followed by a "Choose a folder..." entry that opens a replaceable folder picker;
 * picked folders are inserted just before that entry. Each item's data is its root path. getDisk
 * turns the current item into a drive root, and updatePath shows the RNS 510 target derived from
 * it and enables OK only while a drive is chosen. The volume source and the picker are
 * process-wide statics, so tests can swap them before a dialog is built.
 */
#include "mibexport/ui/TSave2SDdlg.h"

#include "common/Settings.h"
#include "common/ui/DialogButtons.h"
#include "common/ui/FormStorage.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "mibexport/RemovableDrives.h"
#include "mibexport/SdTransfer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QVBoxLayout>

namespace ardelon {

namespace {

// Item data of the "Choose a folder..." entry: never a path.
const QString kChooseEntry = QStringLiteral("\x01choose");

// A volume is listed only if it is valid, ready, writable and backed by a removable block device.
std::vector<TSave2SDdlg::Volume> systemVolumes() {
    std::vector<TSave2SDdlg::Volume> out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || v.isReadOnly())
            continue;
        if (!isRemovableBlockDevice(v.device().toStdString()))
            continue;
        const QString root = v.rootPath();
        QString caption = root;
        // The display name is shown only when it differs from the root. The caption is the root,
        // two blanks, then in parentheses the name and a comma if there is one, followed by the
        // locale-formatted total size.
        const QString name = v.displayName() != root ? v.displayName() : QString();
        const QString size = QLocale().formattedDataSize(v.bytesTotal());
        caption += QStringLiteral("  (") + (name.isEmpty() ? QString() : name + QStringLiteral(", ")) + size +
                   QStringLiteral(")");
        out.emplace_back(root, caption);
    }
    return out;
}

QString pickFolder(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, trq("Select SD card / Flash disk:"));
}

// A function-local static, created on first use and shared by every dialog in the process.
TSave2SDdlg::VolumeSource& volumeSource() {
    static TSave2SDdlg::VolumeSource source = &systemVolumes;
    return source;
}

TSave2SDdlg::FolderChooser& folderChooser() {
    static TSave2SDdlg::FolderChooser chooser = &pickFolder;
    return chooser;
}

QLabel* label(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QRadioButton* radio(const char* name, const QString& text) {
    auto* r = new QRadioButton(text);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

} // namespace

// Passing an empty function restores the default; the folder chooser setter works the same way.
void TSave2SDdlg::setVolumeSource(VolumeSource source) { volumeSource() = source ? std::move(source) : &systemVolumes; }

void TSave2SDdlg::setFolderChooser(FolderChooser chooser) {
    folderChooser() = chooser ? std::move(chooser) : &pickFolder;
}

TSave2SDdlg::TSave2SDdlg(Settings& settings, Prompter& prompter, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Save2SDdlg"));
    setWindowTitle(trq("Transfer to SD card"));

    m_drives = new QComboBox;
    m_drives->setObjectName(QStringLiteral("JvDriveCombo"));
    m_drives->setMinimumWidth(320);
    // Each volume's caption is what is shown, and its root is stored as the item's data, which
    // getDisk reads.
    for (const auto& [root, caption] : volumeSource()())
        m_drives->addItem(caption, root);
    m_drives->addItem(trq("Choose a folder..."), kChooseEntry);
    // The placeholder appears only while the current index is -1.
    m_drives->setPlaceholderText(trq("No SD card or USB stick is mounted"));

    m_rns510 = radio("RadioButton1", trq(" RNS510 navi"));
    // RNS 510 starts checked, and the radios share a parent, so they are mutually exclusive.
    m_rns510->setChecked(true);
    m_path = label("JvStaticTextPath", QString());
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setWordWrap(true);
    // The caption is a translation key with "&&" for one ampersand.
    QString mibCaption = trq("MIB 1 && 2 navigation units");
    // label() sets plain text, so without this replacement the doubled ampersand would show as
    // two.
    mibCaption.replace(QStringLiteral("&&"), QStringLiteral("&"));
    m_media = radio("RadioButtonDiscovery", trq(" VW Discover Media, Škoda Amundsen, Seat Nav System"));
    m_pro = radio("RadioButtonDiscoverPro", trq(" VW Discover Pro, Škoda Columbus, Seat Nav System+, (incl. MIB1)"));
    QLabel* note = label("StaticTextNote",
                         trq("*Hint: When navigation unit won't recognize imported data, try following:\n 1) Format "
                             "card as FAT32 with 32kB cluster size\n 2) For MIB unit try both options"));
    note->setWordWrap(true);

    auto* buttons = okCancelButtons(this);
    m_ok = buttons->findChild<QPushButton*>(QStringLiteral("OKBtn"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label("Label1", trq("Select SD card / Flash disk:")));
    layout->addWidget(m_drives);
    layout->addSpacing(6);
    layout->addWidget(m_rns510);
    auto* pathRow = new QHBoxLayout;
    pathRow->addSpacing(22);
    pathRow->addWidget(m_path, 1);
    layout->addLayout(pathRow);
    layout->addSpacing(6);
    QLabel* mib = label("Label2", mibCaption);
    QFont bold = mib->font();
    bold.setBold(true);
    mib->setFont(bold);
    layout->addWidget(mib);
    layout->addWidget(m_media);
    layout->addWidget(m_pro);
    layout->addWidget(label("JvStaticText1", trq("*Note: All categories are exported into root level ")));
    layout->addSpacing(6);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // activated fires only on the person's own choice, so the picker never opens on programmatic
    // index changes. currentIndexChanged keeps the path label in step with every change, including
    // setCurrentIndex calls.
    connect(m_drives, &QComboBox::activated, this, &TSave2SDdlg::JvDriveComboChange);
    connect(m_drives, &QComboBox::currentIndexChanged, this, [this] { updatePath(); });
    auto* storage = new FormStorage(this, settings, QStringLiteral("Save2SDdlg"), FormStorage::Position, &prompter);
    // The two MIB radios' Checked properties are registered with the FormStorage kept under
    // "Save2SDdlg".
    storage->add({"RadioButtonDiscovery.Checked", "RadioButtonDiscoverPro.Checked"});

    // Without a removable volume the list starts on "Choose a folder...", which opens the
    // picker only when the person picks it.
    m_lastDrive = m_drives->count() > 1 ? 0 : -1;
    // m_lastDrive is the index to return to when the picker is cancelled; -1 there means no item
    // at all.
    if (m_lastDrive < 0)
        m_drives->setCurrentIndex(-1);
    updatePath();
}

void TSave2SDdlg::JvDriveComboChange(int index) {
    // Any real drive becomes the item to return to later.
    if (m_drives->itemData(index).toString() != kChooseEntry) {
        m_lastDrive = index;
        updatePath();
        return;
    }
    const QString folder = folderChooser()(this);
    // A cancelled picker returns an empty string, and the list goes back to the previous item (or
    // to no item), so the choose entry is never left selected.
    if (folder.isEmpty()) {
        m_drives->setCurrentIndex(m_lastDrive);
        updatePath();
        return;
    }
    chooseFolder(folder);
}

void TSave2SDdlg::chooseFolder(const QString& folder) {
    // cleanPath drops trailing slashes and "..", so "/media/sd/" and "/media/sd" match the same
    // item, because findData compares the stored strings exactly.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    int index = m_drives->findData(root);
    if (index < 0) {
        // count - 1 is the choose entry's index, so inserting there moves it to the end: [A,
        // Choose] becomes [A, new, Choose].
        index = m_drives->count() - 1; // before "Choose a folder..."
        // The caption uses native separators, while the stored data keeps '/'.
        m_drives->insertItem(index, QDir::toNativeSeparators(root), root);
    }
    m_lastDrive = index;
    m_drives->setCurrentIndex(index);
    updatePath();
}

void TSave2SDdlg::setFN(const QString& fileName) {
    m_fn = fileName;
    updatePath();
}

QString TSave2SDdlg::getDisk() const {
    // currentIndex is -1 while nothing is selected.
    const int index = m_drives->currentIndex();
    if (index < 0)
        return {};
    const QString root = m_drives->itemData(index).toString();
    // The choose entry's data is not a drive, so it yields no disk.
    if (root.isEmpty() || root == kChooseEntry)
        return {};
    // diskRoot adds the single trailing '/': "/media/sd" becomes "/media/sd/".
    return qs(diskRoot(ss(root)));
}

QString TSave2SDdlg::getPath() const {
    const QString disk = getDisk();
    return disk.isEmpty() ? QString() : qs(rns510Folder(ss(disk)));
}

// Returns the shown label, which is empty while no drive is chosen.
QString TSave2SDdlg::getFullPath() const { return m_path->text(); }

// Unchecked MIB radios mean the RNS 510 copy.
bool TSave2SDdlg::isDiscovery() const { return m_media->isChecked() || m_pro->isChecked(); }

bool TSave2SDdlg::isDiscoveryMib2High() const { return m_pro->isChecked(); }

void TSave2SDdlg::updatePath() {
    const QString disk = getDisk();
    // With disk "/media/sd/" and m_fn "my.db3", the label shows rns510Folder(disk) followed by
    // "/PersonalPOI_my.db3".
    m_path->setText(disk.isEmpty() ? QString() : qs(rns510FullPath(ss(disk), ss(m_fn))));
    // OK stays disabled until a real drive is chosen, so an accepted dialog normally carries a
    // disk.
    m_ok->setEnabled(!disk.isEmpty());
}

} // namespace ardelon
