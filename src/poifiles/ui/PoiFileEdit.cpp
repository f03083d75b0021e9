/*
 * A read-only path box with a browse button that opens a file dialog. The dialog's filters come
 * from a "caption|pattern|..." string, and the 1-based filter index is kept between dialogs and
 * updated from the user's pick. A chosen file is only announced through fileChosen and is not
 * written into the box, so the receiver decides whether the text changes.
 */
#include "poifiles/ui/PoiFileEdit.h"

#include "common/Translator.h"
#include "common/ui/QtPrompter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace ardelon {

PoiFileEdit::PoiFileEdit(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    m_edit->setReadOnly(true);
    m_button = new QToolButton(this);
    m_button->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    m_button->setText(QStringLiteral("..."));
    m_button->setToolTip(qs(ardelon::tr("Open")));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_button);
    connect(m_button, &QToolButton::clicked, this, &PoiFileEdit::browse);
}

QString PoiFileEdit::text() const {
    return m_edit->text();
}

// Assigns only when the text differs, so setting the same value does not touch the line edit.
void PoiFileEdit::setText(const QString& text) {
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void PoiFileEdit::setFilter(const QString& filter) {
    // "POI data (*.asc)|*.asc|..." -> the captions, which carry the patterns themselves.
    const QStringList parts = filter.split(QLatin1Char('|'));
    m_filters.clear();
    // Steps two parts at a time and drops an unpaired trailing caption, so "A|*.a|B" yields just
    // "A" and an empty string yields no filters.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        m_filters << parts[i];
    // Re-checks the stored index against the new filter count and falls back to 1 when it no
    // longer fits.
    setFilterIndex(m_filterIndex);
}

void PoiFileEdit::setFilterIndex(int index) {
    // While no filters are set, any positive index is kept, so a restored value survives until
    // setFilter checks it. Zero or negative becomes 1.
    m_filterIndex = (index >= 1 && (m_filters.isEmpty() || index <= m_filters.size())) ? index : 1;
}

bool PoiFileEdit::browse() {
    QFileDialog dialog(window(), qs(ardelon::tr("Open")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(m_filters);
    if (m_filterIndex >= 1 && m_filterIndex <= m_filters.size())
        dialog.selectNameFilter(m_filters[m_filterIndex - 1]);
    if (!text().isEmpty())
        dialog.setDirectory(QFileInfo(text()).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    // Maps the selected caption back to its 1-based position. When indexOf gives -1, the index
    // stays as it was.
    int chosen = static_cast<int>(m_filters.indexOf(dialog.selectedNameFilter()));
    if (chosen >= 0)
        m_filterIndex = chosen + 1;
    emit fileChosen(dialog.selectedFiles().constFirst());
    return true;
}

} // namespace ardelon
