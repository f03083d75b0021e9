/*
 * Drives the POI list page: a table over CategoryPoiModel, a search box, a two-column detail
 * panel, a map widget with its MapController, and the page's commands. The tab's
 * currentCategoryChanged signal leads to loadCategoryPois, which fills the model, the count label
 * and the marker picture, then selects row 0. A change of current row runs JvDSPoiDataChange,
 * which locates the POI on the map and fills the panel. Panel and map edits go through
 * m_tab.runUndoable and reload the list on the same row. The counter m_selecting marks selection
 * changes made by the code itself, so the view's currentRowChanged handler skips them.
 */
#include "db3/ui/Db3PoiListController.h"

#include "common/ui/FillingGuard.h"
#include "settings/Preferences.h"
#include "common/Settings.h"
#include "common/ui/QtPrompter.h"
#include "common/ui/RequiredChild.h"
#include "common/ui/UiText.h"
#include "db3/Db3Database.h"
#include "db3/PoiListQuery.h"
#include "common/ui/BusyCursor.h"
#include "db3/ui/CategoryPoiModel.h"
#include "db3/ui/Db3TabController.h"
#include "db3/ui/InspectorItems.h"
#include "db3/ui/Tdb3AddPOIsDlg.h"
#include "db3/ui/Tdb3BatchRebuildDlg.h"
#include "mapview/MapController.h"
#include "mapview/MapPageAddress.h"
#include "mapview/MapScript.h"
#include "mapview/ui/MapWidget.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLocale>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QCursor>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <vector>

namespace ardelon {

namespace {

// The count under the list, its numbers in the user's locale ("1.234 von 5.678").
QString localCountText(long long total, std::optional<long long> matching) {
    // poiCountText gets a formatter for each number; the lambda passes it through the default
    // QLocale, so digit grouping follows the user's settings.
    return qs(poiCountText(total, matching, [](long long n) { return ss(QLocale().toString(n)); }));
}

// One factory per process, shared by every controller; an empty factory means the constructor
// builds a plain MapWidget.
Db3PoiListController::MapWidgetFactory& mapWidgetFactory() {
    static Db3PoiListController::MapWidgetFactory factory;
    return factory;
}

// Passes the page's description to requiredChild as the context for the named child it looks up.
template <class T> T* required(QWidget* window, const char* name) {
    return requiredChild<T>(window, name, "The POI list page");
}

// The detail panel's rows: the field and the caption it is shown with.
struct DetailField {
    const char* caption;
    std::string PoiDetail::*text; // null for the id
};
// The order here is the panel's row order: showDetails and detailEdited both match
// m_detailItems[i] to kDetailFields[i].
const DetailField kDetailFields[] = {
    {"_ID", nullptr},
    {"Name", &PoiDetail::name},
    {"House#", &PoiDetail::houseNumber},
    {"Street", &PoiDetail::street},
    {"Village", &PoiDetail::village},
    {"City", &PoiDetail::city},
    {"Region", &PoiDetail::region},
    {"Country", &PoiDetail::country},
    {"ISO Country", &PoiDetail::isoCountry},
    {"Phone#", &PoiDetail::phoneNumber},
};

// The detail panel edits values only, never the captions.
class DetailValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // Returning no editor for column 0 keeps the caption column read-only, whatever the edit
        // triggers say.
        return index.column() == 1 ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }
};

bool popupMapMenu(QWidget* parent) {
    QMenu menu(parent);
    QAction* add = menu.addAction(trq("Add POI here"));
    // exec returns null when the menu is closed without a choice, so only picking the single entry
    // gives true.
    return menu.exec(QCursor::pos()) == add;
}

// A matching count of a long search list waits until typing pauses: it reads every name.
constexpr int kCountDelayMs = 300;

