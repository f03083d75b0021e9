#pragma once

#include "common/AppPaths.h"
#include "mapview/MapController.h"
#include "poifiles/PoiFileReader.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QLineEdit;
class QSpinBox;
class QTableView;

namespace ardelon {

class MapPage;
class MapWidget;
class PathEdit;
class PoiListModel;
class Progress;
class Prompter;
class Settings;

// "Imported POI list preview": the window through which POI files enter the program. It
// holds the POI file read last (a PoiFileReader), lists its POIs, shows them on its own
// map page, and lets the person pick another file before the caller takes the list
// (getPoiStruct) or its ASC lines (getAscFormat).
//
// Most callers share one instance (getInstance); it keeps its list, file name and map
// page between uses.
class TPoiListDlg : public QDialog {
    Q_OBJECT
public:
    // `mapPage`: a page to use instead of the embedded browser (not owned; tests).
    // `prompter`: where messages go (not owned); the Qt message boxes when null.
    TPoiListDlg(Settings& settings, const AppPaths& paths, QWidget* parent = nullptr,
                MapPage* mapPage = nullptr, Prompter* prompter = nullptr);
    ~TPoiListDlg() override;

    // The shared instance, created on the first call as a child of `owner` (the main
    // window), which destroys it at the end.
    static TPoiListDlg& getInstance(Settings& settings, const AppPaths& paths, QWidget* owner);
    // The shared instance if there is one.
    static TPoiListDlg* instance();

    // Reads a POI file, replacing the list (Error on an unknown extension, an unreadable
    // file or broken XML; the previous list then stays).
    void setFileName(const std::string& filename);
    std::string GetFileName() const { return m_reader.GetFileName(); }
    // The list stays the dialog's; a caller that changes it uses it before the next read.
    PoiList& getPoiStruct() { return m_reader.getPoiStruct(); }
    void getAscFormat(std::vector<std::string>& output) const { m_reader.getAscFormat(output); }
    void getAscNewFormat(std::vector<std::string>& output) const { m_reader.getAscNewFormat(output); }

    // Puts every POI of the file on the map as one cluster.
    void showAllOnMap();
    bool allShowedOnMap() const { return m_map.clusterShown(); }

    // A file picked in the dialog (or dropped on it): read when it exists. An
    // OpenStreetMap extract waits for its tag filter when the filter box is empty.
    void pickFile(const QString& path);

    // The tag filter box, shown for OpenStreetMap extracts: what the next extract is read
    // with, and what a caller keeps with the file (the batch list).
    osm::OsmQuery osmQuery() const;
    void setOsmTags(const QString& tags);
    // Reads the extract waiting for its filter (or the one shown) again with the box's filter.
    void applyOsmTags();
    // The page poll: until the page is ready, again every 100 ms.
    void TimerWebTimer();

    // The address a double click opens (Google Maps at the POI).
    static QUrl webMapUrl(const TPOIStruct& poi);
    // How an address is opened; the desktop's browser by default.
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }
    // How progress is shown; a modal progress window by default.
    using ProgressFactory = std::function<std::unique_ptr<Progress>(QWidget* parent, const QString& text)>;
    void setProgressFactory(ProgressFactory factory) { m_makeProgress = std::move(factory); }

    // Tables (CSV, spreadsheets): gives column `column` another field and reads the file
    // again with that mapping; the list, the count and the map follow. What the combo
    // boxes of the mapping row do.
    void setColumnField(int column, PoiField field);
    // The whole mapping once the user changed one with the combo boxes (empty while the
    // file is read as guessed): what the batch list keeps with the file.
    const std::vector<PoiField>& chosenColumns() const { return m_chosenColumns; }

    MapController& mapController() { return m_map; }
    PoiFileReader& reader() { return m_reader; }
    PoiListModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildUi();
    void refreshList();
    // Ends a model reset begun before the list changed, and shows the file and its count.
    void endListReset();
    // Runs `read` (which reads the file or its records again) with a progress dialog,
    // the list emptied meanwhile and shown again afterwards, even when it throws.
    void rereadList(const std::function<void(Progress&)>& read);
    void locateRow(int row);
    void openRowInBrowser(int row);
    void zoomChanged(int value);
    // The row of combo boxes above the list: one per column of a table file, hidden for
    // other files.
    void updateMappingRow();
    std::unique_ptr<Progress> progress(const QString& text);

    Settings& m_settings;
    std::unique_ptr<Prompter> m_ownPrompter;
    Prompter* m_prompter;
    PoiFileReader m_reader;

    MapWidget* m_mapWidget; // before m_map, which talks to its page
    PathEdit* m_fileEdit = nullptr;
    QTableView* m_list = nullptr;
    PoiListModel* m_model = nullptr;
    QLabel* m_count = nullptr;
    QScrollArea* m_mappingArea = nullptr;
    QWidget* m_mappingRow = nullptr;
    std::vector<QComboBox*> m_mappingBoxes;
    std::vector<PoiField> m_chosenColumns;
    QLabel* m_skipped = nullptr;
    QSpinBox* m_zoom = nullptr;
    QLabel* m_showAllLink = nullptr;
    QWidget* m_osmRow = nullptr;
    QLineEdit* m_osmTags = nullptr;
    QString m_pendingExtract; // picked, not yet read: it waits for a filter
    QTimer m_timerWeb;
    MapController m_map;

    std::function<void(const QUrl&)> m_openUrl;
    ProgressFactory m_makeProgress;

    static QPointer<TPoiListDlg> s_instance;
};

// How the add dialogs read a chosen file: the shared preview window reads it and, with
// `show`, shows it (the person may pick another file there). Null when the file cannot
// be read; `prompter` has then said why.
TPoiListDlg* readIntoPreview(const std::function<TPoiListDlg&()>& preview, const QString& path, bool show,
                             Prompter& prompter);

} // namespace ardelon
