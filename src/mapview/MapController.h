#pragma once

#include "common/Progress.h"
#include "mapview/MapPage.h"
#include "poifiles/TPOIStruct.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace ardelon {

// The map operations of a window that shows POIs on a map page: locating one POI,
// showing a whole set as a cluster, zooming. It keeps the window's zoom level and
// whether the whole set is on the map as a cluster, and decides from that which call
// the page gets. The main window and the POI file preview each own one.
class MapController {
public:
    explicit MapController(MapPage& page, int zoom = 10);

    MapPage& page() { return m_page; }

    int zoom() const { return m_zoom; }
    // Clamped to the range of the zoom fields; sends nothing.
    void setZoom(int zoom);
    // The zoom field changed: keep the level and send "doZoom".
    void zoomChanged(int zoom);

    // Calls one of the page's functions with this window's zoom level (callMapScript).
    bool call(std::string_view function, const TPOIStruct* poi = nullptr);

    // All POIs of the set are on the map as a cluster.
    bool clusterShown() const { return m_clusterShown; }

    // Locates one POI: "centerMap" while the cluster is shown (it stays), "placeMarker"
    // otherwise.
    void locate(const TPOIStruct& poi);

    // The set of POIs changed (another category, another file): a cluster that is shown
    // is removed from the page.
    void resetCluster();

    // Shows `count` POIs as one cluster: "clearMarkerCluster", one "addMarker" per POI in
    // order, then "addMarkerCluster" with the first. Does nothing while the cluster is
    // already shown or while the page cannot take calls; an empty set only clears.
    // `poiAt(i)` gives POI i; the reference is used before the next call. The progress
    // shows "Processing data, please wait..." over 0 .. count-1, moved every 100 POIs,
    // and is finished in every case. Returns whether the cluster is now shown.
    using PoiAt = std::function<const TPOIStruct&(size_t)>;
    bool showAll(size_t count, const PoiAt& poiAt, Progress& progress);

private:
    MapPage& m_page;
    int m_zoom;
    bool m_clusterShown = false;
};

} // namespace ardelon