// Returns an empty string when the dialog is cancelled or nothing is chosen; callers take empty as
// "no file".
QString chooseSaveFile(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, trq("Extract POIs"), suggested, QStringLiteral("POI data (*.asc)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("asc"));
    // setDefaultSuffix appends ".asc" to a typed name that has no suffix.
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

void Db3PoiListController::setMapWidgetFactory(MapWidgetFactory factory) {
    // The constructor reads the factory once, so only controllers built after this call use it.
    mapWidgetFactory() = std::move(factory);
}

Db3PoiListController::Db3PoiListController(QWidget* window, const AppContext& context, Db3TabController& tab)
    : QObject(window), m_window(window), m_context(context), m_tab(tab),
      m_pois(tab.database(), context.settings), m_model(new CategoryPoiModel(tab.database(), this)),
      m_page(required<QWidget>(window, "TabSheetPOIList")),
      m_grid(required<QTableView>(window, "JvDBGridPOI")), m_search(required<QLineEdit>(window, "JvEdit1")),
      m_details(required<QTreeWidget>(window, "JvInspectorPoiDetail")),
      m_countLabel(required<QLabel>(window, "LabelDB3POIRecCount")),
      m_zoom(required<QDoubleSpinBox>(window, "JvSpinEditZoom")),
      m_locateOnClick(required<QCheckBox>(window, "CheckBoxMapRefr")),
      m_gauge(required<QProgressBar>(window, "GaugeProgress")),
      m_actAddPois(required<QAction>(window, "AddPOIs1")),
      m_actDeletePois(required<QAction>(window, "DeletePOIs1")),
      m_actExtract(required<QAction>(window, "ExtractPOIs1")),
      m_actBatch(required<QAction>(window, "Batchpoirebuild1")),
      m_actDeletePoi(required<QAction>(window, "Delete2")),
      m_actShowAll(required<QAction>(window, "Showallonmap1")), m_chooseSaveFile(&chooseSaveFile),
      m_mapMenu(&popupMapMenu) {
    // --- the list
    QAbstractItemModel* placeholder = m_grid->model();
    // The old model is deleted only when the view owned it; a model owned elsewhere is left alone.
    m_grid->setModel(m_model);
    if (placeholder && placeholder->parent() == m_grid)
        placeholder->deleteLater();
    // Fixed pixel widths for the name, latitude and longitude columns.
    m_grid->setColumnWidth(CategoryPoiModel::NameColumn, 194);
    m_grid->setColumnWidth(CategoryPoiModel::LatColumn, 91);
    m_grid->setColumnWidth(CategoryPoiModel::LonColumn, 81);
    // Fixed row heights: the view never measures 100,000 rows.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->setWordWrap(false);
    // Several rows can be selected, for "Delete POI" and "Show selected on map".
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on a caption sorts by that column (the query sorts, see CategoryPoiModel);
    // a third click goes back to the order of import.
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->horizontalHeader()->setSortIndicatorClearable(true);
    // Section -1 means no sort column, which is the list's unsorted starting state.
    m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    m_grid->setSortingEnabled(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this] {
        // The view sorted the model (connected first); the list starts at its top again.
        selectRow(0);
    });
    // The current POI stays marked while the focus is on the map or the search box.
    QPalette pal = m_grid->palette();
    // Copying the active highlight colours into the inactive group keeps the selected row in the
    // same colour when the table loses focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    m_grid->setPalette(pal);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // While selectRow sets the current row itself, m_selecting is above zero; selectRow calls
        // JvDSPoiDataChange once afterwards, so handling it here too would do the work twice.
        if (!m_selecting)
            JvDSPoiDataChange();
    });
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // JvDBGridPOICellClick: with "Locate on click only" a click is what locates.
        if (index.isValid() && m_locateOnClick->isChecked())
            locateCurrentPoi();
    });

    // --- search and details
    connect(m_search, &QLineEdit::textChanged, this, &Db3PoiListController::JvEdit1Change);
    // Single-shot and restarted by showCount on each change, so it fires 300 ms after the last
    // restart only.
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(kCountDelayMs);
    connect(m_countTimer, &QTimer::timeout, this, [this] {
        // An index on its way counts them at once when it comes (indexReady).
        if (!m_tab.isOpen() || !m_model->category() || m_model->searchText().empty() || m_model->indexPending())
            return;
        // A separate query with the model's category and search text does the count; if run fails,
        // m_matching stays empty as showCount left it.
        PoiListQuery query(m_tab.database());
        query.setCategory(*m_model->category());
        query.setSearchText(m_model->searchText());
        run([&] { m_matching = query.count(); });
        // Without a known total there is no label to extend.
        if (m_count)
            m_countLabel->setText(localCountText(*m_count, m_matching));
    });
    connect(m_model, &CategoryPoiModel::totalKnown, this, [this] {
        // The total may arrive after the category was cleared; then it is ignored.
        if (m_model->category())
            setCount(m_model->total());
    });
    // Searches are answered from memory now, with their exact count.
    connect(m_model, &CategoryPoiModel::indexReady, this, [this] { showCount(); });
    connect(m_model, &CategoryPoiModel::backgroundDone, this, [this] {
        if (!m_model->hasIndex())
            showCount(); // no index came: the file counts the matches after all
    });
    // Lets eventFilter see clicks into the search box.
    m_search->installEventFilter(this);
    buildDetailPanel();

    // --- the map
    auto* frame = required<QFrame>(window, "WebBrowser");
    const MapWidgetFactory& factory = mapWidgetFactory();
    // A factory, if one was set, builds the widget; otherwise the default MapWidget is used.
    m_mapWidget = factory ? factory(frame) : new MapWidget(frame);
    frame->layout()->addWidget(m_mapWidget);
    m_map =
        std::make_unique<MapController>(m_mapWidget->page(), static_cast<int>(std::lround(m_zoom->value())));
    connect(m_zoom, &QDoubleSpinBox::valueChanged, this, &Db3PoiListController::JvSpinEditZoomChange);
    m_mapWidget->loadOnce(mapPageAddress(Preferences(context.settings), context.paths));
    // Every message from the page reaches mapMessage.
    m_map->page().setMessageHandler([this](const std::string& message) { mapMessage(message); });

    // --- commands
    connect(m_actAddPois, &QAction::triggered, this, &Db3PoiListController::AddPOIs1Click);
    connect(m_actDeletePois, &QAction::triggered, this, &Db3PoiListController::DeletePOIs1Click);
    connect(m_actExtract, &QAction::triggered, this, &Db3PoiListController::ExtractPOIs1Click);
    connect(m_actBatch, &QAction::triggered, this, &Db3PoiListController::Batchpoirebuild1Click);
    connect(m_actDeletePoi, &QAction::triggered, this, &Db3PoiListController::Delete2Click);
    connect(m_actShowAll, &QAction::triggered, this, &Db3PoiListController::Showallonmap1Click);
    // "Show selected on map" joins the list's menu after "Show all on map".
    m_actShowSelected = new QAction(trq("Show selected on map"), m_window);
    m_actShowSelected->setObjectName(QStringLiteral("Showselectedonmap1"));
    connect(m_actShowSelected, &QAction::triggered, this, &Db3PoiListController::Showselectedonmap1Click);
    if (auto* menu = m_window->findChild<QMenu*>(QStringLiteral("PopupMenuPOIlist"))) {
        const QList<QAction*> items = menu->actions();
        const qsizetype at = items.indexOf(m_actShowAll);
        // insertAction with a null position appends, which happens when "Show all on map" is
        // missing or already last.
        menu->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, m_actShowSelected);
    }

    // --- the tab
    connect(&m_tab, &Db3TabController::currentCategoryChanged, this, &Db3PoiListController::loadCategoryPois);
    connect(&m_tab, &Db3TabController::connectionChanged, this, &Db3PoiListController::connectionChanged);
    // Brings the search box, model and actions in line with the tab's state at construction.
    connectionChanged(m_tab.isOpen());
}

