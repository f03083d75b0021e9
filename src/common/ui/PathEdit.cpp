#include "common/ui/PathEdit.h"

#include "common/ui/UiText.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QToolButton>

namespace ardelon {

PathEdit::PathEdit(Mode mode, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_edit(new QLineEdit(this)), m_button(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit->setReadOnly(true);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_edit->setClearButtonEnabled(false);
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setIcon(
        mode == Mode::Folder
            ? QIcon::fromTheme(QStringLiteral("folder-open"), style()->standardIcon(QStyle::SP_DirOpenIcon))
            : QIcon::fromTheme(QStringLiteral("document-open"),
                               style()->standardIcon(QStyle::SP_DialogOpenButton)));
    m_button->setToolTip(trq("Browse..."));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_button);
    setAcceptDrops(true);
    connect(m_button, &QToolButton::clicked, this, &PathEdit::browse);
    connect(m_edit, &QLineEdit::textChanged, this, &PathEdit::textChanged);
}

QString PathEdit::text() const {
    return m_edit->text();
}

void PathEdit::setText(const QString& text) {
    if (text != m_edit->text())
        m_edit->setText(text);
}

void PathEdit::setPlaceholderText(const QString& text) {
    m_edit->setPlaceholderText(text);
}

void PathEdit::setFilter(const QString& filter) {
    if (filter.contains(QLatin1Char('|')) && !filter.contains(QLatin1String(";;"))) {
        // "Name (*.x)|*.x|Other (*.y)|*.y": every second field is the pattern again.
        QStringList parts = filter.split(QLatin1Char('|'));
        m_filters.clear();
        for (int i = 0; i + 1 < parts.size(); i += 2)
            m_filters << parts[i];
    } else {
        m_filters = filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    }
    setFilterIndex(m_filterIndex);
}

void PathEdit::setFilterIndex(int index) {
    m_filterIndex = index >= 1 && index <= std::max<qsizetype>(1, m_filters.size()) ? index : 1;
}

bool PathEdit::browse() {
    QString start = text();
    if (start.isEmpty() ||
        !QFileInfo::exists(m_mode == Mode::Folder ? start : QFileInfo(start).absolutePath()))
        start = QDir::homePath();
    QString chosen;
    if (m_mode == Mode::Folder) {
        chosen = QFileDialog::getExistingDirectory(this, m_title, start);
    } else {
        QFileDialog dialog(this, m_title, start);
        dialog.setAcceptMode(m_mode == Mode::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(m_mode == Mode::SaveFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (!m_filters.isEmpty()) {
            dialog.setNameFilters(m_filters);
            dialog.selectNameFilter(m_filters.value(m_filterIndex - 1));
        }
        if (!m_suffix.isEmpty())
            dialog.setDefaultSuffix(m_suffix);
        if (QFileInfo(text()).isFile())
            dialog.selectFile(text());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = dialog.selectedFiles().constFirst();
        int f = static_cast<int>(m_filters.indexOf(dialog.selectedNameFilter()));
        if (f >= 0)
            m_filterIndex = f + 1;
    }
    if (chosen.isEmpty())
        return false;
    choose(chosen);
    return true;
}

void PathEdit::choose(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    if (m_textFollowsChoice)
        setText(native);
    emit afterDialog(native);
}

void PathEdit::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (mime->hasUrls() && mime->urls().size() == 1 && mime->urls().constFirst().isLocalFile()) {
        QFileInfo fi(mime->urls().constFirst().toLocalFile());
        if (m_mode == Mode::Folder ? fi.isDir() : fi.isFile())
            event->acceptProposedAction();
    }
}

void PathEdit::dropEvent(QDropEvent* event) {
    // A dropped path is treated like one chosen in the dialog.
    event->acceptProposedAction();
    choose(event->mimeData()->urls().constFirst().toLocalFile());
}

} // namespace ardelon
