#pragma once

#include "settings/AppContext.h"
#include "db3/Db3Pois.h"
#include "db3/PoiListQuery.h"
#include "poifiles/TPOIStruct.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTimer;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ardelon {

class CategoryPoiModel;
class Db3TabController;
class MapController;
class MapWidget;
class Progress;
class TPoiListDlg;

// The "POI list" page of the DB3 tab and the POI commands around it: the list of the
// selected category (a lazy model over the database), the search box, the detail panel,
// the POI count, the map with locate-on-click and "Show all on map", and the commands
// "Add POIs", "Delete POIs", "Extract POIs" (category tree), "Delete POI" (POI list) and
// "Batch POI rebuild..." (Tools).
//
// Like the tab's own controller it finds its controls in `window` by objectName and
// decides nothing itself: every check, message and statement is the POI operations'
// (Db3Pois). It follows the tab through Db3TabController's signals.
class Db3PoiListController : public QObject {
    Q_OBJECT
public:
    Db3PoiListController(QWidget* window, const AppContext& context, Db3TabController& tab);
    ~Db3PoiListController() override;

    CategoryPoiModel* model() const { return m_model; }
    MapController& map() { return *m_map; }
    Db3Pois& pois() { return m_pois; }

    // Reads the category's list and its count afresh; a cluster on the map goes.
    void loadCategoryPois(std::optional<int> categoryId);
    // All POIs of the category are on the map as a cluster (FpoisShowedOnMap).
    bool poisShowedOnMap() const;
    // The POI record of the current row (Lat, Lon and name), if there is a row.
    std::optional<TPOIStruct> currentPoiRecord() const;
    // Locates the current POI on the map while the POI list is on screen.
    void locateCurrentPoi();
    // The POI ids of the selected rows, top to bottom.
    std::vector<long long> selectedPoiIds() const;
    // "Add POI here" at a point of the map: asks for the name, adds the POI to the
    // category shown (one step of the history).
    void addPoiAt(double lat, double lon);
    // A message of the map page (a dragged marker, a right click).
    void mapMessage(const std::string& message);
    // How "Add POI here" is offered after a right click on the map; the default pops up
    // a menu at the mouse. Returns whether it was chosen.
    using MapMenu = std::function<bool(QWidget* parent)>;
    void setMapMenu(MapMenu menu) { m_mapMenu = std::move(menu); }

    // ---- what tests and tools put in place of the real thing ----------------------------

    // How the map area is made: the embedded browser by default. Set before the main
    // window is built (tests hand in a recording page).
    using MapWidgetFactory = std::function<MapWidget*(QWidget* parent)>;
    static void setMapWidgetFactory(MapWidgetFactory factory);
    // The preview window that reads POI files (the shared one by default; not owned).
    void setPreviewDialog(TPoiListDlg* preview) { m_preview = preview; }
    // Asks where an extraction goes; an empty answer cancels. Default: a save dialog.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
    void setSaveFileChooser(SaveFileChooser chooser) { m_chooseSaveFile = std::move(chooser); }
    // Where the add-POIs dialog's "Online" button fetches a file (the online catalogue);
    // without one the button is hidden.
    using OnlineSource = std::function<QString()>;
    void setOnlineSource(OnlineSource source) { m_onlineSource = std::move(source); }

public slots:
    void JvEdit1Change(const QString& text);
    void Delete2Click();          // "Delete POI"
    void Showallonmap1Click();    // "Show all on map"
    void Showselectedonmap1Click(); // "Show selected on map"
    void AddPOIs1Click();         // "Add POIs"
    void DeletePOIs1Click();      // "Delete POIs"
    void ExtractPOIs1Click();     // "Extract POIs"
    void Batchpoirebuild1Click(); // "Batch POI rebuild..."
    void JvSpinEditZoomChange(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class F> bool run(F&& work);
    // The current row changed (also after a reload): map and details follow.
    void JvDSPoiDataChange();
    void selectRow(int row);
    int currentRow() const;
    void showDetails(std::optional<long long> poiId);
    void buildDetailPanel();
    void setCount(std::optional<long long> count);
    void showCount();
    void reloadKeepingRow(int row);
    void detailEdited(QTreeWidgetItem* item, int column);
    void showOnMap(const std::vector<PoiListRow>& rows);
    void updateActions();
    void connectionChanged(bool open);
    TPoiListDlg& preview();

    QWidget* m_window;
    AppContext m_context;
    Db3TabController& m_tab;
    Db3Pois m_pois;
    CategoryPoiModel* m_model;
    std::optional<long long> m_count; // the category's number of POIs
    std::optional<long long> m_matching; // while searching: how many match (once known)
    QTimer* m_countTimer;               // counts the matches of a long search list
    int m_selecting = 0;              // > 0 while the current row is set from here
    bool m_selectionOnMap = false;    // the cluster on the map holds the selected rows only

    QWidget* m_page;
    QTableView* m_grid;
    QLineEdit* m_search;
    QTreeWidget* m_details;
    std::vector<QTreeWidgetItem*> m_detailItems;
    QTreeWidgetItem* m_latItem = nullptr;
    QTreeWidgetItem* m_lonItem = nullptr;
    std::optional<long long> m_detailPoi; // the POI the panel shows
    int m_fillingDetails = 0;
    QLabel* m_countLabel;
    QDoubleSpinBox* m_zoom;
    QCheckBox* m_locateOnClick;
    QProgressBar* m_gauge;
    QAction* m_actAddPois;
    QAction* m_actDeletePois;
    QAction* m_actExtract;
    QAction* m_actBatch;
    QAction* m_actDeletePoi;
    QAction* m_actShowAll;
    QAction* m_actShowSelected;

    MapWidget* m_mapWidget;
    std::unique_ptr<MapController> m_map;

    TPoiListDlg* m_preview = nullptr;
    SaveFileChooser m_chooseSaveFile;
    OnlineSource m_onlineSource;
    MapMenu m_mapMenu;
    QString m_extractFolder; // where the last extraction went
};

} // namespace ardelon