Db3PoiListController::~Db3PoiListController() = default;

template <class F> bool Db3PoiListController::run(F&& work) {
    // Runs the work under the database's prompter via guarded; callers take a false result as
    // failure and clear the model.
    return guarded(m_tab.database().prompter(), std::forward<F>(work));
}

TPoiListDlg& Db3PoiListController::preview() {
    // A preview set on the controller wins; otherwise the shared TPoiListDlg instance is used.
    if (m_preview)
        return *m_preview;
    return TPoiListDlg::getInstance(m_context.settings, m_context.paths, m_window);
}

// ---- the list ----------------------------------------------------------------------------------

void Db3PoiListController::connectionChanged(bool open) {
    m_search->setEnabled(open);
    // A closed file leaves nothing behind: no rows, no count, an empty panel and no cluster on the
    // map.
    if (!open) {
        m_model->clear();
        setCount(std::nullopt);
        showDetails(std::nullopt);
        m_map->resetCluster();
    }
    updateActions();
}

void Db3PoiListController::updateActions() {
    const bool open = m_tab.isOpen();
    // Commands on the current category need an open file and a category; batch rebuild needs only
    // an open file.
    const bool category = open && m_model->category().has_value();
    m_actAddPois->setEnabled(category);
    m_actDeletePois->setEnabled(category);
    m_actExtract->setEnabled(category);
    m_actDeletePoi->setEnabled(category);
    m_actShowAll->setEnabled(category);
    m_actShowSelected->setEnabled(category);
    m_actBatch->setEnabled(open);
}

