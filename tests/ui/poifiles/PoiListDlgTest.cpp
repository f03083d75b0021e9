/*
 * Qt Test cases for the POI list preview dialog. Each case builds a Fixture that owns a temporary
 * program folder, its settings, a recording map page and a scripted prompter. The case then drives
 * the dialog through pickFile, simulated clicks, keys and drops, and checks the list model, the
 * count label, the prompter's messages and the scripts the page recorded. Cases that expect map
 * scripts first call showAndWaitForPage, because scripts are sent only once the page is ready. The
 * zoom case calls reopen to check what one dialog stores and the next one restores.
 */
#include "ModelCheck.h"
#include "TestDir.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/ui/PathEdit.h"
#include "mapview/RecordingMapPage.h"
#include "poifiles/ui/PoiListModel.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMimeData>
#include <QSpinBox>
#include <QTableView>
#include <QLocale>
#include <QTest>

#include <fstream>

using namespace ardelon;

namespace {

// Binary mode writes each "\n" unchanged on every platform. The temporary stream is flushed and
// closed at the end of the statement, so the file is complete before it is read.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One preview window over a temporary program folder, with a recording map page and
// scripted messages instead of a browser and message boxes.
struct Fixture {
    TestDir dir;
    // Members are initialised in declaration order, so dir must come before paths and paths before
    // settings, which reads paths.settingsFile.
    AppPaths paths = AppPaths::forFolder(dir.path());
    Settings settings{paths.settingsFile};
    // The dialog holds pointers to page and prompter. Because dlg is declared after them, it is
    // destroyed before them.
    RecordingMapPage page;
    ScriptedPrompter prompter;
    // Collects every URL the dialog would open in a browser.
    std::vector<QUrl> opened;
    std::unique_ptr<TPoiListDlg> dlg;

    Fixture() { reopen(); }

    void reopen() {
        // The old dialog must be gone before the new one is built, so the new one reads from
        // settings what the old one wrote there.
        dlg.reset(); // saves its stored properties first
        dlg = std::make_unique<TPoiListDlg>(settings, paths, nullptr, &page, &prompter);
        // Each progress window the dialog asks for is a RecordingProgress, so no real progress
        // window appears.
        dlg->setProgressFactory(
            [](QWidget*, const QString&) { return std::make_unique<RecordingProgress>(); });
        // The lambda captures this. That stays valid because the fixture owns the dialog and
        // outlives it.
        dlg->setUrlOpener([this](const QUrl& url) { opened.push_back(url); });
        checkItemModels(dlg.get());
    }
    std::string file(const std::string& name, const std::string& text) {
        std::string path = dir.file(name);
        writeFile(path, text);
        return path;
    }
    // findChild looks the widget up by its object name and returns null when there is none.
    // Callers dereference the result directly.
    template <typename W> W* child(const char* name) { return dlg->findChild<W*>(QString::fromLatin1(name)); }
    QTableView* list() { return child<QTableView>("JvLV"); }
    QString count() { return child<QLabel>("LabelNoPOI")->text(); }
    // The "Show all on map" link being enabled is the sign that the page is ready. The function
    // returns false if the window is not exposed or the link stays disabled for 2000 ms.
    bool showAndWaitForPage() {
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            return false;
        auto* link = child<QLabel>("LinkLabelShowAllOnMap");
        return QTest::qWaitFor([link] { return link->isEnabled(); }, 2000);
    }
    void clickRow(int row) {
        QTableView* v = list();
        // visualRect is in viewport coordinates, which is why the click goes to the viewport and
        // not to the view.
        QRect r = v->visualRect(v->model()->index(row, 0));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    }
};

// A comment line plus three records, in the order lon, lat, name. Two names start with B, so a
// prefix search can tell "B" (Beta, row 1) from "BR" (Bravo, row 2).
const char* kAbcAsc = "; three POIs\n"
                      "14.1, 50.1, \"Alpha\"\n"
                      "14.2, 50.2, \"Beta\"\n"
                      "14.3, 50.3, \"Bravo\"\n";

} // namespace

