/*
 * A single preview window that reads a POI file through m_reader, lists the reader's records in a
 * PoiListModel bound to that list, and shows them on a map page. Reads go through rereadList,
 * which brackets them with a model reset. endListReset then refreshes the count, the skipped note,
 * the file box and the column-mapping row. TimerWebTimer polls until the map page is ready and
 * then fits the map to all records. OpenStreetMap extracts need a tag filter first, so pickFile
 * can park an extract in m_pendingExtract until applyOsmTags reads it.
 */
#include "poifiles/ui/TPoiListDlg.h"

#include "settings/Preferences.h"
#include "common/Settings.h"
#include "common/Translator.h"
#include "common/ui/FormStorage.h"
#include "common/ui/FileFilters.h"
#include "common/ui/PathEdit.h"
#include "common/ui/QtPrompter.h"
#include "mapview/MapPageAddress.h"
#include "mapview/MapScript.h"
#include "mapview/ui/MapWidget.h"
#include "poifiles/PoiPosition.h"
#include "poifiles/ui/PoiListModel.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace ardelon {

// The QPointer becomes null when the dialog is deleted, so getInstance builds a fresh one
// afterwards.
QPointer<TPoiListDlg> TPoiListDlg::s_instance;

namespace {

// The zoom field takes its value from the arrow buttons (and the arrow keys) only.
class ZoomSpinBox : public QSpinBox {
public:
    // With the line edit read-only, typing is refused, but the step buttons and arrow keys still
    // change the value.
    explicit ZoomSpinBox(QWidget* parent) : QSpinBox(parent) { lineEdit()->setReadOnly(true); }
};

// Shows the modal progress window only once there is progress to show, so a click that
// turns out to have nothing to do does not flash a window.
class LazyProgressWindow : public Progress {
public:
    LazyProgressWindow(QWidget* parent, QString text) : m_parent(parent), m_text(std::move(text)) {}
    void setMaximum(long long maximum) override { window().setMaximum(maximum); }
    void setPosition(long long position) override { window().setPosition(position); }
    void step(long long by) override { window().step(by); }
    // The text is remembered, so a window created later opens with the latest caption.
    void setText(const std::string& text) override {
        m_text = qs(text);
        if (m_window)
            m_window->setText(text);
    }
    void finish() override {
        // Finishing before any progress was reported creates no window at all.
        if (m_window)
            m_window->finish();
    }

private:
    // Every progress call goes through here, and the first one creates the window. setText and
    // finish never create it.
    QtProgressWindow& window() {
        if (!m_window)
            m_window = std::make_unique<QtProgressWindow>(m_parent, m_text);
        return *m_window;
    }
    QWidget* m_parent;
    QString m_text;
    std::unique_ptr<QtProgressWindow> m_window;
};

} // namespace

// Without a prompter passed in, the dialog makes and owns a QtPrompter, and m_prompter points at
// whichever one is in use. m_prompter reads m_ownPrompter and m_map reads m_mapWidget, so both
// rely on those members being initialised first.
TPoiListDlg::TPoiListDlg(Settings& settings, const AppPaths& paths, QWidget* parent, MapPage* mapPage,
                         Prompter* prompter)
    : QDialog(parent), m_settings(settings),
      m_ownPrompter(prompter ? nullptr : std::make_unique<QtPrompter>(this)),
      m_prompter(prompter ? prompter : m_ownPrompter.get()), m_mapWidget(new MapWidget(this, mapPage)),
      m_map(m_mapWidget->page()) {
    setObjectName(QStringLiteral("PoiListDlg"));
    // Opening URLs and creating progress windows go through these callables, which
    // openRowInBrowser and progress() invoke.
    m_openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_makeProgress = [](QWidget* owner, const QString& text) -> std::unique_ptr<Progress> {
        return std::make_unique<LazyProgressWindow>(owner, text);
    };
    buildUi();

    m_timerWeb.setObjectName(QStringLiteral("TimerWeb"));
    // A 100 ms poll for the map page becoming ready; TimerWebTimer restarts it until then.
    m_timerWeb.setInterval(100);
    connect(&m_timerWeb, &QTimer::timeout, this, &TPoiListDlg::TimerWebTimer);

    // Owned by the window; restores on the first showing and saves on hiding by itself.
    auto* storage = new FormStorage(this, settings, QStringLiteral("PoiListDlg"),
                                    FormStorage::SizeAndPosition, m_prompter);
    // The zoom value and the file filter index are stored alongside the window's size and
    // position.
    storage->add(QStringLiteral("JvSpinEditZoom.Value"), FormStorage::Kind::Float);
    storage->add(QStringLiteral("FilenameEditPOI.FilterIndex"), FormStorage::Kind::Integer);

    m_mapWidget->loadOnce(mapPageAddress(Preferences(settings), paths));
}