void Db3PoiListController::loadCategoryPois(std::optional<int> categoryId) {
    // The set of POIs changes: a cluster of the previous one leaves the map first, so
    // the new list's first POI is marked rather than centred among old markers.
    m_map->resetCluster();
    // With the file closed the category is ignored and the list shows nothing.
    const std::optional<int> shown = m_tab.isOpen() ? categoryId : std::nullopt;
    if (!run([&] { m_model->setCategory(shown); }))
        m_model->clear();
    // A category of millions is counted in the background: the count follows (totalKnown).
    setCount(shown ? m_model->total() : std::nullopt);
    // The category's markers carry its own picture.
    const CategoryRow* row = shown ? m_tab.database().findCategory(*shown) : nullptr;
    if (row && !row->imageData.empty()) {
        // The marker picture is built from the category row's image data, size and hot spot.
        const MapIcon icon{row->imageData, row->w, row->h, row->hotSpotX, row->hotSpotY};
        m_map->setMarkerIcon(&icon);
    } else {
        // No picture of its own (no row or empty image data) passes null to the map.
        m_map->setMarkerIcon(nullptr);
    }
    // Nothing of the previous category stays on the map when this one has no POI to show.
    if (m_model->rowCount() == 0)
        m_map->clearMarkers();
    // Also covers an empty list: selectRow(0) then clears the selection and empties the panel.
    selectRow(0);
    updateActions();
}

void Db3PoiListController::JvEdit1Change(const QString& text) {
    // Without an open file the text is only kept: it filters the next list shown.
    if (!run([&] { m_model->setSearchText(ss(text)); }))
        m_model->clear();
    // The count is reworked for the new text before row 0 is selected.
    showCount();
    selectRow(0);
}

void Db3PoiListController::setCount(std::optional<long long> count) {
    m_count = count;
    // Setting the total always redraws the label, whatever the search state.
    showCount();
}

void Db3PoiListController::showCount() {
    // The pending count and any old matching number go first, so a count for an earlier text is
    // never shown.
    m_countTimer->stop();
    m_matching.reset();
    if (!m_count) {
        m_countLabel->clear();
        return;
    }
    // Example: total 500, search text set, list complete with 12 rows: the label is built from
    // (500, 12); if the list is incomplete it shows 500 alone until the timer's count arrives.
    if (!m_model->searchText().empty()) {
        // A list read to its end knows its length; a longer one is counted once typing pauses.
        if (m_model->isComplete())
            m_matching = m_model->rowCount();
        else
            m_countTimer->start();
    }
    m_countLabel->setText(localCountText(*m_count, m_matching));
}

int Db3PoiListController::currentRow() const {
    const QModelIndex current = m_grid->currentIndex();
    // -1 when the table has no current row.
    return current.isValid() ? current.row() : -1;
}

// An out-of-range row, such as 0 in an empty list or -1, clears the selection instead; either way
// JvDSPoiDataChange runs once at the end.
void Db3PoiListController::selectRow(int row) {
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex index = m_model->index(row, CategoryPoiModel::NameColumn);
        // A counter rather than a flag, so nested programmatic selections stay marked until the
        // outer one ends.
        ++m_selecting;
        m_grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        --m_selecting;
        m_grid->scrollTo(index);
    } else {
        ++m_selecting;
        m_grid->selectionModel()->clear();
        --m_selecting;
    }
    JvDSPoiDataChange();
}

void Db3PoiListController::JvDSPoiDataChange() {
    // In "locate on click only" mode the map moves on a click in the table (the clicked handler),
    // not on every row change.
    if (!m_locateOnClick->isChecked())
        locateCurrentPoi();
    const PoiListRow* row = m_model->rowAt(currentRow());
    // No current row gives a null row and an empty panel.
    showDetails(row ? std::optional<long long>(row->poiId) : std::nullopt);
}

