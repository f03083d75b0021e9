// The real map page in the real web view: it must become ready, and the calls the
// program queues must arrive in the page in order.
#include "PageScript.h"
#include "common/Progress.h"
#include "mapview/MapController.h"
#include "mapview/MapPageAddress.h"
#include "mapview/MapScript.h"
#include "mapview/ui/MapWidget.h"

#include <QElapsedTimer>
#include <QTest>

#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>

using namespace ardelon;

// Runs the real map page in a real web view and checks, through the page's DOM, that calls queued
// by MapController arrive.
class WebMapSmokeTest : public QObject {
    Q_OBJECT
private slots:
    void pageBecomesReadyAndTakesCalls() {
        MapWidget map;
        map.resize(800, 600);
        map.show();
        auto* view = qobject_cast<QWebEngineView*>(map.browser());
        QVERIFY(view);
        // Before any page is loaded, the page is not ready.
        QVERIFY(!map.page().isReady());
        // Right after the call the view has a document, but calls are only accepted after the wait
        // below. That wait lasts up to 30 s, and on failure it reports the page title.
        map.loadOnce(mapPageAddress("", ARDELON_BIN_DIR "/", ARDELON_VERSION));
        QVERIFY(map.hasDocument());
        QVERIFY2(QTest::qWaitFor([&] { return mapPageAcceptsCalls(map.page()); }, 30000),
                 qPrintable(QString::fromStdString("title: " + map.page().title())));

        // The controller is created with zoom 12.
        MapController controller(map.page(), 12);
        TPOIStruct poi;
        poi.Lat = "52.52";
        poi.Lon = "13.405";
        // The name holds double quotes, a backslash and a closing script tag. The marker title
        // checked below keeps the backslash and the tag but has no double quotes.
        poi.POIName = "Tor \"Brandenburg\" \\ </script>";
        controller.locate(poi);
        // The page reports its centre with six decimals, so "52.52" arrives as 52.520000.
        QTRY_COMPARE_WITH_TIMEOUT(pageText(view, "document.getElementById('map').dataset.center"),
                                  QString("52.520000,13.405000"), 10000);
        QCOMPARE(pageText(view, "document.querySelector('.leaflet-marker-icon').title"),
                 QString("Tor Brandenburg \\ </script>"));

        // A cluster of more POIs than one batch carries, with a broken record among them.
        PoiList pois(1234);
        // Points form a grid of 50 latitude steps of 0.1 per longitude step of 0.1; for example, i
        // = 123 gives lat 49.3 and lon 8.4.
        for (size_t i = 0; i < pois.size(); ++i) {
            pois[i].Lat = std::to_string(47 + static_cast<double>(i % 50) * 0.1);
            pois[i].Lon = std::to_string(6 + static_cast<double>(i / 50) * 0.1);
            pois[i].POIName = "P" + std::to_string(i);
        }
        // Record 7's longitude cannot be read, so 1233 of the 1234 POIs become markers.
        pois[7].Lon = "not a number";
        NullProgress progress;
        QVERIFY(controller.showAll(
            pois.size(), [&](size_t i) -> const TPOIStruct& { return pois[i]; }, progress));
        QTRY_COMPARE_WITH_TIMEOUT(pageText(view, "document.getElementById('map').dataset.cluster"),
                                  QString("shown"), 20000);
        QCOMPARE(pageText(view, "document.getElementById('map').dataset.markers"),
                 QString("1233"));

        // 100,000 POIs the way "Show all on map" sends them; the time is printed, not
        // judged (the page's own bar is checked in headless Chromium).
        pois.assign(100000, TPOIStruct{});
        // The grid has 1000 latitude steps of 0.006 and 100 longitude steps of 0.09.
        for (size_t i = 0; i < pois.size(); ++i) {
            pois[i].Lat = std::to_string(47 + static_cast<double>(i % 1000) * 0.006);
            pois[i].Lon = std::to_string(6 + static_cast<double>(i / 1000) * 0.09);
            pois[i].POIName = "POI " + std::to_string(i);
        }
        // The previous cluster is dropped first, so the marker count below is 100,000 and not
        // 101,233.
        controller.resetCluster();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(controller.showAll(
            pois.size(), [&](size_t i) -> const TPOIStruct& { return pois[i]; }, progress));
        // This is the time to queue all calls. The timer keeps running until the page reports the
        // cluster shown.
        qint64 sent = timer.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(pageText(view, "document.getElementById('map').dataset.cluster"),
                                  QString("shown"), 60000);
        qInfo("100,000 POIs through the web view: calls queued in %lld ms, cluster shown after %lld ms", sent,
              timer.elapsed());
        QCOMPARE(pageText(view, "document.getElementById('map').dataset.markers"),
                 QString("100000"));
    }
};

QTEST_MAIN(WebMapSmokeTest)
#include "WebMapSmokeTest.moc"