TPoiListDlg::~TPoiListDlg() = default;

TPoiListDlg& TPoiListDlg::getInstance(Settings& settings, const AppPaths& paths, QWidget* owner) {
    // The arguments matter only when the instance is first created. Later calls return the
    // existing dialog whatever is passed.
    if (!s_instance)
        s_instance = new TPoiListDlg(settings, paths, owner);
    return *s_instance;
}

TPoiListDlg* TPoiListDlg::instance() {
    return s_instance.data();
}

void TPoiListDlg::buildUi() {
    setWindowTitle(qs(ardelon::tr("Imported POI list preview")));
    setSizeGripEnabled(true);
    setMinimumWidth(650);
    resize(986, 574);
    // Drops are accepted only as dragEnterEvent and dropEvent allow: a single local file.
    setAcceptDrops(true);

    auto* fileLabel = new QLabel(qs(ardelon::tr("POI data file (asc|gpx|kml|ov2):")), this);
    m_fileEdit = new PathEdit(PathEdit::Mode::OpenFile, this);
    m_fileEdit->setObjectName(QStringLiteral("FilenameEditPOI"));
    m_fileEdit->setFilter(poiFileFilter());
    m_fileEdit->setFileKind(QStringLiteral("poi"));
    m_fileEdit->setDialogTitle(qs(ardelon::tr("Open")));
    // The box names the file read last: a chosen file that cannot be read leaves it alone.
    m_fileEdit->setTextFollowsChoice(false);
    // This window's button has always been "..." where the desktop has no icon theme.
    m_fileEdit->button()->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    m_fileEdit->button()->setText(QStringLiteral("..."));
    m_fileEdit->button()->setToolTip(qs(ardelon::tr("Open")));
    fileLabel->setBuddy(m_fileEdit);
    connect(m_fileEdit, &PathEdit::afterDialog, this, &TPoiListDlg::pickFile);

    // The model refers to the reader's list itself. Any change to that list must go through
    // rereadList or refreshList, or the view reads a list it was not told about.
    m_model = new PoiListModel(m_reader.getPoiStruct(), this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("JvLV"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSortingEnabled(false);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    // Fixed row heights: the view never measures 100,000 rows.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One line of text plus 6 px per row.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->setColumnWidth(PoiListModel::NameColumn, 300);
    m_list->setColumnWidth(PoiListModel::LonColumn, 80);
    m_list->setColumnWidth(PoiListModel::LatColumn, 80);
    // The selected row stays visible while the focus is elsewhere (on the map).
    QPalette pal = m_list->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    m_list->setPalette(pal);
    connect(m_list, &QTableView::clicked, this, [this](const QModelIndex& index) {
        m_list->viewport()->update();
        if (index.isValid())
            locateRow(index.row());
    });
    connect(m_list, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            openRowInBrowser(index.row());
    });
    // Moving through the list with the keyboard (arrows, type-ahead) follows on the map
    // as a click does; a row chosen with the mouse is left to the click handler.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The mouse-button check stops a click from locating the row twice, once here and
                // once in the clicked handler.
                if (current.isValid() && QApplication::mouseButtons() == Qt::NoButton)
                    locateRow(current.row());
            });

    auto* countCaption = new QLabel(qs(ardelon::tr("# of POIs: ")), this);
    m_count = new QLabel(QStringLiteral("0"), this);
    m_count->setObjectName(QStringLiteral("LabelNoPOI"));
    QFont bold = m_count->font();
    bold.setBold(true);
    m_count->setFont(bold);
    // Records an import would leave out (no number, or off the earth): said beside the
    // count, so nobody wonders afterwards where they went.
    m_skipped = new QLabel(this);
    m_skipped->setObjectName(QStringLiteral("LabelSkippedPOI"));
    m_skipped->hide();
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countCaption);
    countRow->addWidget(m_count);
    countRow->addWidget(m_skipped);
    countRow->addStretch(1);

    auto* listPane = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    // The column mapping of table files: which field each column is read as.
    m_mappingArea = new QScrollArea(listPane);
    m_mappingArea->setObjectName(QStringLiteral("ColumnMapping"));
    m_mappingArea->setWidgetResizable(true);
    m_mappingArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mappingArea->setFrameShape(QFrame::NoFrame);
    m_mappingArea->hide();
    listLayout->addWidget(m_mappingArea);
    listLayout->addWidget(m_list, 1);
    listLayout->addLayout(countRow);

    auto* mapBox = new QGroupBox(qs(ardelon::tr("Map")), this);
    auto* mapLayout = new QVBoxLayout(mapBox);
    mapLayout->addWidget(m_mapWidget, 1);
    auto* zoomLabel = new QLabel(qs(ardelon::tr("Zoom level:")), mapBox);
    m_zoom = new ZoomSpinBox(mapBox);
    m_zoom->setObjectName(QStringLiteral("JvSpinEditZoom"));
    m_zoom->setRange(kMinMapZoom, kMaxMapZoom);
    m_zoom->setValue(kDefaultMapZoom);
    zoomLabel->setBuddy(m_zoom);
    connect(m_zoom, &QSpinBox::valueChanged, this, &TPoiListDlg::zoomChanged);
    m_showAllLink = new QLabel(mapBox);
    m_showAllLink->setObjectName(QStringLiteral("LinkLabelShowAllOnMap"));
    m_showAllLink->setText(
        QStringLiteral("<a href=\"#all\">%1</a>").arg(qs(ardelon::tr("Show all on map")).toHtmlEscaped()));
    m_showAllLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // Stays disabled until TimerWebTimer finds the map page ready.
    m_showAllLink->setEnabled(false);
    connect(m_showAllLink, &QLabel::linkActivated, this, [this] { showAllOnMap(); });
    auto* zoomRow = new QHBoxLayout;
    zoomRow->addWidget(zoomLabel);
    zoomRow->addWidget(m_zoom);
    zoomRow->addStretch(1);
    zoomRow->addWidget(m_showAllLink);
    mapLayout->addLayout(zoomRow);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(listPane);
    splitter->addWidget(mapBox);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(qs(ardelon::tr("OK")), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(m_fileEdit, 1);

    // OpenStreetMap extracts are read through a tag filter; the row shows for them only.
    m_osmRow = new QWidget(this);
    m_osmRow->setObjectName(QStringLiteral("OsmFilterRow"));
    auto* osmLayout = new QHBoxLayout(m_osmRow);
    osmLayout->setContentsMargins(0, 0, 0, 0);
    auto* osmLabel = new QLabel(qs(ardelon::tr("OpenStreetMap tag filter:")), m_osmRow);
    m_osmTags = new QLineEdit(m_osmRow);
    m_osmTags->setObjectName(QStringLiteral("EditOsmTags"));
    m_osmTags->setPlaceholderText(QStringLiteral("amenity=fuel and not access=private"));
    osmLabel->setBuddy(m_osmTags);
    auto* osmApply = new QPushButton(qs(ardelon::tr("Apply filter")), m_osmRow);
    osmApply->setObjectName(QStringLiteral("ButtonOsmApply"));
    osmApply->setAutoDefault(false);
    connect(osmApply, &QPushButton::clicked, this, &TPoiListDlg::applyOsmTags);
    connect(m_osmTags, &QLineEdit::returnPressed, this, &TPoiListDlg::applyOsmTags);
    osmLayout->addWidget(osmLabel);
    osmLayout->addWidget(m_osmTags, 1);
    osmLayout->addWidget(osmApply);
    // Hidden until an extract name is seen by setFileName or pickFile.
    m_osmRow->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(m_osmRow);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);
}

