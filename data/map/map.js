/*
 * The map page of Ardelon. The program drives it only through the six global
 * functions at the end of this file, each called with one argument object:
 *
 *   { poi : { lat: <number>, lon: <number>, title: "<text>" }, zoom : <3..18> }
 * or, when there is no position to give,
 *   { ppoi : {}, zoom : <3..18> }
 *
 * The program never reads anything back, so every function copes quietly with
 * whatever it gets: a call without a usable position does only what needs none.
 */
(function () {
    'use strict';

    var MIN_ZOOM = 3;
    // Leaflet cannot settle on a zoom range without a tile layer that loads; with the
    // limit on the map itself clustering works offline too.
    var MAX_ZOOM = 18;

    var mapElement = document.getElementById('map');
    var map = L.map(mapElement, {
        minZoom: MIN_ZOOM,
        maxZoom: MAX_ZOOM,
        worldCopyJump: true,
        preferCanvas: false
    }).setView([50.0, 10.0], 4);

    L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
        maxZoom: MAX_ZOOM,
        attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors'
    }).addTo(map);

    // Markers are drawn by the cluster group once per set; one click handler for the
    // whole group builds a popup only for the marker that was clicked, so 100,000
    // markers cost no 100,000 popups.
    // Chunks of 0.4 s with short breaks: the page stays responsive while a large set is
    // clustered, without spending much of the time in the breaks.
    var cluster = L.markerClusterGroup({
        chunkedLoading: true,
        chunkInterval: 400,
        chunkDelay: 10,
        chunkProgress: onChunkProgress,
        showCoverageOnHover: false,
        // From street level (zoom 14) on a POI stands on its own anyway, and a cluster
        // radius a little above the usual 80 pixels merges sparse POIs a level or two
        // earlier: both save a good part of the work when 100,000 POIs are added.
        disableClusteringAtZoom: 14,
        maxClusterRadius: 120
    });
    cluster.on('click', function (e) {
        if (e.layer && typeof e.layer.poiTitle === 'string')
            e.layer.bindPopup(popupContent(e.layer.poiTitle)).openPopup();
    });
    // Our markers never move and cannot be dragged, so the group need not listen to each
    // of them (three listeners per marker are a lot of garbage for 100,000 markers).
    cluster._childMarkerEventHandlers = {};
    // The group stays on the map for the life of the page: chunked loading keeps the
    // page responsive only for a group that is on the map when the markers arrive.
    map.addLayer(cluster);

    // A marker of a set: the title is kept on the marker and set on its icon when the
    // icon is drawn, without an options object per marker.
    var PoiMarker = L.Marker.extend({
        initialize: function (latlng, title) {
            this._latlng = latlng;
            this.poiTitle = title;
            this.options = Object.create(this.options); // the group may set z-index or opacity
        },
        _initIcon: function () {
            L.Marker.prototype._initIcon.call(this);
            if (this._icon)
                this._icon.title = this.poiTitle;
        }
    });

    var singleMarker = null;
    // The set being collected by addMarker, kept as plain numbers and texts: that call
    // comes once per POI and has to be cheap.
    var collectedLat = [], collectedLon = [], collectedTitle = [];
    var south = Infinity, north = -Infinity, west = Infinity, east = -Infinity;

    // What the page is doing, for people and tests looking at the document.
    var clusterSize = 0;
    var loadingTotal = 0;
    function setClusterState(state) {
        mapElement.setAttribute('data-cluster', state);
        mapElement.setAttribute('data-markers', String(clusterSize));
    }
    setClusterState('empty');

    function noteView() {
        var c = map.getCenter();
        mapElement.setAttribute('data-zoom', String(map.getZoom()));
        mapElement.setAttribute('data-center', c.lat.toFixed(6) + ',' + c.lng.toFixed(6));
    }
    map.on('moveend zoomend', noteView);
    noteView();

    function onChunkProgress(processed, total) {
        if (loadingTotal > 0 && total === loadingTotal && processed >= total) {
            loadingTotal = 0;
            setClusterState('shown');
        }
    }

    // Titles go into the document as text, never as markup; a line break in a name
    // becomes a line break on screen.
    function popupContent(title) {
        var el = document.createElement('div');
        el.className = 'poi-title';
        String(title).split(/\r\n|\r|\n/).forEach(function (line, i) {
            if (i > 0)
                el.appendChild(document.createElement('br'));
            el.appendChild(document.createTextNode(line));
        });
        return el;
    }

    function zoomOf(args) {
        var z = args && typeof args.zoom === 'number' ? Math.round(args.zoom) : NaN;
        if (!isFinite(z))
            return map.getZoom();
        return Math.min(Math.max(z, MIN_ZOOM), MAX_ZOOM);
    }

    function poiOf(args) {
        var p = args && args.poi;
        if (!p || typeof p !== 'object')
            return null;
        var lat = Number(p.lat), lon = Number(p.lon);
        if (typeof p.lat !== 'number' || typeof p.lon !== 'number' || !isFinite(lat) || !isFinite(lon))
            return null;
        return {
            lat: Math.min(Math.max(lat, -90), 90),
            lon: lon,
            title: typeof p.title === 'string' ? p.title : ''
        };
    }

    function removeSingleMarker() {
        if (singleMarker) {
            map.removeLayer(singleMarker);
            singleMarker = null;
        }
    }

    // Places the one marker of a located POI, replacing the previous one.
    window.placeMarker = function (args) {
        var poi = poiOf(args);
        if (!poi)
            return;
        removeSingleMarker();
        singleMarker = L.marker([poi.lat, poi.lon], { title: poi.title }).addTo(map);
        singleMarker.bindPopup(popupContent(poi.title));
        map.setView([poi.lat, poi.lon], zoomOf(args), { animate: false });
        singleMarker.openPopup();
    };

    // Centres on a POI of the cluster that is shown; the cluster stays as it is.
    window.centerMap = function (args) {
        var poi = poiOf(args);
        if (!poi)
            return;
        map.setView([poi.lat, poi.lon], zoomOf(args), { animate: false });
        L.popup().setLatLng([poi.lat, poi.lon]).setContent(popupContent(poi.title)).openOn(map);
    };

    function resetCollected() {
        collectedLat = [];
        collectedLon = [];
        collectedTitle = [];
        south = west = Infinity;
        north = east = -Infinity;
    }

    window.clearMarkerCluster = function () {
        cluster.clearLayers();
        resetCollected();
        clusterSize = 0;
        loadingTotal = 0;
        map.closePopup();
        setClusterState('empty');
    };

    // Called once per POI of a set: only collect, the drawing happens once at the end.
    window.addMarker = function (args) {
        var p = args && args.poi;
        if (!p || typeof p.lat !== 'number' || typeof p.lon !== 'number' || !isFinite(p.lat) || !isFinite(p.lon))
            return;
        var lat = Math.min(Math.max(p.lat, -90), 90), lon = p.lon;
        collectedLat.push(lat);
        collectedLon.push(lon);
        collectedTitle.push(typeof p.title === 'string' ? p.title : '');
        if (lat < south) south = lat;
        if (lat > north) north = lat;
        if (lon < west) west = lon;
        if (lon > east) east = lon;
    };

    window.addMarkerCluster = function (args) {
        removeSingleMarker();
        map.closePopup();
        var n = collectedLat.length;
        var markers = new Array(n);
        for (var i = 0; i < n; ++i) {
            markers[i] = new PoiMarker(new L.LatLng(collectedLat[i], collectedLon[i]), collectedTitle[i]);
        }
        var first = poiOf(args);
        // Settle the view before the markers go in, so the chunks are clustered once
        // for the zoom that will be shown.
        if (n > 0 && (south < north || west < east))
            map.fitBounds(L.latLngBounds([south, west], [north, east]).pad(0.05), { animate: false });
        else if (first)
            map.setView([first.lat, first.lon], zoomOf(args), { animate: false });
        resetCollected();
        clusterSize += n;
        loadingTotal = n;
        setClusterState(n ? 'loading' : 'shown');
        if (n)
            cluster.addLayers(markers, true); // no per-marker layeradd events: nobody listens
    };

    window.doZoom = function (args) {
        map.setZoom(zoomOf(args), { animate: false });
    };
})();
