/*
 * Lists the rebuild rows with a tick on each and hands them to the Runner, which reports each row
 * it has finished through showRow. The dialog owns the rows and passes them to the runner by
 * reference, so rows() holds the ticks and statuses of the last run.
 */
#include "mapdisc/ui/TMultiRebuildDlg.h"

#include "common/ui/Named.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ardelon::mapdisc {

TMultiRebuildDlg::TMultiRebuildDlg(std::vector<MultiRebuildRow> rows, Runner runner, Prompter& prompter,
                                   QWidget* parent)
    : QDialog(parent), m_rows(std::move(rows)), m_runner(std::move(runner)), m_prompter(prompter) {
    setObjectName(QStringLiteral("TMultiRebuildDlg"));
    setWindowTitle(trq("Multiple rebuild IDX/URL"));
    m_list = named(new QTreeWidget, "LV");
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({trq("ID"), trq("Path"), trq("STATUS")});
    m_list->setColumnWidth(1, 400);
    m_list->setColumnWidth(2, 100);
    for (const auto& r : m_rows) {
        // Column 0 shows the id with the tick box; column 2 holds the status that showRow later
        // rewrites.
        auto* item = new QTreeWidgetItem(m_list, {qs(r.id), qs(r.path), qs(r.status)});
        item->setCheckState(0, r.ticked ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = named(buttons->addButton(trq("OK"), QDialogButtonBox::AcceptRole), "OKBtn");
    ok->setDefault(true);
    named(buttons->addButton(trq("Cancel"), QDialogButtonBox::RejectRole), "CancelBtn");
    // OK works and stays open: the person sees every row's outcome.
    connect(ok, &QPushButton::clicked, this, &TMultiRebuildDlg::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(640, 360);
}

void TMultiRebuildDlg::showRow(size_t row) {
    // A row index past the end of the list is ignored.
    QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(row));
    if (!item)
        return;
    item->setText(2, qs(m_rows[row].status));
    item->setCheckState(0, m_rows[row].ticked ? Qt::Checked : Qt::Unchecked);
    m_list->setCurrentItem(item);
    // Scrolls to the row after the finished one, or to the last row, so the next row to run is in
    // view.
    m_list->scrollToItem(m_list->topLevelItem(std::min(static_cast<int>(row) + 1, m_list->topLevelItemCount() - 1)));
    // Repaints without taking clicks or keys, so each outcome shows as soon as it arrives.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMultiRebuildDlg::OKBtnClick() {
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].ticked = m_list->topLevelItem(static_cast<int>(i))->checkState(0) == Qt::Checked;
    // The whole dialog is disabled during the run, so no button or tick can change while it works.
    setEnabled(false);
    guarded(m_prompter, [&] { m_runner(m_rows, [this](size_t row) { showRow(row); }); });
    setEnabled(true);
}

} // namespace ardelon::mapdisc