void TPoiListDlg::setFileName(const std::string& filename) {
    // Encodings are taken from the current preferences on every read. The OSM query comes from the
    // tag box, so an edited filter reaches the reader on each reread.
    PoiFileEncodings encodings = PoiFileEncodings::fromPreferences(Preferences(m_settings));
    encodings.osm = osmQuery();
    m_reader.setEncodings(std::move(encodings));
    if (osm::isOsmExtractName(filename))
        m_osmRow->show();
    rereadList([&](Progress& reading) { m_reader.setFileName(filename, reading, *m_prompter); });
    // Forgets the user's column choices after a new file. This is reached only when the read
    // returns normally.
    m_chosenColumns.clear();
}

void TPoiListDlg::rereadList(const std::function<void(Progress&)>& read) {
    // Created before the reset starts. With LazyProgressWindow, nothing appears unless the reader
    // reports progress.
    std::unique_ptr<Progress> reading = progress(qs(ardelon::tr("Parsing...")));
    // The list shows no rows while the file is read; on failure the reader keeps the
    // previous records and the list shows them again.
    struct Reset {
        // The destructor runs endListReset even when the read throws. So every beginReset is
        // matched, and the view, count and file box always follow the reader's current state.
        TPoiListDlg& dlg;
        ~Reset() { dlg.endListReset(); }
    };
    m_model->beginReset();
    Reset reset{*this};
    read(*reading);
}

