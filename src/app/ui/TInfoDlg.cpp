/*
 * Builds the Info dialog: one tab with a read-only, fixed-pitch memo of infoNotes() sized to its
 * longest line, and a bottom row with the version-check link and OK. The link stays plain,
 * disabled text until enableVersionCheck stores a callback. Activating the link then runs that
 * callback. The fixed-size layout constraint makes the dialog take its widgets' size hints, so the
 * memo's minimum size sets the dialog's size.
 */
#include "app/ui/TInfoDlg.h"

#include "app/AppInfo.h"
#include "common/ui/UiText.h"
#include "common/ui/FixedFont.h"
#include "common/ui/QtPrompter.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ardelon {

TInfoDlg::TInfoDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("InfoDlg"));
    setWindowTitle(trq("Info"));
    auto* layout = new QVBoxLayout(this);

    auto* pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl1"));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetInfo"));
    auto* pageLayout = new QVBoxLayout(page);
    auto* memo = new QPlainTextEdit(qs(infoNotes()));
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(fixedPitchFont());
    // Wide and tall enough for the notes without scrolling sideways.
    QFontMetrics fm(memo->font());
    // The widest line is measured in pixels, over the lines split at each newline.
    int longest = 0;
    for (const QString& line : memo->toPlainText().split(QLatin1Char('\n')))
        longest = std::max(longest, fm.horizontalAdvance(line));
    // The width is the widest line plus four average characters of margin plus the vertical scroll
    // bar. For example, 600 + 4×7 + 15 gives 643 pixels. The height is sixteen lines.
    memo->setMinimumSize(longest + 4 * fm.averageCharWidth() + memo->verticalScrollBar()->sizeHint().width(),
                         fm.lineSpacing() * 16);
    pageLayout->addWidget(memo);
    pages->addTab(page, trq("Info"));
    layout->addWidget(pages);

    auto* bottom = new QHBoxLayout;
    m_link = new QLabel;
    m_link->setObjectName(QStringLiteral("LinkLabelVerCheck"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    showLink(false);
    // The connection is made once, and the lambda reads m_check when the link is clicked, so a
    // callback set later by enableVersionCheck is used without reconnecting.
    connect(m_link, &QLabel::linkActivated, this, [this] {
        if (m_check)
            m_check();
    });
    bottom->addWidget(m_link);
    bottom->addStretch();
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(trq("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    // With SetFixedSize the person cannot resize the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ok->setFocus();
}

void TInfoDlg::enableVersionCheck(std::function<void()> check) {
    m_check = std::move(check);
    // An empty function disables the link again.
    showLink(static_cast<bool>(m_check));
}

void TInfoDlg::showLink(bool enabled) {
    // A disabled label still paints a link in link colour; without a check it is plain text.
    QString text = trq("Check for the new version").toHtmlEscaped();
    // The href target is never read: activation only runs m_check. The caption is escaped so that
    // a translation with & or < is not taken as markup.
    m_link->setText(enabled ? QStringLiteral("<a href=\"#check\">%1</a>").arg(text) : text);
    m_link->setEnabled(enabled);
}

} // namespace ardelon
