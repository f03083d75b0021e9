#include "mapview/MapController.h"

#include "common/Translator.h"
#include "mapview/MapScript.h"

#include <algorithm>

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

bool MapController::call(std::string_view function, const TPOIStruct* poi) {
    return callMapScript(m_page, function, poi, m_zoom);
}

void MapController::locate(const TPOIStruct& poi) {
    call(m_clusterShown ? "centerMap" : "placeMarker", &poi);
}

void MapController::resetCluster() {
    if (m_clusterShown)
        call("clearMarkerCluster");
    m_clusterShown = false;
}

bool MapController::showAll(size_t count, const PoiAt& poiAt, Progress& progress) {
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
    progress.setMaximum(static_cast<long long>(count) - 1);
    progress.setPosition(0);
    for (size_t i = 0; i < count; ++i) {
        call("addMarker", &poiAt(i));
        if (i % 100 == 0)
            progress.setPosition(static_cast<long long>(i));
    }
    call("addMarkerCluster", &poiAt(0));
    m_clusterShown = true;
    return true;
}

} // namespace ardelon
