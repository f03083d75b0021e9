/*
 * Covers MapController, which drives a map page through script calls that RecordingMapPage records
 * in order. showAll clears the marker cluster, adds each POI as a marker or, when the page takes
 * runs, in runs, and ends with addMarkerCluster for the first POI, while reporting progress and
 * finishing it even on failure. The tests also cover what happens before the page is ready, zoom
 * limits, marker icons and bounds, fitting the POIs that have a position, and strict parsing of
 * the page's messages.
 */
#include "mapview/MapController.h"
#include "common/ScriptedPrompter.h"
#include "mapview/RecordingMapPage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace ardelon;

namespace {

PoiList makePois(size_t n) {
    PoiList list(n);
    for (size_t i = 0; i < n; ++i) {
        // POI i sits at 50+i/1000 and 14+i/1000; to_string gives six decimals, so POI 2 is
        // 50.002000.
        list[i].Lat = std::to_string(50 + static_cast<double>(i) / 1000);
        list[i].Lon = std::to_string(14 + static_cast<double>(i) / 1000);
        list[i].POIName = "POI " + std::to_string(i);
    }
    return list;
}

struct PositionLog : RecordingProgress {
    std::vector<long long> positions;
    // The base class is called first so it still records everything, and the log keeps each
    // position in order.
    void setPosition(long long p) override {
        RecordingProgress::setPosition(p);
        positions.push_back(p);
    }
};

MapController::PoiAt from(const PoiList& list) {
    // The lambda holds the list by reference, so the list must outlive the PoiAt; at throws for a
    // bad index.
    return [&list](size_t i) -> const TPOIStruct& { return list.at(i); };
}

} // namespace

TEST(MapController, ShowAllSendsClearThenEveryPoiThenTheCluster) {
    RecordingMapPage page;
    // With no zoom given, calls carry zoom 10.
    MapController map(page);
    PoiList pois = makePois(3);
    RecordingProgress progress;

    EXPECT_TRUE(map.showAll(pois.size(), from(pois), progress));
    EXPECT_EQ(page.functions(), (std::vector<std::string>{"clearMarkerCluster", "addMarker", "addMarker",
                                                          "addMarker", "addMarkerCluster"}));
    EXPECT_EQ(page.scripts[0], "clearMarkerCluster({ppoi : {},zoom : 10})");
    EXPECT_EQ(page.scripts[3],
              "addMarker({poi : {lat: 50.002000, lon: 14.002000, title: \"POI 2\"},zoom : 10})");
    EXPECT_EQ(page.scripts[4],
              "addMarkerCluster({poi : {lat: 50.000000, lon: 14.000000, title: \"POI 0\"},zoom : 10})");
    EXPECT_TRUE(map.clusterShown());
    // The progress maximum is the last index: 3 POIs give 2.
    EXPECT_EQ(progress.maximum, 2);
    EXPECT_EQ(progress.textsShown, std::vector<std::string>{"Processing data, please wait..."});
    EXPECT_TRUE(progress.finished);

    // A second "Show all" sends nothing; locating now only centres.
    page.scripts.clear();
    // With the cluster already shown, showAll sends nothing and still returns true.
    EXPECT_TRUE(map.showAll(pois.size(), from(pois), progress));
    EXPECT_TRUE(page.scripts.empty());
    map.locate(pois[1]);
    EXPECT_EQ(page.functions(), std::vector<std::string>{"centerMap"});

    // A new set clears the cluster first; then locating places a marker again.
    page.scripts.clear();
    map.resetCluster();
    // The second reset sends nothing, since the cluster is already cleared, so only one
    // clearMarkerCluster is sent.
    map.resetCluster();
    map.locate(pois[1]);
    EXPECT_EQ(page.functions(), (std::vector<std::string>{"clearMarkerCluster", "placeMarker"}));
    EXPECT_FALSE(map.clusterShown());
}

TEST(MapController, APageThatTakesRunsGetsThePoisInRuns) {
    RecordingMapPage page;
    page.markerRuns = true;
    MapController map(page, 12);
    const size_t n = MapController::kMarkerRunSize + 2;
    PoiList pois = makePois(n);
    // A latitude that does not parse puts the POI in no run, so the two runs together hold one POI
    // fewer than the set.
    pois[1].Lat = "abc"; // no position: in no run, as addMarker would ignore it
    PositionLog progress;

    ASSERT_TRUE(map.showAll(n, from(pois), progress, [](size_t i) { return static_cast<long long>(i); }));
    ASSERT_EQ(page.functions(),
              (std::vector<std::string>{"clearMarkerCluster", "addMarkers", "addMarkers", "addMarkerCluster"}));
    // The first run is full, the second has the rest; every POI of the set is in one.
    MapMarkerRun first, second;
    for (size_t i = 0; i < n; ++i)
        (first.size() < MapController::kMarkerRunSize ? first : second).add(pois[i], static_cast<long long>(i));
    EXPECT_EQ(second.size(), 1u);
    EXPECT_EQ(page.scripts[1], first.take(12));
    EXPECT_EQ(page.scripts[2], second.take(12));
    EXPECT_EQ(page.scripts[3], "addMarkerCluster({poi : {lat: 50.000000, lon: 14.000000, title: \"POI 0\"},zoom : 12})");
    EXPECT_EQ(progress.maximum, static_cast<long long>(n) - 1);
    EXPECT_EQ(progress.positions.back(), 10000);
    EXPECT_TRUE(progress.finished);
    EXPECT_TRUE(map.clusterShown());
}

