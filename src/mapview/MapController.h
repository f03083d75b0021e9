#pragma once

#include "common/Progress.h"
#include "mapview/MapPage.h"
#include "mapview/MapScript.h"
#include "poifiles/TPOIStruct.h"

#include <cstddef>
#include <functional>
#include <optional>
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
    bool call(std::string_view function, const TPOIStruct* poi = nullptr,
              std::optional<long long> id = std::nullopt);

    // All POIs of the set are on the map as a cluster.
    bool clusterShown() const { return m_clusterShown; }

    // Locates one POI: "centerMap" while the cluster is shown (it stays), "placeMarker"
    // otherwise.
    // With an id the marker is that database POI's.
    void locate(const TPOIStruct& poi, std::optional<long long> id = std::nullopt);

    // The set of POIs changed (another category, another file): a cluster that is shown
    // is removed from the page.
    void resetCluster();

    // Shows `count` POIs as one cluster: "clearMarkerCluster", one "addMarker" per POI in
    // order (a page that takes runs gets them as "addMarkers" calls of kMarkerRunSize
    // POIs), then "addMarkerCluster" with the first. Does nothing while the cluster is
    // already shown or while the page cannot take calls; an empty set only clears.
    // `poiAt(i)` gives POI i; the reference is used before the next call. The progress
    // shows "Processing data, please wait..." over 0 .. count-1, moved every 100 POIs,
    // and is finished in every case. Returns whether the cluster is now shown.
    // `idAt(i)`, when given, is the database id of POI i: the page then lets the person
    // drag its marker.
    // Ten thousand POIs make a call text of about half a megabyte: large enough that the
    // page's cost per call no longer counts, small enough to keep the program's text and
    // the page's parse of it small.
    static constexpr size_t kMarkerRunSize = 10000;
    using PoiAt = std::function<const TPOIStruct&(size_t)>;
    using IdAt = std::function<long long(size_t)>;
    bool showAll(size_t count, const PoiAt& poiAt, Progress& progress, const IdAt& idAt = {});

    // The picture of the markers that follow ("setMarkerIcon"); none: the map's own.
    void setMarkerIcon(const MapIcon* icon);
    // Nothing of an earlier set stays on the map: the located POI's marker, the cluster
    // and any popup go ("clearMarkers").
    void clearMarkers();
    // Shows the area ("fitPois").
    void fitBounds(double south, double west, double north, double east);
    // Shows the area of the records that have a position; false (nothing sent) when none has.
    bool fitPois(const PoiList& list);

private:
    MapPage& m_page;
    int m_zoom;
    bool m_clusterShown = false;
};

} // namespace ardelon
