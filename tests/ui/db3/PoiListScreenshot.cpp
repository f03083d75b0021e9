// Not a test: takes the documentation picture of the POI list with its map showing all
// POIs of a category as clusters. Run under a display from the build folder:
//   xvfb-run -a -s "-screen 0 1400x900x24" bin/ardelon_poilist_screenshot ../docs/poi-list.png
// The map page comes from the build's bin/map; without network no tiles load, the
// clusters still show.
#include "PageScript.h"
#include "TestDir.h"
#include "settings/AppContext.h"
#include "settings/Startup.h"
#include "app/ui/TMForm.h"
#include "common/ScriptedPrompter.h"
#include "common/Settings.h"
#include "db3/Db3Database.h"
#include "db3/Db3Pois.h"
#include "db3/ui/Db3PoiListController.h"
#include "db3/ui/Db3TabController.h"
#include "mapview/MapController.h"
#include "mapview/MapScript.h"
#include "mapview/ui/MapWidget.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

using namespace ardelon;

namespace {

// Made-up fuel stations around a few towns, with addresses for the detail panel.
PoiList stations() {
    // Each town is the centre of a scatter of stations, and count says how many are drawn around
    // it.
    struct Town {
        const char* name;
        const char* region;
        double lat, lon;
        int count;
    };
    // The counts add up to 2236 stations, from 700 around Praha down to single stations at Jičín,
    // Rakovník and Jihlava.
    const Town towns[] = {{"Praha", "Hlavní město Praha", 50.08, 14.43, 700},
                          {"Kladno", "Středočeský kraj", 50.15, 14.10, 120},
                          {"Mladá Boleslav", "Středočeský kraj", 50.41, 14.90, 90},
                          {"Kolín", "Středočeský kraj", 50.03, 15.20, 70},
                          {"Příbram", "Středočeský kraj", 49.69, 14.01, 60},
                          {"Benešov", "Středočeský kraj", 49.78, 14.69, 45},
                          {"Mělník", "Středočeský kraj", 50.35, 14.47, 40},
                          {"Ústí nad Labem", "Ústecký kraj", 50.66, 14.03, 150},
                          {"Liberec", "Liberecký kraj", 50.77, 15.06, 160},
                          {"Hradec Králové", "Královéhradecký kraj", 50.21, 15.83, 170},
                          {"Pardubice", "Pardubický kraj", 50.04, 15.78, 140},
                          {"Plzeň", "Plzeňský kraj", 49.74, 13.37, 260},
                          {"Tábor", "Jihočeský kraj", 49.41, 14.66, 55},
                          {"České Budějovice", "Jihočeský kraj", 48.97, 14.47, 170},
                          {"Jičín", "Královéhradecký kraj", 50.44, 15.35, 1},
                          {"Rakovník", "Středočeský kraj", 50.10, 13.73, 1},
                          {"Písek", "Jihočeský kraj", 49.31, 14.15, 3},
                          {"Jihlava", "Kraj Vysočina", 49.40, 15.59, 1}};
    const char* brands[] = {"Benzina", "Shell", "OMV", "MOL", "EuroOil", "Orlen"};
    const char* streets[] = {"Nádražní", "Husova", "Palackého", "Masarykova", "Průmyslová", "Brněnská"};
    PoiList list;
    // A fixed seed with this linear congruential step gives the same stations, names and positions
    // on every run, so the picture can be taken again unchanged.
    unsigned seed = 11;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Sixteen bits from the middle of the state are scaled into the range 0 to 1.
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
    };
    char number[32];
    for (const Town& t : towns)
        for (int i = 0; i < t.count; ++i) {
            // Taking the square root of a uniform value spreads points evenly over a disc of
            // radius 0.09 degrees instead of crowding them at the centre, and a is a full turn in
            // radians.
            const double r = 0.09 * std::sqrt(rnd()), a = 6.2831853 * rnd();
            TPOIStruct p;
            std::snprintf(number, sizeof number, "%.6f", t.lat + r * std::sin(a));
            p.Lat = number;
            // The east–west offset is stretched by 1.5 because a degree of longitude near 50°
            // north is only about 0.64 of a degree of latitude, so the scatter comes out roughly
            // round on the map.
            std::snprintf(number, sizeof number, "%.6f", t.lon + r * std::cos(a) * 1.5);
            p.Lon = number;
            // The brand cycles every six stations and the trailing number counts the cycles, e.g.
            // i = 7 gives brands[1] and 7 / 6 + 1 = 2, "Shell Kladno 2", so names within a town
            // never repeat.
            p.POIName = std::string(brands[i % 6]) + " " + t.name + " " + std::to_string(i / 6 + 1);
            p.FCity = t.name;
            p.FRegion = t.region;
            p.FCountry = "Česko";
            p.FIsoCountry = "CZ";
            // Since 7 leaves 1 when divided by 6, (i * 7) % 6 equals i % 6, so each brand in a
            // town always gets the same street.
            p.FStreet = streets[(i * 7) % 6];
            // House numbers run from 1 to 240.
            p.FHouseNo = std::to_string(1 + (i * 37) % 240);
            // For i = 0 this writes "+420 200 000 000"; 200 + i % 700 stays at three digits
            // because i never exceeds 699.
            std::snprintf(number, sizeof number, "+420 %03d %03d %03d", 200 + i % 700, (i * 13) % 1000,
                          (i * 29) % 1000);
            p.FPhone = number;
            list.push_back(std::move(p));
        }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardelon"));
    // The first argument names the picture file; without one it goes to poi-list.png in the
    // current folder.
    const QString outFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("poi-list.png");