TEST(MapController, EmptySetOnlyClears) {
    RecordingMapPage page;
    MapController map(page);
    PoiList none;
    RecordingProgress progress;
    // With no POIs, showAll only clears and returns false.
    EXPECT_FALSE(map.showAll(0, from(none), progress));
    EXPECT_EQ(page.scripts, std::vector<std::string>{"clearMarkerCluster({ppoi : {},zoom : 10})"});
    EXPECT_FALSE(map.clusterShown());
    EXPECT_TRUE(progress.finished);
}

TEST(MapController, NothingHappensBeforeThePageIsReady) {
    RecordingMapPage page;
    page.ready = false;
    MapController map(page);
    PoiList pois = makePois(5);
    RecordingProgress progress;

    map.locate(pois[0]);
    // Zoom changes while the page is not ready send nothing but are kept.
    map.zoomChanged(12);
    EXPECT_FALSE(map.showAll(pois.size(), from(pois), progress));
    EXPECT_TRUE(page.scripts.empty());
    EXPECT_FALSE(map.clusterShown());
    EXPECT_TRUE(progress.finished);

    // Once the page is there, the same click works.
    page.ready = true;
    EXPECT_TRUE(map.showAll(pois.size(), from(pois), progress));
    // 7 calls: the clear, 5 markers and the cluster, all at the zoom kept from before.
    EXPECT_EQ(page.scripts.size(), 7u);
    EXPECT_NE(page.scripts.back().find("zoom : 12"), std::string::npos);
}

TEST(MapController, ProgressMovesEveryHundredPois) {
    RecordingMapPage page;
    MapController map(page);
    PoiList pois = makePois(250);
    PositionLog progress;
    map.showAll(pois.size(), from(pois), progress);
    EXPECT_EQ(progress.maximum, 249);
    // The position is set once at the start and then at POIs 0, 100 and 200; 250 POIs give 252
    // calls with the clear and the cluster.
    EXPECT_EQ(progress.positions, (std::vector<long long>{0, 0, 100, 200}));
    EXPECT_EQ(page.scripts.size(), 252u);
}

TEST(MapController, ProgressEndsWhenReadingAPoiFails) {
    RecordingMapPage page;
    MapController map(page);
    RecordingProgress progress;
    auto failing = [](size_t) -> const TPOIStruct& { throw std::runtime_error("row gone"); };
    // The exception from the PoiAt passes through, yet progress is finished and no cluster counts
    // as shown.
    EXPECT_THROW(map.showAll(10, failing, progress), std::runtime_error);
    EXPECT_TRUE(progress.finished);
    EXPECT_FALSE(map.clusterShown());
}

TEST(MapController, ZoomIsKeptInRangeAndSentWithDoZoom) {
    RecordingMapPage page;
    MapController map(page, 40);
    // Zooms are kept between 3 and 18: 40 becomes 18, and 1 becomes 3.
    EXPECT_EQ(map.zoom(), 18);
    map.zoomChanged(7);
    map.zoomChanged(1);
    EXPECT_EQ(page.scripts,
              (std::vector<std::string>{"doZoom({ppoi : {},zoom : 7})", "doZoom({ppoi : {},zoom : 3})"}));
}

