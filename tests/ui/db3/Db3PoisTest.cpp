// The "POI list" page and the POI commands of the DB3 tab, through the main window: the
// map is a recording page and the preview window reads files with a scripted prompter.
#include "ProgramWindow.h"
#include "db3/Db3Pois.h"
#include "TestDir.h"
#include "CatalogueServer.h"
#include "settings/SettingsKeys.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/Translator.h"
#include "common/ui/PathEdit.h"
#include "db3/BatchList.h"
#include "db3/Coordinate.h"
#include "db3/Db3Database.h"
#include "db3/ui/CategoryPoiModel.h"
#include "db3/ui/CategoryTreeModel.h"
#include "db3/ui/Db3PoiListController.h"
#include "db3/ui/Db3TabController.h"
#include "db3/ui/Tdb3AddPOIsDlg.h"
#include "db3/ui/Tdb3BatchRebuildDlg.h"
#include "mapview/RecordingMapPage.h"
#include "mapview/ui/MapWidget.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QUndoStack>
#include <QUrl>

#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

using namespace ardelon;
namespace fs = std::filesystem;

namespace {

// A program folder with the template beside the program, the main window over it with a
// recording map, and a preview window of its own (the shared one would bring a browser).
struct Program : ProgramWindow {
    RecordingMapPage map;
    RecordingMapPage previewMap;
    TPoiListDlg* preview = nullptr; // a child of the window
    int saveQuestions = 0;          // how often the extraction asked where to save

    Program() {
        fs::copy_file(ARDELON_DB3_TEMPLATE, paths.programDir + Db3Database::kTemplateName);
        Db3PoiListController::setMapWidgetFactory(
            [this](QWidget* parent) { return new MapWidget(parent, &map); });
    }
    ~Program() {
        window.reset(); // before the maps it draws on
        Db3PoiListController::setMapWidgetFactory({});
    }

    TMForm& start() {
        ProgramWindow::start(QSize(1200, 800));
        preview = new TPoiListDlg(*settings, paths, window.get(), &previewMap, &prompter);
        preview->setProgressFactory([](QWidget*, const QString&) -> std::unique_ptr<Progress> {
            return std::make_unique<NullProgress>();
        });
        checkItemModels(preview);
        pois().setPreviewDialog(preview);
        pois().setSaveFileChooser([this](QWidget*, const QString&) {
            ++saveQuestions;
            return QString();
        });
        return *window;
    }
    // A new database with one category of our own, selected.
    int startWithCategory(const std::string& name = "Coffee") {
        start();
        prompter.answerText("Trip");
        window->control<QPushButton>("SpeedButtonDb3New")->click();
        const int icon = db().categoryIconChoices().at(0).imageId;
        const int id = db().editCategory(std::nullopt, std::nullopt, name, icon);
        tab().refreshTree(id);
        return id;
    }

    Db3TabController& tab() const { return *window->findChild<Db3TabController*>(); }
    Db3PoiListController& pois() const { return *window->findChild<Db3PoiListController*>(); }
    Db3Database& db() const { return tab().database(); }
    QTableView* grid() const { return window->control<QTableView>("JvDBGridPOI"); }
    CategoryPoiModel* model() const { return pois().model(); }
    QLineEdit* search() const { return window->control<QLineEdit>("JvEdit1"); }
    QString count() const { return window->control<QLabel>("LabelDB3POIRecCount")->text(); }
    QAction* action(const char* name) const { return window->action(name); }

    std::string writeFile(const std::string& name, const std::string& text) const {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    long long scalar(const std::string& sql) const {
        sqlite::Statement q(db().connection(), sql);
        return q.step() ? q.int64(0) : -1;
    }
    // The names the list shows, top to bottom (as far as it has read).
    QStringList names() const {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r)
            out << model()->index(r, CategoryPoiModel::NameColumn).data().toString();
        return out;
    }
    // Every row of every table, for comparing the file before and after.
    std::map<std::string, std::vector<std::string>> tables() const {
        std::map<std::string, std::vector<std::string>> out;
        std::vector<std::string> names;
        {
            sqlite::Statement q(db().connection(),
                                "select name from sqlite_schema where type='table' and name not like 'sqlite_%'");
            while (q.step())
                names.push_back(q.text(0));
        }
        for (const auto& t : names) {
            sqlite::Statement cols(db().connection(), "select * from \"" + t + "\" limit 0");
            std::string quoted = "quote(rowid)";
            for (int i = 0; i < cols.columnCount(); ++i)
                quoted += " || '|' || quote(\"" + cols.columnName(i) + "\")";
            sqlite::Statement q(db().connection(), "select " + quoted + " from \"" + t + "\" order by rowid");
            while (q.step())
                out[t].push_back(q.text(0));
        }
        return out;
    }
    QTreeWidgetItem* detailItem(const char* caption) const {
        return window->control<QTreeWidget>("JvInspectorPoiDetail")
            ->findItems(QString::fromLatin1(caption), Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }
    QString currentName() const { return grid()->currentIndex().siblingAtColumn(0).data().toString(); }
    // The detail panel's value of a caption.
    QString detail(const char* caption) const {
        auto items = window->control<QTreeWidget>("JvInspectorPoiDetail")
                         ->findItems(QString::fromLatin1(caption), Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? QStringLiteral("<none>") : items.first()->text(1);
    }
    // Adds POIs the quick way, as the dialog's OK does.
    void addPois(int categoryId, const std::string& file) {
        PoiFileReader reader;
        NullProgress progress;
        reader.setFileName(file, progress, prompter);
        Db3Pois core(db(), *settings);
        core.addPoisToCategory(categoryId, db().findCategory(categoryId)->iconId, {}, reader.getPoiStruct(),
                               file, nullptr);
        tab().reloadCategories(categoryId);
    }
};

// Drops a file onto a widget the way the window system delivers it.
bool dropFile(QWidget* target, const std::string& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

void typeSearch(QLineEdit* box, const QString& text) {
    box->setFocus();
    box->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClicks(box, text);
}

const char* const kCafesGpx =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"ardelon tests\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "  <wpt lat=\"50.087\" lon=\"14.421\"><name>Cafe Roma</name></wpt>\n"
    "  <wpt lat=\"50.0875\" lon=\"14.4201\"><name>CAFE</name></wpt>\n"
    "  <wpt lat=\"abc\" lon=\"14.4\"><name>Broken</name></wpt>\n"
    "  <wpt lat=\"48.8566\" lon=\"2.3522\"><name>Le Cafe</name></wpt>\n"
    "  <wpt lat=\"-33.8568\" lon=\"151.2153\"><name>Bob&apos;s Diner</name></wpt>\n"
    "</gpx>\n";

// Extended ASC lines: lon, lat, name, country, region, city, street, house number, phone.
const char* const kShopsAsc =
    "14.443444, 50.050892, \"Corner shop\", CZ, Praha, Praha 4, Na Pankraci, 12, 0042"
    "\n16.6068, 49.1951, \"Baker\", CZ, , Brno, Masarykova, 3, \n";

} // namespace

class Db3PoisTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Translator::instance().clear(); }

