/*
 * Implements a path box: a line edit with a browse button that takes a path typed and confirmed
 * with Enter, chosen in a file or folder dialog, or dropped as one local file or folder. All three
 * routes record the folder through FolderMemory::noteChoice and then call choose(), which converts
 * to native separators, sets the text when m_textFollowsChoice is on, and emits afterDialog.
 * Typing alone only refreshes the warning mark through showValidity. One FolderMemory pointer and
 * one dialog runner, both set statically, are shared by every box.
 */
#include "common/ui/PathEdit.h"

#include "common/ui/UiText.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QToolButton>

namespace ardelon {

namespace {
// Shared by every box; while null, startFolder always answers the home folder and noteChoice
// records nothing.
FolderMemory* g_folderMemory = nullptr;
// When set, browse calls it for every box instead of building a QFileDialog.
PathEdit::DialogRunner g_dialogRunner;
} // namespace

FolderMemory* FolderMemory::current() {
    return g_folderMemory;
}

void FolderMemory::setCurrent(FolderMemory* memory) {
    g_folderMemory = memory;
}

QString FolderMemory::startFolder(const QString& kind) {
    // An empty kind skips the memory, and a remembered folder that is no longer a directory falls
    // back to the home folder too.
    if (g_folderMemory && !kind.isEmpty()) {
        const QString folder = g_folderMemory->folder(kind);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void FolderMemory::noteChoice(const QString& kind, const QString& path, bool isFolder) {
    // Nothing is recorded without a memory, a kind or a path.
    if (!g_folderMemory || kind.isEmpty() || path.isEmpty())
        return;
    const QFileInfo info(path);
    // For a file the absolute folder containing it is remembered; for a folder, the folder itself,
    // both in native separators.
    g_folderMemory->remember(kind, QDir::toNativeSeparators(isFolder ? info.absoluteFilePath()
                                                                      : info.absolutePath()));
}

PathEdit::PathEdit(Mode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setClearButtonEnabled(false);
    // The filter sees Enter before the line edit and the surrounding dialog do.
    m_edit->installEventFilter(this);
    // The warning icon sits inside the line edit at its trailing end and stays hidden until
    // showValidity finds a path that fails pathExists.
    m_invalidMark = m_edit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
    m_invalidMark->setObjectName(QStringLiteral("invalidMark"));
    m_invalidMark->setVisible(false);
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setIcon(
        mode == Mode::Folder
            ? QIcon::fromTheme(QStringLiteral("folder-open"), style()->standardIcon(QStyle::SP_DirOpenIcon))
            : QIcon::fromTheme(QStringLiteral("document-open"),
                               style()->standardIcon(QStyle::SP_DialogOpenButton)));
    m_button->setToolTip(trq("Browse..."));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focusing the box puts the focus in the line edit.
    setFocusProxy(m_edit);
    setAcceptDrops(true);
    connect(m_button, &QToolButton::clicked, this, &PathEdit::browse);
    // Typing only marks the path; it is taken with Enter, the dialog or a drop.
    connect(m_edit, &QLineEdit::textEdited, this, &PathEdit::showValidity);
}

void PathEdit::setDialogRunner(DialogRunner runner) {
    g_dialogRunner = std::move(runner);
}

QString PathEdit::text() const {
    return m_edit->text();
}

// The line edit is written only when its text differs.
void PathEdit::setText(const QString& text) {
    if (text != m_edit->text())
        m_edit->setText(text);
    showValidity(text);
    // Compared against the text reported last, not the edit's text, because typing changes the
    // edit without emitting textChanged: after typing "x", setText("x") leaves the edit alone yet
    // still emits once.
    if (text != m_lastSignalled) {
        m_lastSignalled = text;
        emit textChanged(text);
    }
}

void PathEdit::setPlaceholderText(const QString& text) {
    m_edit->setPlaceholderText(text);
}

void PathEdit::setFilter(const QString& filter) {
    // The pipe form is recognised only when no ";;" occurs. Example: "DB (*.db3)|*.db3|All
    // (*.*)|*.*" gives the names "DB (*.db3)" and "All (*.*)"; a last field without its pattern
    // partner is dropped.
    if (filter.contains(QLatin1Char('|')) && !filter.contains(QLatin1String(";;"))) {
        // "Name (*.x)|*.x|Other (*.y)|*.y": every second field is the pattern again.
        QStringList parts = filter.split(QLatin1Char('|'));
        m_filters.clear();
        for (int i = 0; i + 1 < parts.size(); i += 2)
            m_filters << parts[i];
    } else {
        m_filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    }
    // Rechecks the kept index against the new list, so an index past its end returns to 1.
    setFilterIndex(m_filterIndex);
}

void PathEdit::setFilterIndex(int index) {
    // The upper bound is at least 1, so index 1 stays valid with no filters. With three filters, 4
    // becomes 1 and 2 stays 2.
    m_filterIndex = index >= 1 && index <= std::max<qsizetype>(1, m_filters.size()) ? index : 1;
}

bool PathEdit::pathExists(const QString& path) const {
    const QFileInfo info(path);
    switch (m_mode) {
    case Mode::Folder:
        return info.isDir();
    case Mode::OpenFile:
        return info.isFile();
    case Mode::SaveFile:
        // A save path counts when it is not an existing folder and its parent folder exists, so a
        // new file name in an existing folder is valid.
        return !info.isDir() && info.absoluteDir().exists();
    }
    // Reached only for a value outside the three modes.
    return false;
}

void PathEdit::showValidity(const QString& path) {
    // Surrounding spaces are ignored and a blank box is valid, so the mark shows only for a
    // non-blank path that fails pathExists.
    m_valid = path.trimmed().isEmpty() || pathExists(path.trimmed());
    m_invalidMark->setVisible(!m_valid);
    m_invalidMark->setToolTip(m_valid ? QString()
                                      : m_mode == Mode::Folder ? trq("No such folder")
                                                               : trq("No such file"));
    // The line edit repeats the mark's tooltip, so the reason also shows when hovering the text.
    m_edit->setToolTip(m_invalidMark->toolTip());
}

QString PathEdit::startFolder() const {
    // The box's own path first, then the folder used last for this kind of file.
    const QString own = text().trimmed();
    if (!own.isEmpty()) {
        const QFileInfo info(own);
        // In the file modes the box's path is used only when its folder exists and it is not
        // itself a folder; the dialog then opens in that file's folder.
        if (m_mode == Mode::Folder ? info.isDir() : info.absoluteDir().exists() && !info.isDir())
            return m_mode == Mode::Folder ? own : info.absolutePath();
    }
    return FolderMemory::startFolder(m_kind);
}

bool PathEdit::browse() {
    const QString start = startFolder();
    QString chosen;
    // The runner wins over both dialogs; filters, suffix and filter index are not applied and
    // m_filterIndex stays as it was.
    if (g_dialogRunner) {
        chosen = g_dialogRunner(*this, start);
    } else if (m_mode == Mode::Folder) {
        chosen = QFileDialog::getExistingDirectory(this, m_title, start);
    } else {
        QFileDialog dialog(this, m_title, start);
        dialog.setAcceptMode(m_mode == Mode::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(m_mode == Mode::SaveFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!m_filters.isEmpty()) {
            dialog.setNameFilters(m_filters);
            // m_filterIndex is 1-based, so the first filter is entry 0.
            dialog.selectNameFilter(m_filters.value(m_filterIndex - 1));
        }
        if (!m_suffix.isEmpty())
            dialog.setDefaultSuffix(m_suffix);
        if (QFileInfo(text()).isFile())
            dialog.selectFile(text());
        // Cancel leaves text, memory and filter index untouched.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().constFirst();
        // The filter left selected becomes the kept 1-based index: the second entry gives 2; a
        // name not in the list gives -1 and leaves the index alone.
        int f = static_cast<int>(m_filters.indexOf(dialog.selectedNameFilter()));
        if (f >= 0)
            m_filterIndex = f + 1;
    }
    // An empty answer from the folder dialog or the runner means Cancel.
    if (chosen.isEmpty())
        return false;
    FolderMemory::noteChoice(m_kind, chosen, m_mode == Mode::Folder);
    choose(chosen);
    return true;
}

void PathEdit::choose(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    // When off, the box keeps its text and only afterDialog carries the path.
    if (m_textFollowsChoice)
        setText(native);
    emit afterDialog(native);
}

bool PathEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // On a read-only edit Enter is not consumed and takes its usual way.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !m_edit->isReadOnly()) {
            // Enter takes a typed path; it never reaches a dialog's default button.
            const QString typed = m_edit->text().trimmed();
            showValidity(typed);
            // Enter on a blank box clears the text without afterDialog; a path that fails the
            // check is not taken and its mark stays.
            if (typed.isEmpty())
                setText(QString());
            else if (m_valid) {
                FolderMemory::noteChoice(m_kind, typed, m_mode == Mode::Folder);
                choose(typed);
                emit entered(QDir::toNativeSeparators(typed));
            }
            // The key is consumed in every case, taken or not.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PathEdit::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Accepts only a single local URL matching the mode: a directory for Folder, an existing file
    // for both file modes; without acceptance no drop is delivered.
    if (mime->hasUrls() && mime->urls().size() == 1 && mime->urls().constFirst().isLocalFile()) {
        QFileInfo fi(mime->urls().constFirst().toLocalFile());
        if (m_mode == Mode::Folder ? fi.isDir() : fi.isFile())
            event->acceptProposedAction();
    }
}

void PathEdit::dropEvent(QDropEvent* event) {
    // A dropped path is treated like one chosen in the dialog.
    event->acceptProposedAction();
    // The first URL is the one dragEnterEvent checked.
    const QString path = event->mimeData()->urls().constFirst().toLocalFile();
    FolderMemory::noteChoice(m_kind, path, m_mode == Mode::Folder);
    choose(path);
}

} // namespace ardelon