class PoiListDlgTest : public QObject {
    Q_OBJECT
private slots:
    void captionControlsAndMapAddress() {
        Fixture f;
        QCOMPARE(f.dlg->windowTitle(), QString("Imported POI list preview"));
        for (const char* name :
             {"FilenameEditPOI", "JvLV", "LabelNoPOI", "OKBtn", "JvSpinEditZoom", "LinkLabelShowAllOnMap"})
            QVERIFY2(f.dlg->findChild<QWidget*>(name), name);
        QCOMPARE(f.count(), QString("0"));
        QCOMPARE(f.child<QSpinBox>("JvSpinEditZoom")->value(), 10);
        QVERIFY(!f.child<QLabel>("LinkLabelShowAllOnMap")->isEnabled());
        // Building the dialog loads the page exactly once, at an address made from programDir and
        // the version.
        QCOMPARE(f.page.loads.size(), size_t(1));
        QCOMPARE(QString::fromStdString(f.page.loads[0]),
                 QString("file://%1map/index.html?v=%2")
                     .arg(QString::fromStdString(f.paths.programDir), ARDELON_VERSION));
        auto* model = f.list()->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QString("Name"));
        // Column 0 is the name and column 2 the latitude, so column 1 holds the longitude (14.2
        // for Beta in the next case).
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Lat"));
    }

    void anExtractWaitsForItsTagFilter() {
        Fixture f;
        const std::string path = f.file("area.osm",
                                        "<osm version='0.6'>\n"
                                        " <node id='1' lon='13.4' lat='52.5'><tag k='amenity' v='fuel'/></node>\n"
                                        " <node id='2' lon='13.5' lat='52.6'><tag k='highway' v='speed_camera'/>"
                                        "<tag k='maxspeed' v='30'/></node>\n</osm>\n");
        auto* row = f.child<QWidget>("OsmFilterRow");
        // Before any .osm file is picked, the tag filter row is hidden.
        QVERIFY(row && row->isHidden());
        // Picked without a filter: nothing is read, nothing is said, the box is offered.
        f.dlg->pickFile(QString::fromStdString(path));
        // With no filter set, picking the .osm file gives no message and an empty list, and only
        // shows the row.
        QVERIFY(f.prompter.messages().empty());
        QVERIFY(!row->isHidden());
        QCOMPARE(f.count(), QString("0"));
        // Only node 2 has highway=speed_camera. Its entry is listed as "Camera (30)", which
        // carries its maxspeed value.
        f.child<QLineEdit>("EditOsmTags")->setText("highway=speed_camera as Camera");
        // Clicking Apply reads the file with the new filter.
        QTest::mouseClick(f.child<QPushButton>("ButtonOsmApply"), Qt::LeftButton);
        QCOMPARE(f.count(), QString("1"));
        QCOMPARE(f.list()->model()->index(0, 0).data().toString(), QString("Camera (30)"));
        QCOMPARE(f.dlg->GetFileName(), path);
        // The filter comes back as a batch option, with the whole expression quoted.
        QCOMPARE(f.dlg->osmQuery().toBatchOptions(), std::string("tags=\"highway=speed_camera as Camera\""));
        // Another filter on the file shown reads it again.
        f.child<QLineEdit>("EditOsmTags")->setText("amenity");
        // Return in the edit applies the filter as well. "amenity" matches only node 1, which is
        // listed under its value, "fuel".
        QTest::keyClick(f.child<QLineEdit>("EditOsmTags"), Qt::Key_Return);
        QCOMPARE(f.list()->model()->index(0, 0).data().toString(), QString("fuel"));
        // A faulty filter is one message, and the list keeps what it showed.
        f.child<QLineEdit>("EditOsmTags")->setText("amenity=");
        // "amenity=" has no value. It is rejected with one message, and the count stays at the 1
        // from before.
        f.dlg->applyOsmTags();
        QCOMPARE(f.prompter.messages().size(), size_t(1));
        QCOMPARE(f.count(), QString("1"));
        // An ordinary file hides the row again.
        f.dlg->pickFile(QString::fromStdString(f.file("poi.asc", kAbcAsc)));
        // Picking an .asc file hides the OSM row again.
        QVERIFY(row->isHidden());
    }

    void loadsAFileIntoTheList() {
        Fixture f;
        // The mixed-case ".Asc" extension is still read as an ASC file.
        std::string path = f.file("poi.Asc", kAbcAsc);
        f.dlg->pickFile(QString::fromStdString(path));
        QVERIFY(f.prompter.messages().empty());
        QCOMPARE(f.list()->model()->rowCount(), 3);
        QCOMPARE(f.count(), QString("3"));
        QCOMPARE(f.dlg->GetFileName(), path);
        QCOMPARE(f.child<PathEdit>("FilenameEditPOI")->text(), QString::fromStdString(path));
        auto* model = f.list()->model();
        QCOMPARE(model->index(1, 0).data().toString(), QString("Beta"));
        // Column 1 shows the first number of the record (14.2) and column 2 the second (50.2).
        QCOMPARE(model->index(1, 1).data().toString(), QString("14.2"));
        QCOMPARE(model->index(1, 2).data().toString(), QString("50.2"));
        std::vector<std::string> lines;
        // getAscFormat gives one line per POI, 3 here. The comment line of the file is not
        // counted.
        f.dlg->getAscFormat(lines);
        QCOMPARE(lines.size(), size_t(3));
    }

    void recordsWithoutAPositionAreCountedAndGreyedOut() {
        Fixture f;
        f.dlg->pickFile(QString::fromStdString(
            f.file("far.asc", std::string(kAbcAsc) + "14.5, 91, \"Pole\"\n181, 50.5, \"Date line\"\n"
                                                      "x, 50.6, \"Unreadable\"\n-180, -90, \"Corner\"\n")));
        // The count is 7 because every record is listed, including the three that will be skipped
        // on import.
        QCOMPARE(f.count(), QString("7"));
        auto* skipped = f.child<QLabel>("LabelSkippedPOI");
        QVERIFY(skipped);
        QVERIFY(!skipped->isHidden());
        QCOMPARE(skipped->text(), QString("(3 without a valid position, skipped on import)"));
        auto* model = f.list()->model();
        // Rows 3, 4 and 5 carry a foreground colour. The valid rows 2 and 6 have none.
        QVERIFY(!model->index(2, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(model->index(3, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(model->index(4, 1).data(Qt::ForegroundRole).isValid());
        QVERIFY(model->index(5, 2).data(Qt::ForegroundRole).isValid());
        QVERIFY(!model->index(6, 0).data(Qt::ForegroundRole).isValid());
        // "Show all on map" places none of them.
        QVERIFY(f.showAndWaitForPage());
        f.page.scripts.clear();
        f.dlg->showAllOnMap();
        // No script sent the out-of-range latitude 91 or longitude 181.
        for (const std::string& script : f.page.scripts)
            QVERIFY2(script.find("lat: 91") == std::string::npos && script.find("lon: 181") == std::string::npos,
                     script.c_str());

        f.dlg->pickFile(QString::fromStdString(f.file("good.asc", kAbcAsc)));
        // A file with only valid records hides the skipped label again.
        QVERIFY(skipped->isHidden());
    }

    // A table's guessed mapping is shown as a row of combo boxes; choosing another field
    // for a column reads the file again, and the list, the count and the map follow.
    void tableMappingRowDrivesListCountAndMap() {
        Fixture f;
        QVERIFY(f.showAndWaitForPage());
        // The CSV file uses ';' as separator and decimal commas. MappingColumn2 is the second
        // column, Lat, and MappingColumn4 the fourth, Alt, for which no field was guessed.
        f.dlg->pickFile(QString::fromStdString(
            f.file("poi.csv", "Name;Lat;Lon;Alt\nAlpha;48,1;11,5;95\nBravo;50,2;12,5;30\n")));
        QCOMPARE(f.count(), QString("2"));
        auto* skipped = f.child<QLabel>("LabelSkippedPOI");
        QVERIFY(skipped->isHidden());
        auto* latBox = f.child<QComboBox>("MappingColumn2");
        auto* altBox = f.child<QComboBox>("MappingColumn4");
        QVERIFY(latBox && altBox);
        QVERIFY(!f.child<QWidget>("ColumnMapping")->isHidden());
        QCOMPARE(latBox->currentData().toInt(), static_cast<int>(PoiField::Lat));
        QCOMPARE(altBox->currentData().toInt(), static_cast<int>(PoiField::None));

        f.page.scripts.clear();
        const int latIndex = altBox->findData(static_cast<int>(PoiField::Lat));
        altBox->setCurrentIndex(latIndex);
        // setCurrentIndex does not emit activated; Qt emits it only on a user's choice. It is
        // emitted by hand here to act as that choice.
        emit altBox->activated(latIndex);
        // The field moved: the old column gives it up, Alpha is now off the earth.
        QCOMPARE(latBox->currentData().toInt(), static_cast<int>(PoiField::None));
        QCOMPARE(f.count(), QString("2"));
        QVERIFY(!skipped->isHidden());
        QCOMPARE(skipped->text(), QString("(1 without a valid position, skipped on import)"));
        QCOMPARE(f.list()->model()->index(1, PoiListModel::LatColumn).data().toString(), QString("30"));
        // Only Bravo is placed, at its new latitude.
        std::vector<std::string> placed;
        for (const std::string& script : f.page.scripts)
            if (script.find("title:") != std::string::npos)
                placed.push_back(script);
        QCOMPARE(placed.size(), size_t(1));
        // The decimal comma in "12,5" is read as 12.5.
        QVERIFY2(placed[0].find("lat: 30, lon: 12.5, title: \"Bravo\"") != std::string::npos, placed[0].c_str());
        // The cluster is added after the markers.
        QCOMPARE(f.page.functions().back(), std::string("addMarkerCluster"));

        // A mapping without coordinates is refused: the message, and the list stays.
        const int noneIndex = altBox->findData(static_cast<int>(PoiField::None));
        // Choosing None for column 4 leaves the mapping without a latitude.
        altBox->setCurrentIndex(noneIndex);
        emit altBox->activated(noneIndex);
        QCOMPARE(f.prompter.texts("error").size(), size_t(1));
        // The refused choice is undone, and the combo box shows Lat again.
        QCOMPARE(altBox->currentData().toInt(), static_cast<int>(PoiField::Lat));
        QCOMPARE(f.list()->model()->index(1, PoiListModel::LatColumn).data().toString(), QString("30"));

        // Another kind of file hides the row.
        f.dlg->pickFile(QString::fromStdString(f.file("abc.asc", kAbcAsc)));
        // Picking an .asc file hides the ColumnMapping row.
        QVERIFY(f.child<QWidget>("ColumnMapping")->isHidden());
    }

    void brokenOrUnknownFilesKeepThePreviousList() {
        Fixture f;
        std::string good = f.file("good.asc", kAbcAsc);
        f.dlg->pickFile(QString::fromStdString(good));
        QCOMPARE(f.count(), QString("3"));

        // The gpx file is not well formed: the name element is never closed.
        f.dlg->pickFile(
            QString::fromStdString(f.file("broken.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"><name>x</wpt>")));
        f.dlg->pickFile(QString::fromStdString(f.file("poi.txt", "14.1,50.1,x\n")));
        // A path that does not exist gives no message at all. So of the three failed picks, only
        // the broken gpx file and the .txt file give an error.
        f.dlg->pickFile(QString::fromStdString(f.dir.file("missing.asc"))); // ignored
        auto errors = f.prompter.texts("error");
        QCOMPARE(errors.size(), size_t(2));
        QVERIFY(!errors[0].empty());
        QCOMPARE(errors[1], std::string("Unknown file extension!"));
        // After the three failed picks, the list, the file name and the file box still show
        // good.asc.
        QCOMPARE(f.list()->model()->rowCount(), 3);
        QCOMPARE(f.count(), QString("3"));
        QCOMPARE(f.dlg->GetFileName(), good);
        QCOMPARE(f.child<PathEdit>("FilenameEditPOI")->text(), QString::fromStdString(good));
    }

    void theFileBoxNamesOnlyTheFileReadLast() {
        Fixture f;
        auto* box = f.child<PathEdit>("FilenameEditPOI");
        // Drops are delivered only where the drag was let in; a drag-enter with an
        // existing file stands in for a file that goes away before the drop lands.
        const QString enterWith = QString::fromStdString(f.file("any.asc", kAbcAsc));
        // The mime data lives on the stack through both events. The enter event carries an
        // existing file so the box accepts the drag, and the drop then carries the path under
        // test.
        auto drop = [box, enterWith](const std::string& path) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(enterWith)});
            const QPoint at = box->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(box, &enter);
            mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
            QDropEvent event(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(box, &event);
        };
        std::string good = f.file("good.asc", kAbcAsc);
        drop(good);
        QCOMPARE(f.count(), QString("3"));
        QCOMPARE(box->text(), QString::fromStdString(good));

        // A broken file gives one error and leaves the box on good.asc.
        drop(f.file("broken.gpx", "<gpx><wpt lat=\"1\" lon=\"2\"><name>x</wpt>"));
        QCOMPARE(f.prompter.texts("error").size(), size_t(1));
        // A file that has gone between the drag and the drop changes neither the count nor the
        // box.
        drop(f.dir.file("gone.asc")); // removed between the drag and the drop
        QCOMPARE(f.count(), QString("3"));
        QCOMPARE(box->text(), QString::fromStdString(good));
    }

    void typeAheadFindsByNamePrefix() {
        Fixture f;
        f.dlg->pickFile(
            QString::fromStdString(f.file("abc.asc", kAbcAsc + std::string("14.4, 50.4, \"zulu\"\n"))));
        QVERIFY(f.showAndWaitForPage());
        QTableView* v = f.list();
        v->setFocus();
        // "B" matches Beta at row 1 before Bravo at row 2.
        QTest::keyClick(v, Qt::Key_B);
        QCOMPARE(v->currentIndex().row(), 1);
        // Waiting past the keyboard input interval makes the next key start a new search instead
        // of extending the prefix "B".
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClick(v, Qt::Key_Z); // the last row is the only match
        QCOMPARE(v->currentIndex().row(), 3);
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        // Nothing starts with Q, so the current row stays 3.
        QTest::keyClick(v, Qt::Key_Q); // no match: the selection stays
        QCOMPARE(v->currentIndex().row(), 3);
        // Moving with the keyboard places the POI on the map as a click does.
        QVERIFY(!f.page.scripts.empty());
        // The marker is placed at zoom 10, the zoom spin box's starting value.
        QCOMPARE(QString::fromStdString(f.page.scripts.back()),
                 QString("placeMarker({poi : {lat: 50.4, lon: 14.4, title: \"zulu\"},zoom : 10})"));

        // The search rule itself: from a start row, in upper case, with or without wrap.
        auto* model = f.dlg->model();
        // Worked cases: "b" from row 0 gives Beta (1) and "BR" gives Bravo (2). "a" from row 1
        // wraps to Alpha (0), or gives -1 without wrap. A prefix longer than every name gives -1,
        // and so does an empty prefix.
        QCOMPARE(model->findRow("b", 0, true), 1);
        QCOMPARE(model->findRow("BR", 0, true), 2);
        QCOMPARE(model->findRow("a", 1, true), 0);
        QCOMPARE(model->findRow("a", 1, false), -1);
        QCOMPARE(model->findRow("alphax", 0, true), -1);
        QCOMPARE(model->findRow("", 0, true), -1);
    }

    void showAllClustersEveryPoiAndANewFileClearsIt() {
        Fixture f;
        f.dlg->pickFile(QString::fromStdString(f.file("abc.asc", kAbcAsc)));
        QVERIFY(f.showAndWaitForPage());
        f.page.scripts.clear();

        // The signal is emitted directly, as a click on the link would. The result is one clear,
        // then one addMarker per POI (three here), then the cluster.
        emit f.child<QLabel>("LinkLabelShowAllOnMap")->linkActivated("#all");
        QCOMPARE(f.page.functions(), (std::vector<std::string>{"clearMarkerCluster", "addMarker", "addMarker",
                                                               "addMarker", "addMarkerCluster"}));
        QVERIFY(f.dlg->allShowedOnMap());
        f.page.scripts.clear();
        // allShowedOnMap is true, so a second call sends no script.
        f.dlg->showAllOnMap(); // shown already: nothing again
        QVERIFY(f.page.scripts.empty());

        // With the cluster shown a click centres; a double click opens the web map.
        f.clickRow(2);
        // While the cluster is shown, a click only centres the map. After a new file is picked,
        // the same click places a marker (see the end of this case).
        QCOMPARE(f.page.functions(), std::vector<std::string>{"centerMap"});
        // The double click opens the web map at zoom 15 with Bravo's latitude, longitude and name
        // in the query.
        QTest::mouseDClick(f.list()->viewport(), Qt::LeftButton, {},
                           f.list()->visualRect(f.list()->model()->index(2, 0)).center());
        QCOMPARE(f.opened.size(), size_t(1));
        QCOMPARE(f.opened[0].toString(QUrl::FullyEncoded),
                 QString("https://maps.google.com/maps?z=15&q=50.3,14.3+(Bravo)"));

        // Another file: the cluster of the previous one goes away, and the map shows where
        // the new file's POIs lie.
        f.page.scripts.clear();
        // "1,2" and "3,4" are lon, lat pairs. So south is 2, north 4, west 1 and east 3, written
        // with seven decimals.
        f.dlg->pickFile(QString::fromStdString(f.file("two.asc", "1,2,\"One\"\n3,4,\"Two\"\n")));
        QCOMPARE(f.page.functions(), (std::vector<std::string>{"clearMarkerCluster", "fitPois"}));
        QCOMPARE(f.page.scripts.back(),
                 std::string("fitPois({south: 2.0000000, west: 1.0000000, north: 4.0000000, east: 3.0000000})"));
        QVERIFY(!f.dlg->allShowedOnMap());
        f.page.scripts.clear();
        f.clickRow(0);
        QCOMPARE(f.page.functions(), std::vector<std::string>{"placeMarker"});
    }

    void emptyFileShowsZeroAndShowAllOnlyClears() {
        Fixture f;
        // The file holds only a comment and an empty line.
        f.dlg->pickFile(QString::fromStdString(f.file("empty.asc", "; nothing here\n\n")));
        QCOMPARE(f.count(), QString("0"));
        QVERIFY(f.showAndWaitForPage());
        f.page.scripts.clear();
        f.dlg->showAllOnMap();
        // With no POIs, showAllOnMap only clears the cluster and leaves allShowedOnMap false.
        QCOMPARE(f.page.functions(), std::vector<std::string>{"clearMarkerCluster"});
        QVERIFY(!f.dlg->allShowedOnMap());
    }

    void linkWaitsForThePageAndNothingIsSentBefore() {
        Fixture f;
        // The page reports not ready, so the dialog must hold back every script.
        f.page.ready = false;
        f.dlg->pickFile(QString::fromStdString(f.file("abc.asc", kAbcAsc)));
        f.dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dlg.get()));
        f.clickRow(0);
        f.dlg->showAllOnMap();
        QTest::qWait(250);
        auto* link = f.child<QLabel>("LinkLabelShowAllOnMap");
        QVERIFY(!link->isEnabled());
        // Neither the click nor showAllOnMap sent a script or gave a message while the page was
        // not ready.
        QVERIFY(f.page.scripts.empty());
        QVERIFY(f.prompter.messages().empty());
        f.page.ready = true; // the poll finds it within a tick or two
        QVERIFY(QTest::qWaitFor([link] { return link->isEnabled(); }, 1000));
    }

    void zoomAndFilterAreRestoredAtTheNextStart() {
        Fixture f;
        QVERIFY(f.showAndWaitForPage());
        f.dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.dlg.get()));
        f.page.scripts.clear();
        // A zoom change sends one doZoom call with an empty ppoi.
        f.child<QSpinBox>("JvSpinEditZoom")->setValue(14);
        QCOMPARE(f.page.scripts, std::vector<std::string>{"doZoom({ppoi : {},zoom : 14})"});
        // Filter index 3 is set so the reopened dialog can be checked for it.
        f.child<PathEdit>("FilenameEditPOI")->setFilterIndex(3);
        f.dlg->accept();

        // The dialog is accepted and then rebuilt over the same settings.
        f.reopen();
        // The stored zoom is applied only when the dialog is shown, so it still reads 10 here.
        QCOMPARE(f.child<QSpinBox>("JvSpinEditZoom")->value(), 10); // restored when shown
        f.dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dlg.get()));
        QCOMPARE(f.child<QSpinBox>("JvSpinEditZoom")->value(), 14);
        QCOMPARE(f.child<PathEdit>("FilenameEditPOI")->filterIndex(), 3);
        QCOMPARE(f.dlg->mapController().zoom(), 14);
        QVERIFY(f.settings.has("PoiListDlg\\JvSpinEditZoom_Value"));
        // The values are stored under the "PoiListDlg" group, with the widget name and the
        // property as the key.
        QCOMPARE(f.settings.readInteger("PoiListDlg\\FilenameEditPOI_FilterIndex", 0), 3LL);
    }

    void largeFileIsListedAtOnce() {
        Fixture f;
        std::string text;
        const int n = 100000;
        // The reserve is an estimate of 32 bytes per line. Lines for larger i are longer, but the
        // string simply grows past it.
        text.reserve(n * 32);
        for (int i = 0; i < n; ++i)
            text += "14." + std::to_string(i) + ", 50." + std::to_string(i) + ", \"POI " + std::to_string(i) +
                    "\"\n";
        std::string path = f.file("big.asc", text);
        f.dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.dlg.get()));

        QElapsedTimer read;
        read.start();
        f.dlg->pickFile(QString::fromStdString(path));
        qint64 readMs = read.elapsed();
        QElapsedTimer shown;
        shown.start();
        // repaint paints synchronously, so the timer measures the first visible rows being drawn.
        f.list()->viewport()->repaint();
        qint64 paintMs = shown.elapsed();
        QCOMPARE(f.list()->model()->rowCount(), n);
        // The count is formatted in the user's locale, for example "100,000" in an English locale.
        QCOMPARE(f.count(), QLocale().toString(n)); // in the user's locale
        QElapsedTimer search;
        search.start();
        // The search from row 0 must reach the last of the 100,000 rows.
        QCOMPARE(f.dlg->model()->findRow("POI 99999", 0, true), n - 1);
        qint64 searchMs = search.elapsed();
        qInfo("100,000 POIs: read %lld ms, first rows painted %lld ms, search to the last row %lld ms",
              readMs, paintMs, searchMs);
        // The read time is only printed. The paint time and the search time are limits the test
        // enforces.
        QVERIFY2(paintMs < 100, "the list must not touch every row to show the first ones");
        QVERIFY2(searchMs < 200, "a keystroke search over the whole list must be quick");
    }
};

QTEST_MAIN(PoiListDlgTest)
#include "PoiListDlgTest.moc"