    // The typical road: a file with one category; "Add POIs" with a GPX file looked at in
    // the preview; the list, the count, the map, the search, the details, deleting one.
    void typicalRoad() {
        Program p;
        const int cat = p.startWithCategory();
        QVERIFY(p.action("AddPOIs1")->isEnabled());
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.count(), QString("0"));
        const std::string gpx = p.writeFile("cafes.gpx", kCafesGpx);

        bool previewShown = false;
        whenModal("db3AddPOIsDlg", [&](QWidget* dlg) {
            auto* zoom = dlg->findChild<QSpinBox*>("JvSpinEditMapZoomLevel");
            QCOMPARE(zoom->value(), 4000);
            QVERIFY(zoom->isEnabled());
            QCOMPARE(zoom->text(), QString("4,000"));
            QVERIFY(!dlg->findChild<QCheckBox*>("CheckBoxDelCurrent")->isEnabled());
            QVERIFY(dlg->findChild<QPushButton*>("btnOnline")->isVisible());
            zoom->setValue(5000);
            dlg->findChild<QSpinBox*>("JvSpinEditMapPriority")->setValue(2);
            auto* alert = dlg->findChild<QSpinBox*>("JvSpinEditAlertDistance");
            auto* alertShown = dlg->findChild<QCheckBox*>("CheckBoxW");
            QVERIFY(!alertShown->isChecked());
            alert->setValue(200);
            QVERIFY(alertShown->isChecked());
            dlg->findChild<QCheckBox*>("CheckBoxDuplicates")->setChecked(true);
            whenModal("PoiListDlg", [&](QWidget* preview) {
                previewShown = true;
                QCOMPARE(preview->findChild<QLabel*>("LabelNoPOI")->text(), QString("5"));
                preview->findChild<QPushButton*>("OKBtn")->click();
            });
            // Dropped on the file box: the same as choosing it.
            QVERIFY(dropFile(dlg->findChild<PathEdit*>("FilenameEditPOI"), gpx));
            QCOMPARE(dlg->findChild<PathEdit*>("FilenameEditPOI")->text(), QString::fromStdString(gpx));
            dlg->findChild<QPushButton*>("OKBtn")->click();
        });
        p.action("AddPOIs1")->trigger();
        QVERIFY(previewShown);

        // In the database: four POIs in one new partition with the dialog's properties;
        // the broken record was reported.
        QCOMPARE(p.prompter.texts("warning"),
                 std::vector<std::string>{
                     "1 of 5 POIs were skipped because their coordinates could not be read."});
        QCOMPARE(p.prompter.texts("error"), std::vector<std::string>{});
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 4LL);
        QCOMPARE(p.scalar("select MapZoomLevel from PoiPartition_BaseAttributes"), 500000LL);
        QCOMPARE(p.scalar("select MapPriority from PoiPartition_BaseAttributes"), 2LL);
        QCOMPARE(p.scalar("select AlertDistance from PoiPartition_BaseAttributes"), 200LL);
        QVERIFY(!p.window->control<QProgressBar>("GaugeProgress")->isVisible());
        // The file is remembered for the batch rebuild.
        BatchList list(BatchList::pathFor(p.db().fileName()), "windows-1252");
        list.load();
        QCOMPARE(list.lines(), std::vector<std::string>{BatchList::lineFor(cat, gpx)});
        // The preview's records went with the dialog.
        QVERIFY(p.preview->getPoiStruct().empty());