std::optional<TPOIStruct> Db3PoiListController::currentPoiRecord() const {
    const PoiListRow* row = m_model->rowAt(currentRow());
    if (!row)
        return std::nullopt;
    return ardelon::currentPoiRecord(*row);
}

void Db3PoiListController::locateCurrentPoi() {
    // Only while the list (and with it the map) is on screen.
    if (!m_page->isVisible())
        return;
    if (const std::optional<TPOIStruct> poi = currentPoiRecord())
        m_map->locate(*poi);
}

bool Db3PoiListController::poisShowedOnMap() const {
    return m_map->clusterShown();
}

// ---- details ---------------------------------------------------------------------------------------

void Db3PoiListController::buildDetailPanel() {
    // Rows are built once: one per kDetailFields entry, in order, then latitude and longitude,
    // which exist only in PoiEdit.
    m_details->clear();
    m_details->setColumnCount(2);
    m_details->setRootIsDecorated(false);
    m_details->setSelectionMode(QAbstractItemView::SingleSelection);
    QTreeWidgetItem* group = inspectorGroup(m_details, trq("POI details"));
    m_detailItems.clear();
    for (const DetailField& f : kDetailFields)
        m_detailItems.push_back(inspectorField(group, f.caption));
    m_latItem = inspectorField(group, "Latitude");
    m_lonItem = inspectorField(group, "Longitude");
    group->setExpanded(true);
    // The values are edited in place (not the id): Enter or F2, or a double click.
    m_details->setItemDelegate(new DetailValueDelegate(m_details));
    m_details->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    connect(m_details, &QTreeWidget::itemChanged, this, &Db3PoiListController::detailEdited);
    connect(m_details, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item, int column) {
        // Enter on a caption opens the value's editor in column 1, if that row is editable.
        if (column == 0 && (item->flags() & Qt::ItemIsEditable))
            m_details->editItem(item, 1);
    });
    m_details->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_details->header()->setStretchLastSection(true);
}

// Reads both forms of the POI: the PoiDetail fills the text rows, the PoiEdit gives latitude,
// longitude and whether anything is editable.
void Db3PoiListController::showDetails(std::optional<long long> poiId) {
    std::optional<PoiDetail> detail;
    std::optional<PoiEdit> edit;
    if (poiId && m_tab.isOpen())
        run([&] {
            detail = m_pois.poiDetail(*poiId);
            edit = m_pois.poiEdit(*poiId);
        });
    // The guard marks m_fillingDetails for this scope; detailEdited ignores changes while it is
    // set, so the setText calls below are not taken as edits.
    const FillingGuard filling(m_fillingDetails);
    // Edits are accepted only for a POI whose editable form could be read.
    m_detailPoi = edit ? poiId : std::nullopt;
    const Qt::ItemFlags fixed = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (size_t i = 0; i < m_detailItems.size(); ++i) {
        QString value;
        const DetailField& f = kDetailFields[i];
        if (detail)
            value = f.text ? qs((*detail).*(f.text)) : QString::number(detail->poiId);
        else if (edit && f.text == &PoiDetail::name)
            value = qs(edit->name);
        m_detailItems[i]->setText(1, value);
        m_detailItems[i]->setToolTip(1, value);
        // The id row is never editable; the others only when the PoiEdit was read.
        m_detailItems[i]->setFlags(edit && f.text ? fixed | Qt::ItemIsEditable : fixed);
    }
    m_latItem->setText(1, edit ? qs(edit->lat) : QString());
    m_lonItem->setText(1, edit ? qs(edit->lon) : QString());
    for (QTreeWidgetItem* item : {m_latItem, m_lonItem})
        item->setFlags(edit ? fixed | Qt::ItemIsEditable : fixed);
}

