/*
 * Shows the batch list of categories and their POI files, lets the user tick rows, and rebuilds
 * every ticked row while showing progress. The constructor loads the rows and the duplicate
 * settings from Db3Pois. fillList then mirrors m_rows into top-level items one to one, so an
 * item's index is its row's index. m_filling, raised through FillingGuard, marks changes made by
 * the code, so itemChanged ignores them and only the user's ticks update row.checked.
 * ButtonRunClick hands the rows to runBatch, which reports each row through showRow, and
 * afterwards every row's state is shown again.
 */
#include "db3/ui/Tdb3BatchRebuildDlg.h"

#include "common/ui/FillingGuard.h"
#include "settings/Preferences.h"
#include "common/Settings.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/UiText.h"
#include "db3/Db3Database.h"
#include "common/ui/BusyCursor.h"
#include "db3/ui/Db3Pictures.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ardelon {

namespace {

// Column indices, shared by the header modes, the cell texts and the check states.
enum Column { CategoryColumn, FileColumn, StatusColumn };

} // namespace

Tdb3BatchRebuildDlg::Tdb3BatchRebuildDlg(Db3Pois& pois, Db3Database& db, const Settings& settings,
                                         Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_pois(pois), m_db(db), m_prompter(prompter),
      m_reader(PoiFileEncodings::fromPreferences(Preferences(settings))) {
    setObjectName(QStringLiteral("db3BatchRebuildDlg"));
    setWindowTitle(trq("Batch POI rebuild") + QStringLiteral(" [") + qs(m_pois.batchListPath()) +
                   QStringLiteral("]"));
    setSizeGripEnabled(true);
    resize(760, 420);

    auto* warning =
        new QLabel(trq("All POIs for categories listed below will be deleted and replaced with new one!"));
    warning->setObjectName(QStringLiteral("LabelWarning"));
    warning->setWordWrap(true);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    QPalette red = warning->palette();
    red.setColor(QPalette::WindowText, QColor(0xC0, 0x10, 0x10));
    warning->setPalette(red);

    m_gauge = new QProgressBar;
    m_gauge->setObjectName(QStringLiteral("GaugeProgress"));
    m_gauge->setVisible(false);

    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("ListViewBatch"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({trq("Category"), trq("File"), trq("Status")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(kThumbnailWidth, kThumbnailHeight));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(CategoryColumn, QHeaderView::Interactive);
    m_list->header()->setSectionResizeMode(FileColumn, QHeaderView::Stretch);
    m_list->header()->setSectionResizeMode(StatusColumn, QHeaderView::ResizeToContents);
    m_list->setColumnWidth(CategoryColumn, 200);
    connect(m_list, &QTreeWidget::itemChanged, this, &Tdb3BatchRebuildDlg::itemChanged);

    auto* buttons = new QDialogButtonBox;
    m_run = buttons->addButton(trq("Run batch!"), QDialogButtonBox::ActionRole);
    m_run->setObjectName(QStringLiteral("ButtonRun"));
    m_run->setDefault(true);
    QPushButton* cancel = buttons->addButton(trq("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(m_run, &QPushButton::clicked, this, &Tdb3BatchRebuildDlg::ButtonRunClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addWidget(m_gauge);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    // If loadBatchRows fails, the error is shown and m_rows stays empty, so the list opens empty
    // and Run does nothing.
    guarded(m_prompter, [&] {
        m_rows = m_pois.loadBatchRows();
        m_duplicates = m_pois.batchDuplicates();
    });
    fillList();
}

void Tdb3BatchRebuildDlg::fillList() {
    const FillingGuard filling(m_filling);
    m_list->clear();
    for (const BatchRow& row : m_rows) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A row without a category shows only its file; its category cell stays blank.
        if (row.categoryId) {
            item->setText(CategoryColumn, qs(row.categoryName));
            if (const RgbaImage* picture = m_db.iconImageForBlob(row.imageBlobId))
                item->setIcon(CategoryColumn, toQIcon(*picture));
        }
        item->setText(FileColumn, qs(row.file));
        item->setToolTip(FileColumn, qs(row.file));
        showState(item, row);
    }
}

void Tdb3BatchRebuildDlg::showState(QTreeWidgetItem* item, const BatchRow& row) {
    // Guarded because setCheckState emits itemChanged, which would otherwise write the row's state
    // back. The counter nests, so the call from fillList stays guarded too.
    const FillingGuard filling(m_filling);
    item->setCheckState(CategoryColumn, row.checked ? Qt::Checked : Qt::Unchecked);
    item->setText(StatusColumn, qs(row.status));
}

void Tdb3BatchRebuildDlg::showRow(size_t index) {
    QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(index));
    // Both the item and the row must exist before anything is shown for the index runBatch
    // reports.
    if (!item || index >= m_rows.size())
        return;
    showState(item, m_rows[index]);
    // The row being worked on stays in view, with the next one below it.
    m_list->setCurrentItem(item);
    if (QTreeWidgetItem* next = m_list->itemBelow(item))
        m_list->scrollToItem(next);
    // Scrolling to the next item first and to the current one last keeps the current row visible
    // even at the bottom edge.
    m_list->scrollToItem(item);
    // Lets the list repaint during the run, but excludes user input so no clicks reach the dialog
    // in the middle of the batch.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tdb3BatchRebuildDlg::itemChanged(QTreeWidgetItem* item, int column) {
    // Only the user's changes in the check column count.
    if (m_filling || column != CategoryColumn)
        return;
    const int index = m_list->indexOfTopLevelItem(item);
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size())
        return;
    BatchRow& row = m_rows[static_cast<size_t>(index)];
    const bool wanted = item->checkState(CategoryColumn) == Qt::Checked;
    // Ticking a row that canCheckBatchRow rejects is undone at once. Unticking is always allowed.
    if (wanted && !Db3Pois::canCheckBatchRow(row)) {
        // A row without its category or file has nothing to rebuild from.
        {
            // The revert runs under the guard, so it does not re-enter itemChanged.
            const FillingGuard filling(m_filling);
            item->setCheckState(CategoryColumn, Qt::Unchecked);
        }
        row.checked = false;
        return;
    }
    row.checked = wanted;
}

void Tdb3BatchRebuildDlg::ButtonRunClick() {
    if (m_rows.empty())
        return;
    // Run is disabled for the whole batch so it cannot start twice. It is enabled again at the
    // end, whatever the outcome.
    m_run->setEnabled(false);
    m_list->setFocus();
    {
        // The gauge wrapper exists only for this block, which is how long m_gauge is driven by the
        // run.
        QtProgressBar gauge(m_gauge);
        guarded(m_prompter, [&] {
            // m_ran is set before the batch starts, so it holds even when runBatch fails partway.
            m_ran = true;
            m_pois.runBatch(m_rows, m_duplicates, m_reader, gauge, [this](size_t i) { showRow(i); });
        });
    }
    // Every row shows how it ended, also when an error stopped the run.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(i)))
            showState(item, m_rows[i]);
    }
    m_run->setEnabled(true);
}

} // namespace ardelon