void TPoiListDlg::pickFile(const QString& path) {
    // An empty path (a cancelled dialog) or anything that is not an existing file is ignored.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // A new choice drops any extract still waiting for a filter.
    m_pendingExtract.clear();
    if (osm::isOsmExtractName(ss(path))) {
        m_osmRow->show();
        if (m_osmTags->text().trimmed().isEmpty()) {
            // Without a filter an extract has nothing to show: ask for one first.
            m_pendingExtract = path;
            m_osmTags->setFocus();
            return;
        }
    } else {
        // Leaving an extract for another file type hides the filter row.
        m_osmRow->hide();
    }
    // Read errors are reported through the prompter instead of escaping; the map is refitted
    // either way.
    guarded(*m_prompter, [&] { setFileName(ss(path)); });
    // The markers of the previous file go away.
    TimerWebTimer();
}

osm::OsmQuery TPoiListDlg::osmQuery() const {
    osm::OsmQuery query;
    // Trimmed, so a filter of only spaces counts as no filter.
    query.tags = ss(m_osmTags->text().trimmed());
    return query;
}

void TPoiListDlg::setOsmTags(const QString& tags) {
    m_osmTags->setText(tags);
}

void TPoiListDlg::applyOsmTags() {
    // An extract waiting for a filter takes precedence. Otherwise the loaded file is reread with
    // the new tags, and files that are not extracts are left alone.
    const QString path = !m_pendingExtract.isEmpty() ? m_pendingExtract : qs(m_reader.GetFileName());
    if (path.isEmpty() || !osm::isOsmExtractName(ss(path)))
        return;
    if (guarded(*m_prompter, [&] { setFileName(ss(path)); }))
        m_pendingExtract.clear();
    TimerWebTimer();
}

void TPoiListDlg::TimerWebTimer() {
    // Stopping first keeps at most one poll pending. While the page is not ready, the timer
    // restarts and tries again 100 ms later.
    m_timerWeb.stop();
    if (!m_map.page().isReady()) {
        m_timerWeb.start();
        return;
    }
    m_showAllLink->setEnabled(true);
    // Clears the previous file's markers before fitting the view to the current list.
    m_map.resetCluster();
    // The view opens on the whole file, not on wherever the map was.
    m_map.fitPois(m_reader.getPoiStruct());
}

void TPoiListDlg::showAllOnMap() {
    std::unique_ptr<Progress> work = progress(qs(ardelon::tr("Processing data, please wait...")));
    const PoiList& list = m_reader.getPoiStruct();
    guarded(*m_prompter, [&] {
        // The map gets the count and an accessor by index, so the records are not copied for it.
        m_map.showAll(
            list.size(), [&list](size_t i) -> const TPOIStruct& { return list[i]; }, *work);
    });
}