        // The list shows them at once, in the order of import, the first current, located
        // on the map.
        const QStringList all{"Cafe Roma", "CAFE", "Le Cafe", "Bob's Diner"};
        QCOMPARE(p.names(), all);
        QCOMPARE(p.count(), QString("4"));
        QCOMPARE(p.grid()->currentIndex().row(), 0);
        QCOMPARE(p.model()->index(0, CategoryPoiModel::LatColumn).data().toString(), QString("50.087000"));
        QCOMPARE(p.model()->index(0, CategoryPoiModel::LonColumn).data().toString(), QString("14.421000"));
        QCOMPARE(p.detail("Name"), QString("Cafe Roma"));
        QCOMPARE(p.detail("_ID"), QString::number(p.model()->rowAt(0)->poiId));
        QCOMPARE(p.map.functions().back(), std::string("placeMarker"));
        QVERIFY(p.map.scripts.back().find("title: \"Cafe Roma\"},zoom : 10}") != std::string::npos);

        // Moving through the list locates each POI and shows its details ...
        p.grid()->setFocus();
        QTest::keyClick(p.grid(), Qt::Key_Down);
        QCOMPARE(p.currentName(), QString("CAFE"));
        QCOMPARE(p.detail("Name"), QString("CAFE"));
        QVERIFY(p.map.scripts.back().find("title: \"CAFE\"") != std::string::npos);
        // ... a quote in a name never reaches the map's script.
        QTest::keyClick(p.grid(), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(p.currentName(), QString("Bob's Diner"));
        QVERIFY(p.map.scripts.back().find("title: \"Bobs Diner\"") != std::string::npos);
        // ... and with "Locate on click only" only a click does.
        p.window->control<QCheckBox>("CheckBoxMapRefr")->setChecked(true);
        const size_t calls = p.map.scripts.size();
        QTest::keyClick(p.grid(), Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(p.currentName(), QString("Cafe Roma"));
        QCOMPARE(p.map.scripts.size(), calls);
        const QRect cell = p.grid()->visualRect(p.model()->index(2, 0));
        QTest::mouseClick(p.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(p.currentName(), QString("Le Cafe"));
        QCOMPARE(p.map.functions().back(), std::string("placeMarker"));
        QCOMPARE(p.map.scripts.size(), calls + 1);
        p.window->control<QCheckBox>("CheckBoxMapRefr")->setChecked(false);

        // The zoom field reaches the map on every change.
        p.window->control<QDoubleSpinBox>("JvSpinEditZoom")->setValue(12);
        QCOMPARE(p.map.scripts.back(), std::string("doZoom({ppoi : {},zoom : 12})"));

        // Searching filters as the person types; the count tells how many of the
        // category's POIs match.
        struct Search {
            const char* text;
            QStringList names;
            const char* count;
        };
        for (const Search& s : {Search{"caf", {"Cafe Roma", "CAFE"}, "2 of 4"},
                                Search{"%caf", {"Cafe Roma", "CAFE", "Le Cafe"}, "3 of 4"},
                                Search{"Bob's", {"Bob's Diner"}, "1 of 4"}, Search{"x' or 1=1 --", {}, "0 of 4"},
                                Search{"", all, "4"}}) {
            typeSearch(p.search(), QString::fromUtf8(s.text));
            QCOMPARE(p.search()->text(), QString::fromUtf8(s.text));
            QCOMPARE(p.names(), s.names);
            QCOMPARE(p.count(), QString(s.count));
            QCOMPARE(p.detail("Name"), s.names.value(0));
        }

        // A click into the search box selects its text, ready to be typed over.
        typeSearch(p.search(), "Le");
        QTest::mouseClick(p.search(), Qt::LeftButton, {}, QPoint(4, p.search()->height() / 2));
        QCOMPARE(p.search()->selectedText(), QString("Le"));
        typeSearch(p.search(), "");

        // A map page that is not ready yet gets nothing, and nothing is reported.
        p.map.ready = false;
        p.map.scripts.clear();
        p.action("Showallonmap1")->trigger();
        QTest::keyClick(p.grid(), Qt::Key_Down);
        QVERIFY(p.map.scripts.empty());
        QVERIFY(!p.pois().poisShowedOnMap());
        QVERIFY(p.prompter.texts("error").empty());
        QTest::keyClick(p.grid(), Qt::Key_Up);
        p.map.ready = true;

        // "Show all on map": one cluster, sent once.
        p.map.scripts.clear();
        p.action("Showallonmap1")->trigger();
        QCOMPARE(p.map.functions(), (std::vector<std::string>{"clearMarkerCluster", "addMarker", "addMarker",
                                                              "addMarker", "addMarker", "addMarkerCluster"}));
        QVERIFY(p.map.scripts.back().find("title: \"Cafe Roma\"},zoom : 12}") != std::string::npos);
        QVERIFY(p.pois().poisShowedOnMap());
        p.action("Showallonmap1")->trigger();
        QCOMPARE(p.map.scripts.size(), size_t(6));
        // While the cluster is shown, locating centres the map.
        QTest::keyClick(p.grid(), Qt::Key_Down);
        QCOMPARE(p.map.functions().back(), std::string("centerMap"));

        // "Delete POI" (the Delete key): the row goes, the next takes its place, the
        // count drops by one, nothing is asked. (The progress window took the activation.)
        p.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
        p.grid()->setFocus();
        QCOMPARE(p.currentName(), QString("CAFE"));
        QTest::keyClick(p.grid(), Qt::Key_Delete);
        QCOMPARE(p.names(), QStringList({"Cafe Roma", "Le Cafe", "Bob's Diner"}));
        QCOMPARE(p.currentName(), QString("Le Cafe"));
        QCOMPARE(p.count(), QString("3"));
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 3LL);
        QCOMPARE(p.prompter.texts("confirm"), std::vector<std::string>{});

        // Another category: the cluster leaves the map before anything else.
        p.map.scripts.clear();
        const int other =
            p.db().editCategory(std::nullopt, std::nullopt, "Empty", p.db().findCategory(cat)->iconId);
        p.tab().refreshTree(other);
        QVERIFY(!p.map.functions().empty());
        QCOMPARE(p.map.functions().front(), std::string("clearMarkerCluster"));
        QVERIFY(!p.pois().poisShowedOnMap());
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.count(), QString("0"));
        QCOMPARE(p.detail("Name"), QString());
        // An empty category: "Show all on map" only clears.
        p.map.scripts.clear();
        p.action("Showallonmap1")->trigger();
        QCOMPARE(p.map.functions(), std::vector<std::string>{"clearMarkerCluster"});
        QVERIFY(!p.pois().poisShowedOnMap());
    }