void Db3PoiListController::detailEdited(QTreeWidgetItem* item, int column) {
    if (m_fillingDetails || column != 1 || !m_detailPoi || !m_tab.isOpen())
        return;
    // The POI's edit is read afresh from the file, so only the changed field differs from what is
    // stored.
    const long long poiId = *m_detailPoi;
    std::optional<PoiEdit> edit;
    run([&] { edit = m_pois.poiEdit(poiId); });
    if (!edit)
        return;
    const std::string text = ss(item->text(1));
    std::string* field = nullptr;
    if (item == m_latItem)
        field = &edit->lat;
    else if (item == m_lonItem)
        field = &edit->lon;
    // The loop stops once a field is found; the id row has no member pointer and so never finds
    // one.
    for (size_t i = 0; i < m_detailItems.size() && !field; ++i)
        if (item == m_detailItems[i] && kDetailFields[i].text) {
            // The panel's fields and the edit's carry the same names.
            static const std::pair<std::string PoiDetail::*, std::string PoiEdit::*> kFields[] = {
                {&PoiDetail::name, &PoiEdit::name},         {&PoiDetail::houseNumber, &PoiEdit::houseNumber},
                {&PoiDetail::street, &PoiEdit::street},     {&PoiDetail::village, &PoiEdit::village},
                {&PoiDetail::city, &PoiEdit::city},         {&PoiDetail::region, &PoiEdit::region},
                {&PoiDetail::country, &PoiEdit::country},   {&PoiDetail::isoCountry, &PoiEdit::isoCountry},
                {&PoiDetail::phoneNumber, &PoiEdit::phoneNumber}};
            for (const auto& [from, to] : kFields)
                if (from == kDetailFields[i].text)
                    field = &((*edit).*to);
        }
    // An unknown row or unchanged text redisplays the stored values, undoing whatever the editor
    // left in the cell.
    if (!field || *field == text) {
        showDetails(poiId);
        return;
    }
    *field = text;
    // The row is taken before the store, because the reload can change what the table shows.
    const int row = currentRow();
    bool stored = false;
    // stored stays false when the edit fails or throws inside the undoable step.
    m_tab.runUndoable(trq("Edit POI"), [&] { stored = m_pois.editPoi(poiId, *edit); });
    if (stored)
        reloadKeepingRow(row);
    else
        showDetails(poiId); // what the file holds, not what was typed
}

// After the reload the row is clamped: row 7 in a list now 5 rows long selects row 4; an empty
// list gives -1, which clears the selection.
void Db3PoiListController::reloadKeepingRow(int row) {
    if (!run([&] { m_model->reload(); }))
        m_model->clear();
    m_model->ensureRow(row);
    selectRow(std::min(row, m_model->rowCount() - 1));
}

// The ids come in row order, not in the order the rows were clicked.
std::vector<long long> Db3PoiListController::selectedPoiIds() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<long long> ids;
    for (int r : rows)
        if (const PoiListRow* row = m_model->rowAt(r))
            ids.push_back(row->poiId);
    return ids;
}