QUrl TPoiListDlg::webMapUrl(const TPOIStruct& poi) {
    // The values are percent-encoded: a name with "&" or "#" stays part of the query and
    // cannot change the rest of the address.
    auto enc = [](const std::string& s) { return QUrl::toPercentEncoding(QString::fromStdString(s)); };
    // Example: Lat "52.5", Lon "13.4" and name "A&B" give "...q=52.5,13.4+(A%26B)". Only the ","
    // and "+" between the parts are literal.
    QByteArray url = "https://maps.google.com/maps?z=15&q=" + enc(poi.Lat) + "," + enc(poi.Lon) + "+(" +
                     enc(poi.POIName) + ")";
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

void TPoiListDlg::locateRow(int row) {
    const PoiList& list = m_reader.getPoiStruct();
    // A row outside the list, for example one from a stale index, does nothing.
    if (row < 0 || row >= static_cast<int>(list.size()))
        return;
    m_map.locate(list[static_cast<size_t>(row)]);
}

void TPoiListDlg::openRowInBrowser(int row) {
    const PoiList& list = m_reader.getPoiStruct();
    // Acts only on a selected row, so a double click that left the row unselected opens nothing.
    if (row < 0 || row >= static_cast<int>(list.size()) || !m_list->selectionModel()->isRowSelected(row, {}))
        return;
    m_openUrl(webMapUrl(list[static_cast<size_t>(row)]));
}

void TPoiListDlg::zoomChanged(int value) {
    // While the window is active, the map is told of the change through zoomChanged. Otherwise the
    // zoom is only set with setZoom.
    if (isActiveWindow())
        m_map.zoomChanged(value);
    else
        m_map.setZoom(value);
}

void TPoiListDlg::refreshList() {
    // An empty reset: nothing is read, but the view, count and file box are refreshed from the
    // list as it is now.
    m_model->beginReset();
    endListReset();
}

void TPoiListDlg::endListReset() {
    m_model->endReset();
    const PoiList& list = m_reader.getPoiStruct();
    // Formatted for the current locale, so 100000 shows as "100,000" in an English locale.
    m_count->setText(QLocale().toString(static_cast<qulonglong>(list.size())));
    const std::size_t skipped = countWithoutPosition(list);
    const std::string skippedText =
        ardelon::fmt(ardelon::tr("%d without a valid position, skipped on import"), static_cast<int>(skipped));
    // The note is empty and hidden when every record has a position.
    m_skipped->setText(skipped ? QStringLiteral("(%1)").arg(qs(skippedText)) : QString());
    m_skipped->setVisible(skipped > 0);
    // The box shows the reader's file name. After a failed read it therefore still names the file
    // whose records are listed.
    m_fileEdit->setText(qs(m_reader.GetFileName()));
    updateMappingRow();
}

void TPoiListDlg::updateMappingRow() {
    // Files without table information or headers get no mapping row.
    const PoiTableInfo* info = m_reader.tableInfo();
    if (!info || info->headers.empty()) {
        m_mappingArea->hide();
        return;
    }
    // Rebuilt only for another set of columns: a change in one box keeps the boxes.
    bool same = m_mappingBoxes.size() == info->headers.size();
    for (std::size_t c = 0; same && c < m_mappingBoxes.size(); ++c)
        same = m_mappingBoxes[c]->property("header").toString() == qs(info->headers[c]);
    if (!same) {
        m_mappingBoxes.clear();
        if (m_mappingRow)
            m_mappingRow->deleteLater();
        // Created without a parent; setWidget below places it in the scroll area.
        m_mappingRow = new QWidget;
        auto* row = new QHBoxLayout(m_mappingRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(qs(ardelon::tr("Columns:")), m_mappingRow));
        for (std::size_t c = 0; c < info->headers.size(); ++c) {
            auto* cell = new QVBoxLayout;
            auto* header = new QLabel(qs(info->headers[c]), m_mappingRow);
            header->setTextFormat(Qt::PlainText);
            auto* box = new QComboBox(m_mappingRow);
            box->setObjectName(QStringLiteral("MappingColumn%1").arg(c + 1));
            box->setProperty("header", qs(info->headers[c]));
            for (PoiField field : kAllPoiFields)
                box->addItem(qs(ardelon::tr(poiFieldCaption(field))), static_cast<int>(field));
            const int column = static_cast<int>(c);
            // Uses activated rather than currentIndexChanged, so only a user's pick remaps. The
            // programmatic selection below is also signal-blocked.
            connect(box, &QComboBox::activated, this, [this, box, column](int) {
                setColumnField(column, static_cast<PoiField>(box->currentData().toInt()));
            });
            cell->addWidget(header);
            cell->addWidget(box);
            row->addLayout(cell);
            m_mappingBoxes.push_back(box);
        }
        row->addStretch(1);
        m_mappingArea->setWidget(m_mappingRow);
        // Fixed to the row's preferred height plus 24 px, since the vertical scroll bar is
        // switched off.
        m_mappingArea->setFixedHeight(m_mappingRow->sizeHint().height() + 24);
    }
    for (std::size_t c = 0; c < m_mappingBoxes.size(); ++c) {
        const QSignalBlocker quiet(m_mappingBoxes[c]);
        // Columns beyond the reader's mapping show as None.
        const PoiField field = c < info->columns.size() ? info->columns[c] : PoiField::None;
        // findData gives -1 for a field not in the box, which leaves the box showing nothing.
        m_mappingBoxes[c]->setCurrentIndex(m_mappingBoxes[c]->findData(static_cast<int>(field)));
    }
    m_mappingArea->show();
}

void TPoiListDlg::setColumnField(int column, PoiField field) {
    const PoiTableInfo* info = m_reader.tableInfo();
    // Ignores a column the current mapping does not cover, for example a box from before a reread
    // changed the columns.
    if (!info || column < 0 || static_cast<std::size_t>(column) >= info->columns.size())
        return;
    std::vector<PoiField> columns = info->columns;
    // A field belongs to one column: the one it was on before gives it up.
    if (field != PoiField::None)
        std::replace(columns.begin(), columns.end(), field, PoiField::None);
    columns[static_cast<std::size_t>(column)] = field;
    guarded(*m_prompter, [&] {
        rereadList([&](Progress& reading) { m_reader.remapColumns(columns, reading, *m_prompter); });
        // Stored only when the remap returns normally, so a failed remap keeps the earlier
        // choices.
        m_chosenColumns = std::move(columns);
    });
    // The map shows the records where the new mapping puts them.
    TimerWebTimer();
    // When the page is not ready, only the polling started by TimerWebTimer will fit the map
    // later; the markers are not drawn yet.
    if (m_map.page().isReady())
        showAllOnMap();
}

std::unique_ptr<Progress> TPoiListDlg::progress(const QString& text) {
    return m_makeProgress(this, text);
}

void TPoiListDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Callers may have used the list as scratch space since the last showing.
    refreshList();
    // Pushes the spin box value, which may have been restored from settings, to the map on every
    // showing.
    m_map.setZoom(m_zoom->value());
    // Poll the page once the window is on screen.
    QMetaObject::invokeMethod(
        this, [this] { m_timerWeb.start(); }, Qt::QueuedConnection);
}

