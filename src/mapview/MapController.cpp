/*
 * Keeps a window's zoom and whether its POI set is shown as a cluster. It turns each map operation
 * into page calls through callMapScript or runMapCall, which send nothing while the page cannot
 * take calls. showAll sets the cluster flag, and clearMarkers and resetCluster clear it. locate
 * reads the flag to choose between centring the map and placing a marker.
 */
#include "mapview/MapController.h"

#include "common/Translator.h"
#include "mapview/MapScript.h"

#include "poifiles/PoiPosition.h"

#include <algorithm>
#include <limits>

namespace ardelon {

MapController::MapController(MapPage& page, int zoom)
    : m_page(page), m_zoom(std::clamp(zoom, kMinMapZoom, kMaxMapZoom)) {}

void MapController::setZoom(int zoom) {
    m_zoom = std::clamp(zoom, kMinMapZoom, kMaxMapZoom);
}

void MapController::zoomChanged(int zoom) {
    setZoom(zoom);
    call("doZoom");
}

bool MapController::call(std::string_view function, const TPOIStruct* poi, std::optional<long long> id) {
    return callMapScript(m_page, function, poi, m_zoom, id);
}

void MapController::locate(const TPOIStruct& poi, std::optional<long long> id) {
    // centerMap leaves the cluster on the map; placeMarker is used when no cluster is shown.
    call(m_clusterShown ? "centerMap" : "placeMarker", &poi, id);
}

void MapController::setMarkerIcon(const MapIcon* icon) {
    runMapCall(m_page, mapIconCall(icon));
}

void MapController::clearMarkers() {
    call("clearMarkers");
    m_clusterShown = false;
}

void MapController::fitBounds(double south, double west, double north, double east) {
    runMapCall(m_page, mapBoundsCall(south, west, north, east));
}

void MapController::resetCluster() {
    // The page is called only while a cluster is marked as shown; the flag is cleared either way.
    if (m_clusterShown)
        call("clearMarkerCluster");
    m_clusterShown = false;
}

bool MapController::fitPois(const PoiList& list) {
    // The bounds start inverted at infinity, so the first position sets all four. For example,
    // positions (10, 5) and (20, -3) give south 10, north 20, west -3 and east 5.
    double south = std::numeric_limits<double>::infinity(), north = -south, west = south, east = -south;
    bool any = false;
    for (const TPOIStruct& p : list) {
        if (const std::optional<PoiPosition> at = poiPosition(p)) {
            any = true;
            south = std::min(south, at->lat);
            north = std::max(north, at->lat);
            west = std::min(west, at->lon);
            east = std::max(east, at->lon);
        }
    }
    if (!any)
        return false;
    fitBounds(south, west, north, east);
    return true;
}

bool MapController::showAll(size_t count, const PoiAt& poiAt, Progress& progress, const IdAt& idAt) {
    // Finishes the progress on every return, the early ones included.
    struct Finish {
        Progress& p;
        ~Finish() { p.finish(); }
    } finish{progress};

    if (m_clusterShown)
        return true;
    // A page that is not there yet would drop every call; claiming the cluster were shown
    // would then keep "Show all on map" from working once the page has loaded.
    if (!mapPageAcceptsCalls(m_page))
        return false;
    call("clearMarkerCluster");
    if (count == 0)
        return false;

    progress.setText(tr("Processing data, please wait..."));
    // A count of 1 gives a maximum of 0; a count of 0 has already returned, so the maximum never
    // falls below 0.
    progress.setMaximum(static_cast<long long>(count) - 1);
    progress.setPosition(0);
    if (m_page.takesMarkerRuns()) {
        MapMarkerRun run;
        for (size_t i = 0; i < count; ++i) {
            run.add(poiAt(i), idAt ? std::optional<long long>(idAt(i)) : std::nullopt);
            // add skips POIs without a position, so a run fills only with placed POIs. For
            // example, 25000 placed POIs give two full runs here and one run of 5000 after the
            // loop.
            if (run.size() == kMarkerRunSize)
                runMapCall(m_page, run.take(m_zoom));
            if (i % 100 == 0)
                progress.setPosition(static_cast<long long>(i));
        }
        if (run.size() > 0)
            runMapCall(m_page, run.take(m_zoom));
    } else {
        for (size_t i = 0; i < count; ++i) {
            call("addMarker", &poiAt(i), idAt ? std::optional<long long>(idAt(i)) : std::nullopt);
            if (i % 100 == 0)
                progress.setPosition(static_cast<long long>(i));
        }
    }
    // The cluster call carries POI 0, which exists because count is not 0.
    call("addMarkerCluster", &poiAt(0));
    m_clusterShown = true;
    return true;
}

} // namespace ardelon
