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
        list[i].Lat = std::to_string(50 + static_cast<double>(i) / 1000);
        list[i].Lon = std::to_string(14 + static_cast<double>(i) / 1000);
        list[i].POIName = "POI " + std::to_string(i);
    }
    return list;
}

struct PositionLog : RecordingProgress {
    std::vector<long long> positions;
    void setPosition(long long p) override {
        RecordingProgress::setPosition(p);
        positions.push_back(p);
    }
};

MapController::PoiAt from(const PoiList& list) {
    return [&list](size_t i) -> const TPOIStruct& { return list.at(i); };
}

} // namespace

TEST(MapController, ShowAllSendsClearThenEveryPoiThenTheCluster) {
    RecordingMapPage page;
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
    EXPECT_EQ(progress.maximum, 2);
    EXPECT_EQ(progress.textsShown, std::vector<std::string>{"Processing data, please wait..."});
    EXPECT_TRUE(progress.finished);

    // A second "Show all" sends nothing; locating now only centres.
    page.scripts.clear();
    EXPECT_TRUE(map.showAll(pois.size(), from(pois), progress));
    EXPECT_TRUE(page.scripts.empty());
    map.locate(pois[1]);
    EXPECT_EQ(page.functions(), std::vector<std::string>{"centerMap"});

    // A new set clears the cluster first; then locating places a marker again.
    page.scripts.clear();
    map.resetCluster();
    map.resetCluster();
    map.locate(pois[1]);
    EXPECT_EQ(page.functions(), (std::vector<std::string>{"clearMarkerCluster", "placeMarker"}));
    EXPECT_FALSE(map.clusterShown());
}

TEST(MapController, EmptySetOnlyClears) {
    RecordingMapPage page;
    MapController map(page);
    PoiList none;
    RecordingProgress progress;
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
    map.zoomChanged(12);
    EXPECT_FALSE(map.showAll(pois.size(), from(pois), progress));
    EXPECT_TRUE(page.scripts.empty());
    EXPECT_FALSE(map.clusterShown());
    EXPECT_TRUE(progress.finished);

    // Once the page is there, the same click works.
    page.ready = true;
    EXPECT_TRUE(map.showAll(pois.size(), from(pois), progress));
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
    EXPECT_EQ(progress.positions, (std::vector<long long>{0, 0, 100, 200}));
    EXPECT_EQ(page.scripts.size(), 252u);
}

TEST(MapController, ProgressEndsWhenReadingAPoiFails) {
    RecordingMapPage page;
    MapController map(page);
    RecordingProgress progress;
    auto failing = [](size_t) -> const TPOIStruct& { throw std::runtime_error("row gone"); };
    EXPECT_THROW(map.showAll(10, failing, progress), std::runtime_error);
    EXPECT_TRUE(progress.finished);
    EXPECT_FALSE(map.clusterShown());
}

TEST(MapController, ZoomIsKeptInRangeAndSentWithDoZoom) {
    RecordingMapPage page;
    MapController map(page, 40);
    EXPECT_EQ(map.zoom(), 18);
    map.zoomChanged(7);
    map.zoomChanged(1);
    EXPECT_EQ(page.scripts,
              (std::vector<std::string>{"doZoom({ppoi : {},zoom : 7})", "doZoom({ppoi : {},zoom : 3})"}));
}