    // The settings and the database live in this throwaway folder, so nothing from a real profile
    // appears in the picture.
    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    paths.programDir = ARDELON_BIN_DIR "/"; // the template and the staged map page
    Settings settings(paths.settingsFile);
    ScriptedPrompter prompter;
    StartupState state = startUp(paths, settings, &prompter);
    TMForm window(AppContext{paths, settings, prompter, state});
    // 20 + 1360 = 1380 and 16 + 860 = 876 keep the window inside the 1400x900 virtual screen used
    // in the run command.
    window.resize(1360, 860);
    window.move(20, 16);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    auto* tab = window.findChild<Db3TabController*>();
    auto* pois = window.findChild<Db3PoiListController*>();
    Db3Database& db = tab->database();
    // An empty result means the database could not be created, and the program gives up with exit
    // code 1.
    const std::optional<std::string> file = db.createDatabase(dir.path(), "Road trip CZ");
    if (!file)
        return 1;
    // The database is closed and then reopened through the tab, so the tab's own state follows the
    // file.
    db.close();
    tab->openFile(QString::fromStdString(*file));
    // Looks up the image id of a named icon and falls back to the first offered icon when the name
    // is absent.
    auto icon = [&db](const char* name) {
        for (const IconEntry& e : db.categoryIconChoices())
            if (e.iconName == name)
                return e.imageId;
        return db.categoryIconChoices().at(0).imageId;
    };
    const int fuel = db.editCategory(std::nullopt, std::nullopt, "Fuel stations CZ", icon("fuel"));
    const int food = db.editCategory(std::nullopt, std::nullopt, "Food & drink", icon("restaurant"));
    // Here the second argument is the id returned for "Food & drink", unlike the top-level calls
    // that pass std::nullopt.
    db.editCategory(std::nullopt, food, "Restaurants", icon("restaurant"));
    db.editCategory(std::nullopt, food, "Cafés", icon("cafe"));
    db.editCategory(std::nullopt, std::nullopt, "Campsites", icon("home"));
    const PoiList list = stations();
    // All 2236 generated stations go into the fuel category, each with the fuel icon.
    Db3Pois(db, settings).addPoisToCategory(fuel, icon("fuel"), {}, list, {}, nullptr);
    // Opened afresh, as at the next start: the labels show the dates the import wrote.
    db.close();
    tab->ButtonDB3LoadClick();
    tab->selectCategory(fuel);
    // Expanding the tree shows the nested food categories in the picture as well.
    window.findChild<QTreeView*>(QStringLiteral("JvDBTreeViewDB3"))->expandAll();
    window.findChild<QTabWidget*>(QStringLiteral("PageControlDB3"))->setCurrentIndex(1);

    auto* view = window.findChild<QWebEngineView*>(QStringLiteral("WebBrowser"));
    // Waits up to 30 seconds until the map page accepts script calls; a missing view fails the
    // same way.
    if (!view || !QTest::qWaitFor([pois] { return mapPageAcceptsCalls(pois->map().page()); }, 30000)) {
        std::fprintf(stderr, "the map page did not become ready\n");
        return 1;
    }
    QTest::qWait(300);
    auto* grid = window.findChild<QTableView*>(QStringLiteral("JvDBGridPOI"));
    // Selects the fifth row, so the detail panel shows that station's address and phone.
    grid->selectRow(4);
    window.action("Showallonmap1")->trigger();
    // Polls the data-cluster attribute on the map element, for up to 30 seconds, until the page
    // reports "shown".
    if (!QTest::qWaitFor(
            [view] { return pageText(view, "document.getElementById('map').dataset.cluster") == "shown"; },
            30000)) {
        std::fprintf(stderr, "the cluster did not show\n");
        return 1;
    }
    // One level closer than the whole set needs: the towns part into clusters of their own,
    // and the borders of the country around them still show.
    window.findChild<QDoubleSpinBox*>(QStringLiteral("JvSpinEditZoom"))->setValue(8);
    // Moves keyboard focus away from the zoom spin box to the grid before the picture is taken.
    grid->setFocus();
    // Gives the map time to redraw at the new zoom.
    QTest::qWait(1500);

    const QRect frame = window.frameGeometry();
    // frameGeometry includes the window frame, and grabWindow(0, ...) copies that rectangle of the
    // whole screen, so the title bar is in the picture.
    QPixmap shot = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    // Qt picks the image format from the file's suffix; an unknown suffix or a path that cannot be
    // written ends with exit code 1.
    if (!shot.save(outFile)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(outFile));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(outFile), shot.width(), shot.height());
    return 0;
}