void Db3PoiListController::mapMessage(const std::string& message) {
    const std::optional<MapPageEvent> event = parseMapPageEvent(message);
    // An unparsed message, or any message while no file is open, is ignored.
    if (!event || !m_tab.isOpen())
        return;
    if (event->kind == MapPageEvent::Kind::ContextMenu) {
        // The menu function can be replaced or null; a null one offers no menu, and a POI is added
        // only with a category shown.
        if (m_model->category() && m_mapMenu && m_mapMenu(m_window))
            addPoiAt(event->lat, event->lon);
        return;
    }
    // A marker dropped somewhere else: the POI's position changes (the marker is there already).
    bool moved = false;
    m_tab.runUndoable(trq("Move POI"), [&] { moved = m_pois.movePoi(event->id, event->lat, event->lon); });
    if (moved) {
        // The row is restored without selectRow, which would run JvDSPoiDataChange and locate
        // again; only the panel is refreshed.
        const int row = currentRow();
        if (!run([&] { m_model->reload(); }))
            m_model->clear();
        m_model->ensureRow(row);
        ++m_selecting;
        if (row >= 0 && row < m_model->rowCount())
            m_grid->selectionModel()->setCurrentIndex(m_model->index(row, CategoryPoiModel::NameColumn),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        --m_selecting;
        const PoiListRow* current = m_model->rowAt(currentRow());
        showDetails(current ? std::optional<long long>(current->poiId) : std::nullopt);
    }
}

void Db3PoiListController::addPoiAt(double lat, double lon) {
    const std::optional<int> categoryId = m_model->category();
    if (!m_tab.isOpen() || !categoryId)
        return;
    std::optional<std::string> name;
    // No name, from a cancel or a failure, adds nothing.
    run([&] { name = m_pois.askNewPoiName(categoryId); });
    if (!name)
        return;
    std::optional<long long> added;
    m_tab.runUndoable(trq("Add POI"), [&] { added = m_pois.addPoi(*categoryId, lat, lon, *name); });
    // A partition may be new: the tree's row, the list and the count afresh.
    if (added)
        m_tab.reloadCategories(categoryId);
}

// ---- commands ----------------------------------------------------------------------------------------

void Db3PoiListController::Delete2Click() {
    // Deletes the selected rows, or the current row when nothing is selected.
    if (!m_tab.isOpen())
        return;
    const int row = currentRow();
    std::vector<long long> ids = selectedPoiIds();
    if (ids.empty()) {
        if (const PoiListRow* current = m_model->rowAt(row))
            ids.push_back(current->poiId);
    }
    if (ids.empty())
        return;
    // No question: Ctrl+Z brings them back.
    int deleted = 0;
    // One step of the history for the whole set, captioned by its size.
    m_tab.runUndoable(ids.size() == 1 ? trq("Delete POI") : trq("Delete POIs"),
                      [&] { deleted = m_pois.deletePois(ids); });
    if (deleted == 0)
        return;
    if (!run([&] { m_model->reload(); }))
        m_model->clear();
    // A total the model knows wins; otherwise the old count drops by the number deleted, e.g. 10
    // minus 3 gives 7, never below 0.
    if (m_model->total())
        setCount(m_model->total());
    else if (m_count)
        setCount(std::max(0LL, *m_count - deleted));
    // The row that took the (first) deleted one's place becomes current.
    m_model->ensureRow(row);
    // Clamped as in reloadKeepingRow, so deleting the last rows selects the new last one.
    selectRow(std::min(row, m_model->rowCount() - 1));
}

void Db3PoiListController::Showselectedonmap1Click() {
    // Nothing is sent before the map page accepts calls.
    if (!mapPageAcceptsCalls(m_map->page()))
        return;
    std::vector<PoiListRow> rows;
    std::vector<int> indexes;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows())
        indexes.push_back(index.row());
    // Sorting sends the markers in list order.
    std::sort(indexes.begin(), indexes.end());
    for (int r : indexes)
        if (const PoiListRow* row = m_model->rowAt(r))
            rows.push_back(*row);
    if (rows.empty())
        return;
    // Another set than the one on the map: it goes first.
    m_map->resetCluster();
    showOnMap(rows);
    // Tells Showallonmap1Click that the cluster on the map is only a selection.
    m_selectionOnMap = true;
}

void Db3PoiListController::showOnMap(const std::vector<PoiListRow>& rows) {
    QtProgressWindow progress(m_window, trq("Processing data, please wait..."));
    run([&] {
        TPOIStruct poi;
        // The row accessor rebuilds one shared TPOIStruct per call and returns a reference to it,
        // so each record must be used before the next is asked for.
        m_map->showAll(
            rows.size(),
            [&](size_t i) -> const TPOIStruct& {
                poi = ardelon::currentPoiRecord(rows[i]);
                return poi;
            },
            progress, [&](size_t i) { return rows[i].poiId; });
    });
    // The progress window is finished whether or not run succeeded.
    progress.finish();
}

void Db3PoiListController::Showallonmap1Click() {
    // Nothing to do twice; a page that is not there yet gets nothing.
    if (!mapPageAcceptsCalls(m_map->page()))
        return;
    // A selection on the map is removed first, so the full set is shown instead of the check below
    // ending early.
    if (m_selectionOnMap)
        m_map->resetCluster();
    if (m_map->clusterShown())
        return;
    // From here on the cluster is the whole list.
    m_selectionOnMap = false;
    std::vector<PoiListRow> rows;
    // Collects each row the model passes to the callback; a failed read leaves the map as it is.
    if (!run([&] {
            m_model->forEachRow([&rows](const PoiListRow& r) {
                rows.push_back(r);
                return true;
            });
        }))
        return;
    showOnMap(rows);
}

