// The real map page in the real web view: it must become ready, and the calls the
// program queues must arrive in the page in order.
#include "common/Progress.h"
#include "mapview/MapController.h"
#include "mapview/MapPageAddress.h"
#include "mapview/MapScript.h"
#include "mapview/ui/MapWidget.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace ardelon;

namespace {

QVariant evaluate(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        return QStringLiteral("<no answer>");
    return result;
}

} // namespace

class WebMapSmokeTest : public QObject {
    Q_OBJECT
private slots:
    void pageBecomesReadyAndTakesCalls() {
        MapWidget map;
        map.resize(800, 600);
        map.show();
        auto* view = qobject_cast<QWebEngineView*>(map.browser());
        QVERIFY(view);
        QVERIFY(!map.page().isReady());
        map.loadOnce(mapPageAddress("", ARDELON_BIN_DIR "/", ARDELON_VERSION));
        QVERIFY(map.hasDocument());
        QVERIFY2(QTest::qWaitFor([&] { return mapPageAcceptsCalls(map.page()); }, 30000),
                 qPrintable(QString::fromStdString("title: " + map.page().title())));

        MapController controller(map.page(), 12);
        TPOIStruct poi;
        poi.Lat = "52.52";
        poi.Lon = "13.405";
        poi.POIName = "Tor \"Brandenburg\" \\ </script>";
        controller.locate(poi);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, "document.getElementById('map').dataset.center").toString(),
                                  QString("52.520000,13.405000"), 10000);
        QCOMPARE(evaluate(view, "document.querySelector('.leaflet-marker-icon').title").toString(),
                 QString("Tor Brandenburg \\ </script>"));

        // A cluster of more POIs than one batch carries, with a broken record among them.
        PoiList pois(1234);
        for (size_t i = 0; i < pois.size(); ++i) {
            pois[i].Lat = std::to_string(47 + static_cast<double>(i % 50) * 0.1);
            pois[i].Lon = std::to_string(6 + static_cast<double>(i / 50) * 0.1);
            pois[i].POIName = "P" + std::to_string(i);
        }
        pois[7].Lon = "not a number";
        NullProgress progress;
        QVERIFY(controller.showAll(pois.size(), [&](size_t i) -> const TPOIStruct& { return pois[i]; }, progress));
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(view, "document.getElementById('map').dataset.cluster").toString(),
                                  QString("shown"), 20000);
        QCOMPARE(evaluate(view, "document.getElementById('map').dataset.markers").toString(), QString("1233"));
    }
};

QTEST_MAIN(WebMapSmokeTest)
#include "WebMapSmokeTest.moc"