    // What a person does by hand is undone with Ctrl+Z and done again with Ctrl+Shift+Z:
    // the file after an undo is the file before, table by table.
    void undoRedoAndEdits() {
        Program p;
        const int cat = p.startWithCategory();
        p.addPois(cat, p.writeFile("cafes.gpx", kCafesGpx));
        const QStringList all{"Cafe Roma", "CAFE", "Le Cafe", "Bob's Diner"};
        QCOMPARE(p.names(), all);
        // The category's markers carry its own picture.
        const std::vector<std::string> calls = p.map.functions();
        QVERIFY(std::count(calls.begin(), calls.end(), "setMarkerIcon") > 0);
        QUndoStack* history = p.tab().undoStack();
        QCOMPARE(history->count(), 0);
        const auto before = p.tables();
        p.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.window.get()));

        // Two rows selected, Delete: both go, nothing is asked.
        p.grid()->setFocus();
        QTest::keyClick(p.grid(), Qt::Key_Down);
        QTest::keyClick(p.grid(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(p.pois().selectedPoiIds().size(), size_t(2));
        QTest::keyClick(p.grid(), Qt::Key_Delete);
        QCOMPARE(p.names(), QStringList({"Cafe Roma", "Bob's Diner"}));
        QCOMPARE(p.count(), QString("2"));
        QVERIFY(p.prompter.texts("confirm").empty());
        const auto deleted = p.tables();
        QCOMPARE(history->count(), 1);

        // Ctrl+Z: back, table by table; Ctrl+Shift+Z: gone again.
        QTest::keyClick(p.grid(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(p.names(), all);
        QCOMPARE(p.count(), QString("4"));
        QVERIFY(p.tables() == before);
        QTest::keyClick(p.grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(p.names(), QStringList({"Cafe Roma", "Bob's Diner"}));
        QVERIFY(p.tables() == deleted);
        QTest::keyClick(p.grid(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(p.tables() == before);

        // "Show selected on map": only the selected rows, as markers that can be dragged;
        // "Show all on map" afterwards shows every POI.
        QTest::keyClick(p.grid(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(p.grid(), Qt::Key_Down, Qt::ShiftModifier);
        p.map.scripts.clear();
        p.action("Showselectedonmap1")->trigger();
        QCOMPARE(p.map.functions(),
                 (std::vector<std::string>{"clearMarkerCluster", "addMarker", "addMarker", "addMarkerCluster"}));
        QVERIFY(p.map.scripts[1].find("title: \"Cafe Roma\", id: ") != std::string::npos);
        p.map.scripts.clear();
        p.action("Showallonmap1")->trigger();
        const std::vector<std::string> shown = p.map.functions();
        QCOMPARE(std::count(shown.begin(), shown.end(), "addMarker"), 4L);
        p.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.window.get()));
        p.grid()->setFocus();

        // Sorting by a column is the query's; a third click brings back the order of import.
        auto* header = p.grid()->horizontalHeader();
        const QPoint nameCaption(header->sectionViewportPosition(0) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameCaption);
        QCOMPARE(p.names(), QStringList({"Bob's Diner", "CAFE", "Cafe Roma", "Le Cafe"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameCaption);
        QCOMPARE(p.names(), QStringList({"Le Cafe", "Cafe Roma", "CAFE", "Bob's Diner"}));
        const QPoint latCaption(header->sectionViewportPosition(1) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, latCaption);
        QCOMPARE(p.names(), QStringList({"Bob's Diner", "Le Cafe", "Cafe Roma", "CAFE"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, latCaption);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, latCaption);
        QCOMPARE(p.names(), all);

        // Editing a detail stores it; a bad position is refused and the panel shows the file.
        QCOMPARE(p.currentName(), QString("Cafe Roma"));
        p.detailItem("Street")->setText(1, "Na Prikope");
        QCOMPARE(p.detail("Street"), QString("Na Prikope"));
        p.detailItem("Name")->setText(1, "Cafe Milano");
        QCOMPARE(p.names().first(), QString("Cafe Milano"));
        p.detailItem("Latitude")->setText(1, "95");
        QCOMPARE(p.prompter.texts("error"),
                 std::vector<std::string>{"The latitude must be a number from -90 to 90."});
        QCOMPARE(p.detail("Latitude"), QString("50.0870000"));
        // The undone delete made way for the two edits.
        QCOMPARE(history->count(), 2);
        history->undo();
        history->undo();
        QVERIFY(p.tables() == before);

        // A marker dragged on the map moves the POI; the move is a step too.
        const long long id = p.model()->rowAt(2)->poiId;
        p.map.send("ardelon:moved " + std::to_string(id) + " 48.8600000 2.3400000");
        QCOMPARE(p.scalar("select Coordinate from Poi_BaseAttributes where Poi_ID=" + std::to_string(id)),
                 static_cast<long long>(encodeCoordinate(48.86, 2.34)));
        QCOMPARE(p.model()->index(2, CategoryPoiModel::LatColumn).data().toString(), QString("48.860000"));
        history->undo();
        QVERIFY(p.tables() == before);

        // "Add POI here" after a right click on the map.
        p.pois().setMapMenu([](QWidget*) { return true; });
        p.prompter.answerText("Picnic");
        p.map.send("ardelon:menu 51.0000000 7.0000000");
        QCOMPARE(p.names().last(), QString("Picnic"));
        QCOMPARE(p.count(), QString("5"));
        history->undo();
        QCOMPARE(p.names(), all);
        QVERIFY(p.tables() == before);

        // The whole category's POIs: asked first, undone like the rest.
        p.prompter.answerYes();
        p.action("DeletePOIs1")->trigger();
        QCOMPARE(p.model()->rowCount(), 0);
        history->undo();
        QCOMPARE(p.names(), all);
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 4LL);

        // An import is no step, and the steps before it are forgotten.
        p.grid()->setFocus();
        QTest::keyClick(p.grid(), Qt::Key_Delete);
        QVERIFY(history->count() > 0);
        whenModal("db3AddPOIsDlg", [&](QWidget* dlg) {
            whenModal("PoiListDlg", [](QWidget* preview) { preview->findChild<QPushButton*>("OKBtn")->click(); });
            QVERIFY(dropFile(dlg->findChild<PathEdit*>("FilenameEditPOI"), p.writeFile("more.gpx", kCafesGpx)));
            dlg->findChild<QPushButton*>("OKBtn")->click();
        });
        p.action("AddPOIs1")->trigger();
        QCOMPARE(history->count(), 0);
    }

    void addPoisDialogRules() {
        Program p;
        const int cat = p.startWithCategory();
        const std::string asc = p.writeFile("shops.asc", kShopsAsc);

        // OK without a file keeps the dialog open with the message; Cancel adds nothing.
        whenModal("db3AddPOIsDlg", [&](QWidget* dlg) {
            dlg->findChild<QPushButton*>("OKBtn")->click();
            QVERIFY(dlg->isVisible());
            QCOMPARE(p.prompter.texts("information"), std::vector<std::string>{"Fill all required values!"});
            // A file of another kind is refused; the field does not name it.
            const std::string csv = p.writeFile("list.txt", "1,2,x\n");
            QVERIFY(dropFile(dlg->findChild<PathEdit*>("FilenameEditPOI"), csv));
            QCOMPARE(p.prompter.texts("error"), std::vector<std::string>{"Unknown file extension!"});
            QCOMPARE(dlg->findChild<PathEdit*>("FilenameEditPOI")->text(), QString());
            // Without the preview the file is read quietly.
            dlg->findChild<QCheckBox*>("CheckBoxPreviewPOI")->setChecked(false);
            QVERIFY(dropFile(dlg->findChild<PathEdit*>("FilenameEditPOI"), asc));
            QCOMPARE(p.preview->getPoiStruct().size(), size_t(2));
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        p.action("AddPOIs1")->trigger();
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 0LL);
        QVERIFY(!fs::exists(BatchList::pathFor(p.db().fileName())));
        // The preview choice is kept in the dialog's own section.
        QCOMPARE(p.settings->readString("db3AddPOIsDlg\\CheckBoxPreviewPOI_Checked", ""),
                 std::string("FALSE"));

        // With a partition: its properties are shown (zoom divided by 100) and locked;
        // "Delete current POIs before add!" is offered and turns the duplicate check off.
        p.addPois(cat, asc);
        p.db().connection().exec(
            "update PoiPartition_BaseAttributes set MapZoomLevel=123456, AlertDistance=50");
        p.action("Showallonmap1")->trigger();
        QVERIFY(p.pois().poisShowedOnMap());
        p.map.scripts.clear();
        whenModal("db3AddPOIsDlg", [&](QWidget* dlg) {
            auto* zoom = dlg->findChild<QSpinBox*>("JvSpinEditMapZoomLevel");
            QCOMPARE(zoom->value(), 1234);
            QVERIFY(!zoom->isEnabled());
            QCOMPARE(dlg->findChild<QSpinBox*>("JvSpinEditAlertDistance")->value(), 50);
            QVERIFY(dlg->findChild<QCheckBox*>("CheckBoxW")->isChecked());
            auto* delCurrent = dlg->findChild<QCheckBox*>("CheckBoxDelCurrent");
            auto* dupl = dlg->findChild<QCheckBox*>("CheckBoxDuplicates");
            QVERIFY(delCurrent->isEnabled());
            QTest::mouseClick(delCurrent, Qt::LeftButton, {}, QPoint(5, delCurrent->height() / 2));
            QVERIFY(delCurrent->isChecked());
            QVERIFY(!dupl->isEnabled());
            QVERIFY(dropFile(dlg->findChild<PathEdit*>("FilenameEditPOI"), asc));
            QTest::keyClick(dlg, Qt::Key_Return); // Enter is OK
        });
        p.action("AddPOIs1")->trigger();
        // Replaced, not appended; the new partition keeps the old properties.
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 2LL);
        QCOMPARE(p.scalar("select count(*) from PoiPartition_BaseAttributes"), 1LL);
        QCOMPARE(p.scalar("select MapZoomLevel from PoiPartition_BaseAttributes"), 123400LL);
        QCOMPARE(p.names(), QStringList({"Corner shop", "Baker"}));
        QCOMPARE(p.count(), QString("2"));
        // The list was read afresh and the old cluster left the map.
        QCOMPARE(p.map.functions().front(), std::string("clearMarkerCluster"));
        QVERIFY(!p.pois().poisShowedOnMap());

        // A category with child categories takes no POIs.
        const int child = p.db().editCategory(std::nullopt, cat, "Sub", p.db().findCategory(cat)->iconId);
        QVERIFY(child > 0);
        p.tab().refreshTree(cat);
        p.prompter.clear();
        p.action("AddPOIs1")->trigger();
        QCOMPARE(p.prompter.texts("warning"),
                 std::vector<std::string>{"Cannot add POIs to parent category!"});
    }

    // "Online": the catalogue dialog downloads a file, which is read like a chosen one.
    void onlineButtonReadsTheDownload() {
        CatalogueServer server;
        server.put("ardelon.json", R"({"Ardelon POIs": {"url": ")" + server.url("files/") +
                                       R"(", "poitype": "gpx", "compression": false, "updated": "x",
                                       "categories": [{"name": "Cafes", "gpx": "cafes.gpx"}]}})");
        server.put("velmora_com.json", "{}");
        server.put("files/cafes.gpx", kCafesGpx);
        Program p;
        const char* oldTmp = std::getenv("TMPDIR");
        const std::string savedTmp = oldTmp ? oldTmp : "";
        ::setenv("TMPDIR", p.dir.path().c_str(), 1);
        p.startWithCategory();
        p.settings->writeString(keys::CatalogueBaseUrl, server.url());

        QString field;
        whenModal("db3AddPOIsDlg", [&](QWidget* dlg) {
            dlg->findChild<QCheckBox*>("CheckBoxPreviewPOI")->setChecked(false);
            whenModal("OnlinePoiDlg", [&](QWidget* online) {
                auto* tree = online->findChild<QTreeWidget*>("TreeView1");
                tree->setCurrentItem(tree->topLevelItem(0)->child(0));
                online->findChild<QPushButton*>("OKBtn")->click();
            });
            dlg->findChild<QPushButton*>("btnOnline")->click();
            field = dlg->findChild<PathEdit*>("FilenameEditPOI")->text();
            QCOMPARE(p.preview->getPoiStruct().size(), size_t(5));
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        p.action("AddPOIs1")->trigger();
        if (oldTmp)
            ::setenv("TMPDIR", savedTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        QVERIFY2(field.endsWith("/cafes.gpx"), qPrintable(field));
        QVERIFY(field.startsWith(QString::fromStdString(p.dir.path() + "/ardelon-")));
        QCOMPARE(p.prompter.texts("error"), std::vector<std::string>{});
    }

    void detailsDeletePoisAndExtraction() {
        Program p;
        const int cat = p.startWithCategory("Shops: food/drink");
        const std::string asc = p.writeFile("shops.asc", kShopsAsc);

        // An empty category: a warning, and nobody is asked where to save nothing.
        p.action("ExtractPOIs1")->trigger();
        QCOMPARE(p.prompter.texts("warning"), std::vector<std::string>{"Category has no POIs!"});
        QCOMPARE(p.saveQuestions, 0);

        p.addPois(cat, asc);
        QCOMPARE(p.names(), QStringList({"Corner shop", "Baker"}));
        QCOMPARE(p.detail("Name"), QString("Corner shop"));
        QCOMPARE(p.detail("City"), QString("Praha 4"));
        QCOMPARE(p.detail("Region"), QString("Praha"));
        QCOMPARE(p.detail("House#"), QString("12"));
        QCOMPARE(p.detail("Phone#"), QString("0042"));
        QCOMPARE(p.detail("Country"), QString("CZ"));
        QTest::keyClick(p.grid(), Qt::Key_Down);
        QCOMPARE(p.detail("Name"), QString("Baker"));
        QCOMPARE(p.detail("City"), QString("Brno"));
        QCOMPARE(p.detail("Street"), QString("Masarykova"));
        QCOMPARE(p.detail("Region"), QString());
        QCOMPARE(p.detail("Phone#"), QString());

        // Extraction: the save dialog suggests the cleaned category name; the file holds
        // every POI in the extended form.
        const std::string target = p.dir.file("out.asc");
        QString suggested;
        p.pois().setSaveFileChooser([&](QWidget*, const QString& s) {
            suggested = s;
            return QString::fromStdString(target);
        });
        p.action("ExtractPOIs1")->trigger();
        QCOMPARE(QFileInfo(suggested).fileName(), QString("Shops_ food_drink.asc"));
        QVERIFY(fs::exists(target));
        const std::vector<std::string> lines = splitLines(readFileBytes(target));
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0],
                 std::string("14.443444, 50.050892, \"Corner shop\", \"CZ\", \"Praha\", \"Praha 4\", "
                             "\"Na Pankraci\", \"12\", \"0042\""));
        QCOMPARE(p.prompter.texts("information").back(), "Saved as: '" + target + "'");
        // A cancelled save dialog writes nothing.
        fs::remove(target);
        p.pois().setSaveFileChooser([](QWidget*, const QString&) { return QString(); });
        p.action("ExtractPOIs1")->trigger();
        QVERIFY(!fs::exists(target));

        // "Delete POIs" asks first; No keeps everything.
        p.prompter.answerNo();
        p.action("DeletePOIs1")->trigger();
        QCOMPARE(p.prompter.texts("confirm"), std::vector<std::string>{"Delete all pois for this category?"});
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 2LL);
        QCOMPARE(p.model()->rowCount(), 2);
        // Yes: POIs, partition and batch-list lines go; list and count follow.
        p.prompter.answerYes();
        p.action("DeletePOIs1")->trigger();
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 0LL);
        QCOMPARE(p.scalar("select count(*) from PoiPartition_Category_Relation"), 0LL);
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.count(), QString("0"));
        QCOMPARE(p.detail("City"), QString());
        BatchList list(BatchList::pathFor(p.db().fileName()), "windows-1252");
        list.load();
        QVERIFY(list.lines().empty());
        // A file that fails to open closes the connection: the page empties.
        p.addPois(cat, asc);
        QCOMPARE(p.model()->rowCount(), 2);
        p.tab().openFile(QString::fromStdString(p.writeFile("junk.db3", "not a database\n")));
        QCOMPARE(p.prompter.texts("error").size(), size_t(1));
        QCOMPARE(p.model()->rowCount(), 0);
        QCOMPARE(p.count(), QString());
        QCOMPARE(p.detail("Name"), QString());
        QVERIFY(!p.search()->isEnabled());
        for (const char* name : {"AddPOIs1", "DeletePOIs1", "ExtractPOIs1", "Delete2", "Showallonmap1"})
            QVERIFY2(!p.action(name)->isEnabled(), name);
    }

    void batchRebuild() {
        Program p;
        const int cat = p.startWithCategory();
        // Without a batch list there is nothing to rebuild.
        p.action("Batchpoirebuild1")->trigger();
        const std::string listPath = BatchList::pathFor(p.db().fileName());
        QCOMPARE(p.prompter.texts("information"),
                 std::vector<std::string>{"File '" + listPath + "' not found!\r\nAdd some POIs 1st."});

        const std::string asc = p.writeFile("shops.asc", kShopsAsc);
        p.addPois(cat, asc);
        BatchList list(listPath, "windows-1252");
        list.load();
        list.add(cat, p.dir.file("gone.asc"));
        list.add(9999, asc);
        list.save();
        // The file changed since: the rebuild replaces the POIs with its new content.
        p.writeFile("shops.asc", "1.5, 2.5, \"Kiosk\"\n");
        p.prompter.clear();
        whenModal("db3BatchRebuildDlg", [&](QWidget* dlg) {
            QVERIFY(dlg->windowTitle().endsWith(QString::fromStdString(" [" + listPath + "]")));
            auto* rows = dlg->findChild<QTreeWidget*>("ListViewBatch");
            QCOMPARE(rows->topLevelItemCount(), 3);
            QCOMPARE(rows->topLevelItem(0)->text(0), QString("Coffee"));
            QCOMPARE(rows->topLevelItem(0)->checkState(0), Qt::Checked);
            QCOMPARE(rows->topLevelItem(1)->text(2), QString("File not found!"));
            QCOMPARE(rows->topLevelItem(2)->text(2), QString("Category not found!"));
            // Rows without their file or category cannot be checked.
            for (int r : {1, 2}) {
                rows->topLevelItem(r)->setCheckState(0, Qt::Checked);
                QCOMPARE(rows->topLevelItem(r)->checkState(0), Qt::Unchecked);
            }
            dlg->findChild<QPushButton*>("ButtonRun")->click();
            QCOMPARE(rows->topLevelItem(0)->text(2), QString("Done."));
            QCOMPARE(rows->topLevelItem(0)->checkState(0), Qt::Unchecked);
            QCOMPARE(rows->topLevelItem(1)->text(2), QString("Skipped."));
            QVERIFY(dlg->isVisible()); // stays open to show how it went
            dlg->findChild<QPushButton*>("CancelBtn")->click();
        });
        p.action("Batchpoirebuild1")->trigger();
        QCOMPARE(p.prompter.texts("information"), std::vector<std::string>{"Batch job finished!"});
        QCOMPARE(p.scalar("select count(*) from Poi_BaseAttributes"), 1LL);
        // The list shows the new POIs, not the old ones.
        QCOMPARE(p.names(), QStringList({"Kiosk"}));
    }

    // The list reads pages as the view needs them; a search list grows as it scrolls.
    void lazyList() {
        Program p;
        const int cat = p.startWithCategory();
        std::string asc;
        for (int i = 0; i < 1000; ++i)
            asc += std::to_string(10 + i * 0.001) + ", 50.5, \"" + (i % 2 ? "odd " : "even ") +
                   std::to_string(i) + "\"\n";
        p.addPois(cat, p.writeFile("many.asc", asc));
        CategoryPoiModel* m = p.model();
        QVERIFY(m->isComplete());
        QCOMPARE(m->rowCount(), 1000);
        QCOMPARE(p.count(), QLocale().toString(1000)); // in the user's locale
        QCOMPARE(m->index(999, 0).data().toString(), QString("odd 999"));

        typeSearch(p.search(), "even");
        QVERIFY(!m->isComplete());
        QCOMPARE(m->rowCount(), CategoryPoiModel::kPageSize);
        QVERIFY(m->canFetchMore({}));
        p.grid()->scrollToBottom();
        QTRY_VERIFY(m->rowCount() > CategoryPoiModel::kPageSize);
        QVERIFY(m->ensureRow(499));
        QCOMPARE(m->rowCount(), 500);
        QVERIFY(!m->ensureRow(500));
        QVERIFY(m->isComplete());
        QCOMPARE(m->index(499, 0).data().toString(), QString("even 998"));
        // "Show all on map" takes the whole filtered list, not only what was read.
        typeSearch(p.search(), "%9");
        p.map.scripts.clear();
        p.action("Showallonmap1")->trigger();
        const auto calls = p.map.functions();
        QCOMPARE(std::count(calls.begin(), calls.end(), std::string("addMarker")), 271L);
    }

    // A large list shows its first rows before it is counted; the count and then an
    // index in memory follow from a worker, and a change of the file drops the index.
    void listCountedAndIndexedInTheBackground() {
        Program p;
        const int cat = p.startWithCategory();
        CategoryPoiModel* m = p.model();
        // What a category of millions does, on a small one: never counted in the list's
        // own time, and indexed.
        m->setCountBudget(std::chrono::milliseconds(0));
        m->setIndexMinRows(100);
        std::string asc;
        for (int i = 0; i < 1000; ++i)
            asc += std::to_string(10 + i * 0.001) + ", 50.5, \"" + (i % 2 ? "odd " : "even ") + std::to_string(i) +
                   "\"\n";
        p.addPois(cat, p.writeFile("many.asc", asc));
        QCOMPARE(m->rowCount(), CategoryPoiModel::kPageSize);
        QVERIFY(!m->total());
        QCOMPARE(p.count(), QString());
        QCOMPARE(p.currentName(), QString("even 0"));
        QTRY_COMPARE(m->rowCount(), 1000);
        QCOMPARE(p.count(), QLocale().toString(1000));
        QCOMPARE(m->index(999, 0).data().toString(), QString("odd 999"));
        QTRY_VERIFY(m->hasIndex());

        // From the index: the whole search list and its exact count at once.
        const QString of = QStringLiteral("%1 of %2");
        typeSearch(p.search(), "even");
        QVERIFY(m->isComplete());
        QCOMPARE(m->rowCount(), 500);
        QCOMPARE(p.count(), of.arg(QLocale().toString(500), QLocale().toString(1000)));
        QCOMPARE(m->index(499, 0).data().toString(), QString("even 998"));
        p.grid()->sortByColumn(CategoryPoiModel::NameColumn, Qt::DescendingOrder);
        QCOMPARE(m->index(0, 0).data().toString(), QString("even 998"));
        QCOMPARE(m->index(499, 0).data().toString(), QString("even 0"));
        p.grid()->sortByColumn(-1, Qt::AscendingOrder);

        // A POI deleted over the connection, behind the list's back: the next search reads
        // the file again rather than the index.
        const long long gone = m->rowAt(0)->poiId;
        p.db().connection().exec("delete from Poi_BaseAttributes where Poi_ID=" + std::to_string(gone));
        typeSearch(p.search(), "even ");
        QVERIFY(!m->hasIndex());
        QCOMPARE(m->index(0, 0).data().toString(), QString("even 2"));

        // Deleting through the list reads the category afresh, index and all.
        typeSearch(p.search(), "");
        p.tab().reloadCategories(cat);
        QTRY_VERIFY(m->hasIndex());
        QCOMPARE(p.currentName(), QString("odd 1"));
        p.action("Delete2")->trigger();
        QVERIFY(!m->hasIndex());
        QTRY_VERIFY(m->hasIndex());
        typeSearch(p.search(), "odd 1");
        QCOMPARE(p.names().first(), QString("odd 11"));
        QCOMPARE(m->rowCount(), 55);
        QCOMPARE(p.count(), of.arg(QLocale().toString(55), QLocale().toString(998)));

        // A row far down a list not yet counted is reached by counting, not page by page.
        typeSearch(p.search(), "");
        p.tab().reloadCategories(cat);
        QVERIFY(!m->total());
        QVERIFY(m->ensureRow(900));
        QVERIFY(m->total());
        QCOMPARE(m->rowCount(), 998);
    }
};

QTEST_MAIN(Db3PoisTest)
#include "Db3PoisTest.moc"
