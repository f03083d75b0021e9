/*
 * Shows the database's icons as thumbnails with their names and use counts, and offers adding one
 * PNG, importing a folder tree and dropping unused icons. Each button handler passes the work to
 * Db3Database inside guarded(), which reports failures through the database's prompter, then
 * rebuilds the list from the database with refreshIconList. m_blobIds runs parallel to the list
 * rows, so imageBlobIdAt can map a row back to its image blob id. Both are cleared and refilled
 * together, and m_changed records that the file may differ from before.
 */
#include "db3/ui/Tdb3IconMaintainDlg.h"

#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "db3/ui/Db3Pictures.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ardelon {

// Qt::Tool makes this a tool window. The list is filled at the end of the constructor, so it is
// already populated when the dialog is first shown.
Tdb3IconMaintainDlg::Tdb3IconMaintainDlg(Db3Database& db, QWidget* parent)
    : QDialog(parent, Qt::Tool), m_db(db), m_list(new QListWidget) {
    setObjectName(QStringLiteral("db3IconMaintainDlg"));
    setWindowTitle(trq("Icons"));
    setSizeGripEnabled(true);

    m_list->setObjectName(QStringLiteral("JvImageListBoxIcons"));
    m_list->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* legend = new QLabel(trq("* icon name [#used in categories]"));
    legend->setObjectName(QStringLiteral("Label1"));

    auto* add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), trq("Add new icon"));
    add->setObjectName(QStringLiteral("OKBtn"));
    // "Add new icon" takes Enter. Close has autoDefault switched off so that focusing it does not
    // take Enter away.
    add->setDefault(true);
    auto* folder = new QPushButton(QIcon::fromTheme(QStringLiteral("folder-open")), trq("Folder import"));
    folder->setObjectName(QStringLiteral("Button1"));
    auto* drop = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-delete")), trq("Drop unused icons"));
    drop->setObjectName(QStringLiteral("Button2"));
    auto* close = new QPushButton(trq("Close"));
    close->setObjectName(QStringLiteral("CancelBtn"));
    close->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(m_list, 1);
    left->addWidget(legend);
    auto* right = new QVBoxLayout;
    right->addWidget(add);
    right->addWidget(folder);
    right->addSpacing(12);
    right->addWidget(drop);
    right->addStretch();
    right->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    resize(420, 480);

    connect(add, &QPushButton::clicked, this, &Tdb3IconMaintainDlg::OKBtnClick);
    connect(folder, &QPushButton::clicked, this, &Tdb3IconMaintainDlg::Button1Click);
    connect(drop, &QPushButton::clicked, this, &Tdb3IconMaintainDlg::Button2Click);
    // Close only rejects. Whatever changed while the dialog was open is reported through
    // changed(), not through the dialog result.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    refreshIconList();
}

void Tdb3IconMaintainDlg::refreshIconList() {
    // The selected row is restored after the rebuild only while it is still in range. After "Drop
    // unused icons" the list may be shorter, and then nothing is selected.
    const int keep = m_list->currentRow();
    m_list->clear();
    m_blobIds.clear();
    std::vector<IconEntry> icons;
    // If the database call fails, the list and m_blobIds have both just been cleared, so they stay
    // empty and in step.
    if (!guarded(m_db.prompter(), [&] { icons = m_db.refreshIconList(); }))
        return;
    for (const IconEntry& e : icons) {
        // An entry without an image still gets a row with an empty icon, so row n always matches
        // m_blobIds[n]. The label reads, for example, "Parking [3]" for an icon used in three
        // categories.
        const RgbaImage* pic = m_db.iconImageForBlob(e.imageBlobId);
        auto* item = new QListWidgetItem(pic ? toQIcon(*pic) : QIcon(),
                                         qs(e.iconName) + QStringLiteral(" [") + QString::number(e.used) +
                                             QStringLiteral("]"));
        item->setSizeHint(QSize(0, kThumbnailHeight));
        m_list->addItem(item);
        m_blobIds.push_back(e.imageBlobId);
    }
    if (keep >= 0 && keep < m_list->count())
        m_list->setCurrentRow(keep);
}

int Tdb3IconMaintainDlg::imageBlobIdAt(int row) const {
    // Any row outside the list, including -1 from currentRow() when nothing is selected, gives 0.
    return row >= 0 && row < static_cast<int>(m_blobIds.size()) ? m_blobIds[static_cast<size_t>(row)] : 0;
}

void Tdb3IconMaintainDlg::addIconFile(const QString& path) {
    std::optional<int> added;
    // added stays empty when the call fails or yields no id. In that case nothing is marked
    // changed and the list is not rebuilt.
    guarded(m_db.prompter(), [&] { added = m_db.addIconFile(ss(path)); });
    if (!added)
        return;
    m_changed = true;
    refreshIconList();
    // The new icon is the one the person will look for.
    for (int row = 0; row < m_list->count(); ++row)
        if (imageBlobIdAt(row) == *added)
            m_list->setCurrentRow(row);
}

// An empty folder path, for example from a cancelled chooser, does nothing.
void Tdb3IconMaintainDlg::importFolder(const QString& folder) {
    if (folder.isEmpty())
        return;
    {
        // The braces end the progress window's life before the list is rebuilt.
        QtProgressWindow progress(this, trq("Folder import"));
        guarded(m_db.prompter(), [&] { m_db.importIconFolder(ss(folder), &progress); });
    }
    // Icons added before a broken file stop the import stay, so the list is refreshed
    // whatever happened.
    m_changed = true;
    refreshIconList();
}

void Tdb3IconMaintainDlg::OKBtnClick() {
    QFileDialog dialog(this, trq("Select icon file"));
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(trq("Portable Network Graphics (*.png)"));
    // Returns on cancel or when no file was chosen. Only the first selected file is used.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    addIconFile(dialog.selectedFiles().constFirst());
}

void Tdb3IconMaintainDlg::Button1Click() {
    QFileDialog dialog(this, trq("Select folder contains PNG{34x39} files (include subdirs)"));
    dialog.setObjectName(QStringLiteral("JvBrowseForFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    importFolder(dialog.selectedFiles().constFirst());
}

void Tdb3IconMaintainDlg::Button2Click() {
    // done stays false when the call fails. The list is rebuilt either way.
    bool done = false;
    guarded(m_db.prompter(), [&] { done = m_db.dropUnusedIcons(); });
    if (done)
        m_changed = true;
    refreshIconList();
}

} // namespace ardelon
