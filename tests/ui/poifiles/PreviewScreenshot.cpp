// Not a test: takes the documentation picture of the POI file preview with a cluster on
// the map. Run under a display (xvfb-run) from the build folder:
//   xvfb-run -s "-screen 0 1280x800x24" bin/ardelon_preview_screenshot docs/preview.png
#include "PageScript.h"
#include "TestDir.h"
#include "common/AppPaths.h"
#include "common/Settings.h"
#include "mapview/ui/MapWidget.h"
#include "poifiles/ui/TPoiListDlg.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>

#include <cmath>
#include <cstdio>
#include <fstream>

using namespace ardelon;

namespace {

// A few thousand made-up POIs around a handful of towns, so the map shows clusters of
// different sizes.
void writePois(const std::string& path) {
    struct Town {
        const char* name;
        double lat, lon;
        int count;
    };
    const Town towns[] = {{"Praha", 50.08, 14.43, 1800}, {"Brno", 49.19, 16.61, 700},
                          {"Plzen", 49.74, 13.37, 400},  {"Dresden", 51.05, 13.74, 900},
                          {"Linz", 48.31, 14.29, 300},   {"Budweis", 48.97, 14.47, 200}};
    std::ofstream out(path);
    out << "; sample POIs for the documentation\n";
    unsigned seed = 7;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (const auto& t : towns)
        for (int i = 0; i < t.count; ++i) {
            double r = 0.35 * std::sqrt(rnd()), a = 6.2831853 * rnd();
            char line[160];
            std::snprintf(line, sizeof line, "%.6f, %.6f, \"%s fuel %d\"\n", t.lon + r * std::cos(a) * 1.5,
                          t.lat + r * std::sin(a), t.name, i + 1);
            out << line;
        }
}

} // namespace

int main(int argc, char** argv) {
    prepareWebEngine();
    QApplication app(argc, argv);
    const QString outFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("preview.png");

    TestDir dir;
    AppPaths paths = AppPaths::forFolder(dir.path());
    paths.programDir = ARDELON_BIN_DIR "/"; // the staged map page
    Settings settings(paths.settingsFile);
    std::string poiFile = dir.file("fuel-stations.asc");
    writePois(poiFile);

    TPoiListDlg dlg(settings, paths);
    dlg.setFileName(poiFile);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        return 1;
    auto* view = dlg.findChild<QWebEngineView*>(QStringLiteral("WebBrowser"));
    auto* link = dlg.findChild<QLabel*>(QStringLiteral("LinkLabelShowAllOnMap"));
    if (!view || !QTest::qWaitFor([link] { return link->isEnabled(); }, 30000)) {
        std::fprintf(stderr, "the map page did not become ready\n");
        return 1;
    }
    QTest::qWait(500);
    dlg.showAllOnMap();
    if (!QTest::qWaitFor(
            [view] { return pageText(view, "document.getElementById('map').dataset.cluster") == "shown"; },
            30000)) {
        std::fprintf(stderr, "the cluster did not show\n");
        return 1;
    }
    // Far enough out for the borders around the towns to show; the located POI below is
    // centred at this zoom.
    dlg.findChild<QSpinBox*>(QStringLiteral("JvSpinEditZoom"))->setValue(7);
    auto* list = dlg.findChild<QTableView*>(QStringLiteral("JvLV"));
    list->selectRow(5);
    list->scrollTo(list->model()->index(5, 0));
    QTest::qWait(1500);

    QPixmap shot = dlg.screen()->grabWindow(0, dlg.frameGeometry().x(), dlg.frameGeometry().y(),
                                            dlg.frameGeometry().width(), dlg.frameGeometry().height());
    if (!shot.save(outFile)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(outFile));
        return 1;
    }
    std::printf("wrote %s (%dx%d)\n", qPrintable(outFile), shot.width(), shot.height());
    return 0;
}