void TPoiListDlg::hideEvent(QHideEvent* event) {
    // No polling while hidden; showEvent starts it again.
    m_timerWeb.stop();
    QDialog::hideEvent(event);
}

void TPoiListDlg::dragEnterEvent(QDragEnterEvent* event) {
    const auto urls = event->mimeData()->urls();
    // Anything but exactly one local file is refused, including several files or remote URLs.
    if (urls.size() == 1 && urls.first().isLocalFile())
        event->acceptProposedAction();
}

void TPoiListDlg::dropEvent(QDropEvent* event) {
    const auto urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls.first().isLocalFile()) {
        event->acceptProposedAction();
        // Takes the same path as a file chosen in the dialog, including the wait for an OSM
        // filter.
        pickFile(urls.first().toLocalFile());
    }
}

// Creates or fetches the preview inside guarded, so a failure while building it is reported like a
// read error, and any failure returns null. With show set, the dialog runs modally and is returned
// after it closes. Without show, an extract is read at once even with an empty filter.
TPoiListDlg* readIntoPreview(const std::function<TPoiListDlg&()>& preview, const QString& path, bool show,
                             Prompter& prompter) {
    TPoiListDlg* dialog = nullptr;
    const bool read = guarded(prompter, [&] {
        dialog = &preview();
        // An extract shown without a filter yet waits in the preview for one.
        if (show && osm::isOsmExtractName(ss(path)) && dialog->osmQuery().tags.empty())
            dialog->pickFile(path);
        else
            dialog->setFileName(ss(path));
    });
    if (!read)
        return nullptr;
    if (show)
        dialog->exec();
    return dialog;
}

} // namespace ardelon