TEST(MapController, DatabasePoisGoWithTheirIdsAndTheCategoryIcon) {
    RecordingMapPage page;
    MapController map(page, 12);
    const PoiList list = makePois(2);
    RecordingProgress progress;
    // The id function adds an ", id:" field to each marker; without it the marker calls carry no
    // id.
    ASSERT_TRUE(map.showAll(2, from(list), progress, [](size_t i) { return static_cast<long long>(100 + i); }));
    ASSERT_EQ(page.functions(),
              (std::vector<std::string>{"clearMarkerCluster", "addMarker", "addMarker", "addMarkerCluster"}));
    EXPECT_EQ(page.scripts[1], "addMarker({poi : {lat: 50.000000, lon: 14.000000, title: \"POI 0\", id: 100},zoom : 12})");
    EXPECT_NE(page.scripts[2].find(", id: 101},zoom : 12})"), std::string::npos);
    // Without ids the calls are what they always were.
    map.resetCluster();
    page.scripts.clear();
    map.showAll(1, from(list), progress);
    EXPECT_EQ(page.scripts[1], "addMarker({poi : {lat: 50.000000, lon: 14.000000, title: \"POI 0\"},zoom : 12})");

    page.scripts.clear();
    const MapIcon icon{std::string("\x89PNG\r\n\x1a\n", 8), 34, 39, 17, 39};
    map.setMarkerIcon(&icon);
    // A null icon sends an empty icon object.
    map.setMarkerIcon(nullptr);
    map.clearMarkers();
    EXPECT_FALSE(map.clusterShown());
    // Arguments are south, west, north and east, sent with seven decimals.
    map.fitBounds(-1.5, 2, 3, 4.25);
    EXPECT_EQ(page.scripts,
              (std::vector<std::string>{"setMarkerIcon({icon : {url: \"data:image/png;base64,iVBORw0KGgo=\", "
                                        "width: 34, height: 39, anchorX: 17, anchorY: 39}})",
                                        "setMarkerIcon({icon : {}})", "clearMarkers({ppoi : {},zoom : 12})",
                                        "fitPois({south: -1.5000000, west: 2.0000000, north: 3.0000000, "
                                        "east: 4.2500000})"}));
    // A page that cannot take calls gets none of them.
    page.ready = false;
    page.scripts.clear();
    map.setMarkerIcon(&icon);
    map.clearMarkers();
    map.fitBounds(0, 0, 1, 1);
    EXPECT_TRUE(page.scripts.empty());
}

TEST(MapController, FitsTheRecordsThatHaveAPosition) {
    RecordingMapPage page;
    MapController map(page);
    PoiList list = makePois(3);
    list[1].Lat = "abc";  // no position: left out
    list[2].Lat = "-10";
    list[2].Lon = "-20";
    // POI 1 has no position and is left out: south -10 and west -20 come from POI 2, north 50 and
    // east 14 from POI 0.
    ASSERT_TRUE(map.fitPois(list));
    EXPECT_EQ(page.scripts.back(),
              "fitPois({south: -10.0000000, west: -20.0000000, north: 50.0000000, east: 14.0000000})");
    page.scripts.clear();
    // With no POI that has a position, nothing is sent and fitPois returns false.
    EXPECT_FALSE(map.fitPois({}));
    EXPECT_TRUE(page.scripts.empty());
}

TEST(MapPageEvents, TheMessagesOfThePageAreReadStrictly) {
    struct Case {
        const char* text;
        bool ok;
        MapPageEvent::Kind kind;
        long long id;
        double lat, lon;
    };
    using K = MapPageEvent::Kind;
    // A message is "ardelon:" and then either "moved" with an integer id, latitude and longitude,
    // or "menu" with latitude and longitude; exact token counts, latitudes within ±90 and
    // longitudes within ±180 are required, and NaN, comma decimals and other verbs are refused.
    const Case cases[] = {
        {"ardelon:moved 17 48.1372000 11.5756000", true, K::MarkerMoved, 17, 48.1372, 11.5756},
        {"ardelon:moved 3 -90 180", true, K::MarkerMoved, 3, -90, 180},
        {"ardelon:menu 50.5 -0.25", true, K::ContextMenu, 0, 50.5, -0.25},
        {"ardelon:moved 17 91 0", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:moved 17 0 -180.5", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:moved x 1 2", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:moved 17 1", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:moved 17 1 2 3", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:moved 17 nan 2", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:menu 1,5 2", false, K::MarkerMoved, 0, 0, 0},
        {"ardelon:drop table 1 2", false, K::MarkerMoved, 0, 0, 0},
        {"moved 17 1 2", false, K::MarkerMoved, 0, 0, 0},
        {"", false, K::MarkerMoved, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<MapPageEvent> e = parseMapPageEvent(c.text);
        ASSERT_EQ(e.has_value(), c.ok);
        if (!e)
            continue;
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->id, c.id);
        EXPECT_DOUBLE_EQ(e->lat, c.lat);
        EXPECT_DOUBLE_EQ(e->lon, c.lon);
    }
    // A recording page hands what it is told to the program.
    RecordingMapPage page;
    std::vector<std::string> heard;
    // With no handler set, this message is dropped; only the one sent after the handler is heard.
    page.send("ardelon:menu 1 2"); // nobody listens yet
    page.setMessageHandler([&](const std::string& m) { heard.push_back(m); });
    page.send("ardelon:menu 1 2");
    EXPECT_EQ(heard, std::vector<std::string>{"ardelon:menu 1 2"});
}