void Db3PoiListController::AddPOIs1Click() {
    const std::optional<int> categoryId = m_tab.currentCategoryId();
    if (!m_tab.isOpen() || !categoryId)
        return;
    bool ran = false;
    // ran is set only after canAddPois allows the import, but before the dialog, so a cancelled
    // dialog still clears the history and reloads.
    run([&] {
        if (!m_pois.canAddPois(categoryId))
            return;
        ran = true;
        // The category's icon is fetched before the dialog; a category without one passes 0.
        const std::optional<int> icon = m_pois.categoryIcon(*categoryId);
        Tdb3AddPOIsDlg dlg(
            m_pois, m_context.settings, m_tab.database().prompter(),
            [this]() -> TPoiListDlg& { return preview(); }, m_window);
        dlg.setPartition(m_pois.categoryPartition(*categoryId));
        if (m_onlineSource)
            dlg.setOnlineSource(m_onlineSource);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const PoiList* list = dlg.getDataList();
        if (!list || list->empty())
            return;
        // The page's progress bar shows the import's progress.
        QtProgressBar gauge(m_gauge);
        m_pois.addPoisToCategory(*categoryId, icon.value_or(0), dlg.request(), *list, ss(dlg.fileName()),
                                 &gauge);
    });
    // The category's rows changed (a partition may be new): tree, list and count afresh,
    // and the cluster of the old list leaves the map. An import is no step of the history,
    // and the steps before it no longer apply.
    if (ran) {
        // The history is cleared before the reload, since its steps no longer match the category's
        // rows.
        m_tab.clearUndo();
        m_tab.reloadCategories(categoryId);
    }
}

void Db3PoiListController::DeletePOIs1Click() {
    const std::optional<int> categoryId = m_tab.currentCategoryId();
    if (!m_tab.isOpen() || !categoryId)
        return;
    bool deleted = false;
    m_tab.runUndoable(trq("Delete POIs of the category"), [&] {
        BusyCursor busy;
        // deleted stays false on a refusal or failure, and then nothing is reloaded.
        deleted = m_pois.deletePoisFlow(*categoryId);
    });
    if (deleted)
        m_tab.reloadCategories(categoryId);
}

void Db3PoiListController::ExtractPOIs1Click() {
    // Extraction needs an open file and a current category.
    const std::optional<int> categoryId = m_tab.currentCategoryId();
    if (!m_tab.isOpen() || !categoryId)
        return;
    run([&] {
        Db3Database& db = m_tab.database();
        std::string target;
        // An empty category is refused by the extraction itself, before anyone is
        // asked where to put nothing.
        if (db.countCategoryPois(*categoryId) > 0) {
            // The last folder written to is offered first; before any extraction, the database
            // file's folder.
            QString folder = m_extractFolder;
            if (folder.isEmpty())
                folder = QFileInfo(qs(db.fileName())).absolutePath();
            const QString suggested = QDir(folder).filePath(qs(m_pois.extractFileName(*categoryId)));
            const QString chosen = m_chooseSaveFile(m_window, suggested);
            if (chosen.isEmpty())
                return;
            target = ss(chosen);
        }
        // With an empty category the target stays empty and the flow itself refuses.
        PoiList list;
        std::optional<std::string> written;
        {
            BusyCursor busy;
            written = m_pois.extractPoisFlow(categoryId, target, list);
        }
        if (written)
            m_extractFolder = QFileInfo(qs(*written)).absolutePath();
    });
}

void Db3PoiListController::Batchpoirebuild1Click() {
    if (!m_tab.isOpen())
        return;
    bool ran = false;
    run([&] {
        // Without batch rebuild available no dialog opens and nothing is reloaded.
        if (!m_pois.batchRebuildAvailable())
            return;
        Tdb3BatchRebuildDlg dlg(m_pois, m_tab.database(), m_context.settings, m_tab.database().prompter(),
                                m_window);
        dlg.exec();
        ran = dlg.ran();
    });
    // The rebuilt categories hold new POIs: the list shows them, not the old ids. Like an
    // import, a rebuild is no step of the history.
    if (ran) {
        m_tab.clearUndo();
        // Every category is reloaded, since the rebuild can touch any of them.
        m_tab.reloadCategories();
    }
}

void Db3PoiListController::JvSpinEditZoomChange(double value) {
    // Rounded to the nearest whole level: 12.5 becomes 13.
    m_map->zoomChanged(static_cast<int>(std::lround(value)));
}

bool Db3PoiListController::eventFilter(QObject* watched, QEvent* event) {
    // JvEdit1Click: a click into the search box selects its whole text, ready to be
    // typed over.
    if (watched == m_search && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !m_search->hasSelectedText())
        m_search->selectAll();
    // The event is never consumed; the line edit still handles the click itself.
    return QObject::eventFilter(watched, event);
}

} // namespace ardelon
