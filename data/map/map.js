/*
 * The map page of Ardelon. The program drives it only through the global
 * functions at the end of this file, each called with one argument object:
 *
 *   { poi : { lat: <number>, lon: <number>, title: "<text>" [, id: <number>] }, zoom : <3..18> }
 * or, when there is no position to give,
 *   { ppoi : {}, zoom : <3..18> }
 * (setMarkerIcon and fitPois take their own objects, see there).
 *
 * The program never reads anything back, so every function copes quietly with
 * whatever it gets: a call without a usable position does only what needs none.
 * The page tells the program what the person did as console lines starting with
 * "ardelon:": "ardelon:moved <id> <lat> <lon>" when the marker of a POI with an id
 * was dragged, "ardelon:menu <lat> <lon>" when the map was right-clicked.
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

    // Land, coasts and country borders from Natural Earth, under the tiles: while no
    // tile loads (offline, or behind a proxy the web view does not use) the map still
    // tells which country a cluster is in, and points that landed in the sea stand out.
    // Tiles that do load cover it, so online the map looks as before. Without the
    // data files the page works as before, on an empty sea.
    function addBaseLayer(world) {
        if (!world || !world.objects || !world.objects.land || !world.objects.countries ||
            typeof topojson === 'undefined')
            return;
        map.createPane('basePane').style.zIndex = 150; // below the tile pane (200)
        map.createPane('baseLabelPane').style.zIndex = 160;
        var renderer = L.svg({ pane: 'basePane' });
        var land = worldShape(landRings(topojson.feature(world, world.objects.land)), true);
        // Each border once, as the line two countries share; the coast is the land's
        // own outline.
        var borders = worldShape(
            topojson.mesh(world, world.objects.countries, function (a, b) { return a !== b; }).coordinates, false);
        // The world once more, a world to the east or west: the tiles repeat the world
        // sideways, so a view across the 180th meridian shows land on both sides. Only
        // while such a view is shown, so the usual views draw the land once.
        function layersAt(offset) {
            return L.layerGroup([
                new WorldShape(land, offset, {
                    renderer: renderer,
                    className: 'base-land',
                    color: '#8fb3c4',
                    weight: 0.8,
                    fill: true,
                    fillColor: '#f4f1ea',
                    fillOpacity: 1,
                    attribution: '<a href="https://www.naturalearthdata.com/">Natural Earth</a>'
                }),
                new WorldShape(borders, offset, {
                    renderer: renderer,
                    className: 'base-borders',
                    color: '#8c7399',
                    weight: 1.2,
                    opacity: 0.9
                })
            ]);
        }
        layersAt(0).addTo(map);
        var copies = {};
        function showCopy(offset, wanted) {
            if (wanted && !copies[offset])
                copies[offset] = layersAt(offset).addTo(map);
            else if (!wanted && copies[offset]) {
                map.removeLayer(copies[offset]);
                delete copies[offset];
            }
        }
        map.on('moveend', function () {
            var view = map.getBounds();
            showCopy(-1, view.getWest() < -180);
            showCopy(1, view.getEast() > 180);
        });
        new CountryLabels(world).addTo(map);
    }

    // Land or borders as Web Mercator coordinates of the unit square, in flat arrays:
    // a change of view only scales and shifts them. Leaflet's own polygons build a
    // point object for each of the 80,000 points at every zoom, which took a tenth of
    // a second and more per zoom step; this takes a few milliseconds.
    var MAX_LATITUDE = 85.0511287798;
    function worldShape(rings, closed) {
        var total = 0;
        rings.forEach(function (r) { total += r.length; });
        var xy = new Float64Array(2 * total);
        var starts = new Int32Array(rings.length + 1);
        var boxes = new Float64Array(4 * rings.length);
        var k = 0;
        rings.forEach(function (ring, i) {
            starts[i] = k / 2;
            var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
            for (var j = 0; j < ring.length; ++j) {
                var lat = Math.max(Math.min(ring[j][1], MAX_LATITUDE), -MAX_LATITUDE);
                var sin = Math.sin(lat * Math.PI / 180);
                var x = ring[j][0] / 360 + 0.5;
                var y = 0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI);
                xy[k++] = x;
                xy[k++] = y;
                if (x < x0) x0 = x;
                if (x > x1) x1 = x;
                if (y < y0) y0 = y;
                if (y > y1) y1 = y;
            }
            boxes.set([x0, y0, x1, y1], 4 * i);
        });
        starts[rings.length] = total;
        return { xy: xy, starts: starts, boxes: boxes, closed: closed };
    }

    // Drawn by Leaflet's SVG renderer like any path (panes, zoom animation, styles);
    // only the path text is made here, for the renderer's current bounds.
    var WorldShape = L.Path.extend({
        options: { interactive: false },

        initialize: function (shape, offset, options) {
            L.setOptions(this, options);
            this._shape = shape;
            this._offset = offset; // in world widths
        },

        _project: function () {
            // Nothing to keep per zoom: _update works from the unit square.
        },

        // Leaflet asks for the path up to three times for one change of view; it is
        // made again only when the zoom or the drawn area has changed.
        _update: function () {
            if (!this._map)
                return;
            var b = this._renderer._bounds, o = this._map.getPixelOrigin();
            var key = [this._map.getZoom(), o.x, o.y, b.min.x, b.min.y, b.max.x, b.max.y].join();
            if (key !== this._drawnFor) {
                this._drawnFor = key;
                this._renderer._setPath(this, this._pathText() || 'M0 0');
            }
        },

        _pathText: function () {
            var map = this._map, shape = this._shape, xy = shape.xy;
            var scale = map.options.crs.scale(map.getZoom());
            var origin = map.getPixelOrigin();
            var dx = this._offset * scale - origin.x, dy = -origin.y;
            var margin = (this.options.weight || 0) + 1;
            var bounds = this._renderer._bounds;
            var bx0 = bounds.min.x - margin, by0 = bounds.min.y - margin;
            var bx1 = bounds.max.x + margin, by1 = bounds.max.y + margin;
            var parts = [];
            for (var i = 0; i + 1 < shape.starts.length; ++i) {
                var b = 4 * i;
                var x0 = shape.boxes[b] * scale + dx, y0 = shape.boxes[b + 1] * scale + dy;
                var x1 = shape.boxes[b + 2] * scale + dx, y1 = shape.boxes[b + 3] * scale + dy;
                if (x1 < bx0 || x0 > bx1 || y1 < by0 || y0 > by1)
                    continue; // out of view
                if (x1 - x0 < 1 && y1 - y0 < 1)
                    continue; // smaller than a pixel
                var from = shape.starts[i], to = shape.starts[i + 1];
                var inside = x0 >= bx0 && x1 <= bx1 && y0 >= by0 && y1 <= by1;
                // At a low zoom most of a coast falls together: points within a pixel
                // of the one kept before are dropped before anything else is done.
                var pts = [], lx = Infinity, ly = Infinity;
                for (var j = from; j < to; ++j) {
                    var x = xy[2 * j] * scale + dx, y = xy[2 * j + 1] * scale + dy;
                    if ((x - lx) * (x - lx) + (y - ly) * (y - ly) < 1 && j + 1 < to)
                        continue;
                    pts.push(x, y);
                    lx = x;
                    ly = y;
                }
                if (shape.closed) {
                    if (!inside)
                        pts = clipRing(pts, bx0, by0, bx1, by1);
                    appendRing(parts, pts);
                } else {
                    appendLine(parts, pts, inside ? null : [bx0, by0, bx1, by1]);
                }
            }
            return parts.join('');
        }
    });

    // The ring cut to the rectangle (Sutherland-Hodgman), so that a close view draws
    // the few points around it and not a continent's coast far outside.
    function clipRing(pts, x0, y0, x1, y1) {
        for (var edge = 0; edge < 4 && pts.length; ++edge) {
            var out = [], n = pts.length;
            var px = pts[n - 2], py = pts[n - 1], pIn = isInside(edge, px, py);
            for (var i = 0; i < n; i += 2) {
                var cx = pts[i], cy = pts[i + 1], cIn = isInside(edge, cx, cy);
                if (cIn !== pIn) {
                    var at = edge === 0 ? x0 : edge === 1 ? x1 : edge === 2 ? y0 : y1;
                    if (edge < 2)
                        out.push(at, py + (at - px) / (cx - px) * (cy - py));
                    else
                        out.push(px + (at - py) / (cy - py) * (cx - px), at);
                }
                if (cIn)
                    out.push(cx, cy);
                px = cx;
                py = cy;
                pIn = cIn;
            }
            pts = out;
        }
        return pts;

        function isInside(edge, x, y) {
            return edge === 0 ? x >= x0 : edge === 1 ? x <= x1 : edge === 2 ? y >= y0 : y <= y1;
        }
    }

    // Whole pixels, and no point within a pixel of the one before: at a low zoom most
    // of a coast falls together.
    function appendRing(parts, pts) {
        var text = '', lx = 0, ly = 0, n = 0;
        for (var i = 0; i < pts.length; i += 2) {
            var x = Math.round(pts[i]), y = Math.round(pts[i + 1]);
            if (n > 0 && (x - lx) * (x - lx) + (y - ly) * (y - ly) < 2)
                continue;
            text += (n ? 'L' : 'M') + x + ' ' + y;
            lx = x;
            ly = y;
            ++n;
        }
        if (n >= 3)
            parts.push(text + 'z');
    }

    // A line; with a view rectangle, stretches that lie wholly beyond one of its sides
    // are left out.
    function appendLine(parts, pts, view) {
        var text = '', lx = 0, ly = 0, down = false;
        for (var i = 0; i + 2 < pts.length; i += 2) {
            var ax = pts[i], ay = pts[i + 1], bx = pts[i + 2], by = pts[i + 3];
            if (view && ((ax < view[0] && bx < view[0]) || (ax > view[2] && bx > view[2]) ||
                         (ay < view[1] && by < view[1]) || (ay > view[3] && by > view[3]))) {
                down = false;
                continue;
            }
            var x = Math.round(bx), y = Math.round(by);
            if (!down) {
                lx = Math.round(ax);
                ly = Math.round(ay);
                text += 'M' + lx + ' ' + ly;
                down = true;
            } else if ((x - lx) * (x - lx) + (y - ly) * (y - ly) < 2 && i + 4 < pts.length) {
                continue;
            }
            text += 'L' + x + ' ' + y;
            lx = x;
            ly = y;
        }
        if (text)
            parts.push(text);
    }

    // The atlas is made for a globe: a few rings (Chukotka, Wrangel Island, Fiji) cross
    // the 180th meridian and jump from +180 to -180 in the middle. On a flat map such a
    // jump is a line across the whole world and fills a band of it, so each such ring
    // is made continuous (running past 180) and drawn once more a world further west.
    // A ring round a pole (Antarctica) jumps once; closed along its edge it is right.
    function unwrapRing(ring) {
        var jumps = 0, i;
        for (i = 1; i < ring.length; ++i)
            if (Math.abs(ring[i][0] - ring[i - 1][0]) > 180)
                ++jumps;
        if (!jumps || jumps % 2)
            return null;
        var out = new Array(ring.length), shift = 0;
        out[0] = ring[0];
        for (i = 1; i < ring.length; ++i) {
            var d = ring[i][0] - ring[i - 1][0];
            if (d > 180) shift -= 360;
            else if (d < -180) shift += 360;
            out[i] = shift ? [ring[i][0] + shift, ring[i][1]] : ring[i];
        }
        return out;
    }

    // All rings of the land, the crossing ones made continuous and repeated.
    function landRings(land) {
        var feature = land.type === 'FeatureCollection' ? land.features[0] : land;
        var g = feature.geometry;
        var polygons = g.type === 'Polygon' ? [g.coordinates] : g.coordinates;
        var out = [];
        polygons.forEach(function (rings) {
            rings.forEach(function (r) {
                var unwrapped = unwrapRing(r);
                if (!unwrapped) {
                    out.push(r);
                    return;
                }
                var east = Math.max.apply(null, unwrapped.map(function (pt) { return pt[0]; }));
                var shift = east > 180 ? -360 : 360;
                out.push(unwrapped, unwrapped.map(function (pt) { return [pt[0] + shift, pt[1]]; }));
            });
        });
        return out;
    }

    // Country names at the zoom levels where a country is a small shape: only where a
    // name fits its country and no other name, larger countries first. The choice is
    // made once per zoom level; the names sit under the tiles like the land does.
    var LABEL_MAX_ZOOM = 7;
    var CountryLabels = L.Layer.extend({
        options: { pane: 'baseLabelPane' },

        initialize: function (world) {
            this._world = world;
            this._candidates = null;
            this._chosen = {};
        },

        onAdd: function (map) {
            this._container = L.DomUtil.create('div', 'country-labels leaflet-zoom-hide', this.getPane());
            this._shown = [];
            map.on('viewreset zoomend moveend', this._draw, this);
            this._draw();
        },

        onRemove: function (map) {
            map.off('viewreset zoomend moveend', this._draw, this);
            L.DomUtil.remove(this._container);
        },

        // Only the names in and around the view are in the document: fewer elements to
        // lay out at each change of view.
        _draw: function () {
            var map = this._map, zoom = Math.round(map.getZoom()), origin = map.getPixelOrigin();
            var placedFor = zoom + ',' + origin.x + ',' + origin.y;
            if (placedFor !== this._placedFor) { // layer points change with both
                this._placedFor = placedFor;
                this._container.textContent = '';
                this._shown = [];
            }
            if (zoom > LABEL_MAX_ZOOM || zoom !== map.getZoom())
                return;
            if (!this._candidates) {
                // Finding where the names go reads every country's outline: done once,
                // just after the page has loaded, so that it does not delay the page.
                if (!this._finding)
                    this._finding = setTimeout(L.bind(function () {
                        this._candidates = labelCandidates(this._world);
                        this._world = null;
                        if (this._map)
                            this._draw();
                    }, this), 0);
                return;
            }
            var view = map.getPixelBounds(), size = map.getSize();
            var x0 = view.min.x - size.x / 2, x1 = view.max.x + size.x / 2;
            var y0 = view.min.y - size.y / 2, y1 = view.max.y + size.y / 2;
            var labels = this._labelsFor(zoom), shown = [];
            for (var i = 0; i < labels.length; ++i) {
                var c = labels[i], p = c.at[zoom];
                var wanted = p.x > x0 && p.x < x1 && p.y > y0 && p.y < y1;
                var el = this._shown[i];
                if (wanted && !el) {
                    el = document.createElement('div');
                    el.className = 'country-label';
                    el.textContent = c.name;
                    el.style.left = (p.x - origin.x) + 'px';
                    el.style.top = (p.y - origin.y) + 'px';
                    this._container.appendChild(el);
                } else if (!wanted && el) {
                    L.DomUtil.remove(el);
                    el = undefined;
                }
                shown[i] = el;
            }
            this._shown = shown;
        },

        _labelsFor: function (zoom) {
            if (this._chosen[zoom])
                return this._chosen[zoom];
            var placed = [], boxes = [];
            var worldPx = 256 * Math.pow(2, zoom);
            for (var i = 0; i < this._candidates.length; ++i) {
                var c = this._candidates[i];
                // Roughly the width of the text in the label's font.
                var w = c.name.length * 6.2 + 6, h = 14;
                if (c.widthDeg / 360 * worldPx < 0.8 * w)
                    continue;
                var p = this._map.project(c.latlng, zoom);
                c.at = c.at || {};
                c.at[zoom] = p;
                var box = { x0: p.x - w / 2, x1: p.x + w / 2, y0: p.y - h / 2, y1: p.y + h / 2 };
                var free = true;
                for (var j = 0; j < boxes.length && free; ++j) {
                    var b = boxes[j];
                    free = box.x1 < b.x0 || box.x0 > b.x1 || box.y1 < b.y0 || box.y0 > b.y1;
                }
                if (free) {
                    boxes.push(box);
                    placed.push(c);
                }
            }
            this._chosen[zoom] = placed;
            return placed;
        }
    });

    // One label point per named country, on its largest piece of land, largest first.
    function labelCandidates(world) {
        var countries = topojson.feature(world, world.objects.countries).features;
        var out = [];
        countries.forEach(function (f) {
            var name = f.properties && f.properties.name;
            var g = f.geometry;
            if (!name || !g)
                return;
            var polygons = g.type === 'Polygon' ? [g.coordinates] : g.type === 'MultiPolygon' ? g.coordinates : [];
            var best = null, bestArea = 0;
            polygons.forEach(function (rings) {
                var ring = unwrapRing(rings[0]) || rings[0];
                var a = Math.abs(ringArea(ring));
                if (a > bestArea) {
                    bestArea = a;
                    best = ring;
                }
            });
            if (!best)
                return;
            var west = Infinity, east = -Infinity;
            best.forEach(function (pt) {
                if (pt[0] < west) west = pt[0];
                if (pt[0] > east) east = pt[0];
            });
            var at = pointInside(best);
            if (at[0] > 180)
                at = [at[0] - 360, at[1]];
            else if (at[0] < -180)
                at = [at[0] + 360, at[1]];
            out.push({ name: String(name), latlng: L.latLng(at[1], at[0]), widthDeg: east - west, area: bestArea });
        });
        out.sort(function (a, b) { return b.area - a.area; });
        return out;
    }

    function ringArea(ring) {
        var a = 0;
        for (var i = 0, n = ring.length, j = n - 1; i < n; j = i++)
            a += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
        return a / 2;
    }

    // A point inside the ring near its middle: on the horizontal line through the
    // ring's centroid, the middle of the widest stretch of land (a centroid alone can
    // fall outside a bent country).
    function pointInside(ring) {
        var cx = 0, cy = 0, a = 0;
        for (var i = 0, n = ring.length, j = n - 1; i < n; j = i++) {
            var f = ring[j][0] * ring[i][1] - ring[i][0] * ring[j][1];
            a += f;
            cx += (ring[j][0] + ring[i][0]) * f;
            cy += (ring[j][1] + ring[i][1]) * f;
        }
        if (a === 0)
            return ring[0];
        cx /= 3 * a;
        cy /= 3 * a;
        var xs = [];
        for (i = 0, j = ring.length - 1; i < ring.length; j = i++) {
            var p = ring[i], q = ring[j];
            if ((p[1] > cy) !== (q[1] > cy))
                xs.push(p[0] + (cy - p[1]) / (q[1] - p[1]) * (q[0] - p[0]));
        }
        xs.sort(function (u, v) { return u - v; });
        var bestX = cx, widest = -1;
        for (i = 0; i + 1 < xs.length; i += 2) {
            if (xs[i + 1] - xs[i] > widest) {
                widest = xs[i + 1] - xs[i];
                bestX = (xs[i] + xs[i + 1]) / 2;
            }
        }
        return [bestX, cy];
    }

    addBaseLayer(window.ardelonWorld);
    // Only the flat arrays made from it are kept: the atlas as parsed is some hundred
    // thousand small arrays, which every garbage collection during a large show-all
    // would have to visit again.
    window.ardelonWorld = undefined;

    // Messages to the program: console lines with the prefix it listens for.
    function notify(text) {
        console.info('ardelon:' + text);
    }

    // The picture markers are drawn with (the category's icon); null: Leaflet's own.
    var poiIcon = null;

    // ---- The shown set ------------------------------------------------------------------
    // A set is clustered by supercluster (a k-d tree per zoom) in a worker, and the page
    // draws only what the view holds: the clusters and the single POIs of the visible
    // area at the current zoom, a few hundred markers where two million POIs are shown.
    // The set itself stays as plain numbers, in the order addMarker gave it; a POI is
    // known by its index in it. The numbers are in typed arrays (filled up to setCount,
    // grown by doubling; an id NaN is none): two million POIs are three arrays of 16 MB,
    // copied to the workers in one piece. Titles are kept by runs (see titleOf).
    var setLat, setLon, setId, setCount;
    function emptySet() {
        setLat = new Float64Array(1024);
        setLon = new Float64Array(1024);
        setId = new Float64Array(1024);
        setCount = 0;
    }
    emptySet();
    // Room for `more` POIs after those of the set.
    function makeRoom(more) {
        var size = setId.length;
        if (setCount + more <= size)
            return;
        while (size < setCount + more)
            size *= 2;
        var grown = function (a) {
            var b = new Float64Array(size);
            b.set(a.subarray(0, setCount));
            return b;
        };
        setLat = grown(setLat);
        setLon = grown(setLon);
        setId = grown(setId);
    }
    // Consecutive POIs of the set and their titles: { from, count, titles, text, at }.
    // A run of addMarkers keeps its titles as the JSON text it came as (text) until a
    // title of it is wanted: parsing two million titles and keeping them as strings
    // cost more than all the rest of a show-all. `at` maps a POI of the run to its
    // place in the text's array when entries were skipped. POIs of single addMarker
    // calls share a run whose titles are an array from the start.
    var runs = [];
    var parsedRuns = [], MAX_PARSED_RUNS = 64; // runs of addMarkers whose titles are parsed
    var shippedCount = 0; // how many of the set the worker has (the rest came after)
    var pendingFrom = 0;  // the first POI of the set since the last addMarkerCluster
    var south = Infinity, north = -Infinity, west = Infinity, east = -Infinity;
    var generation = 0;   // a new set (or a cleared one) makes the answers of the old one void
    var worker = null;    // builds the set's index and answers from it once 'loaded'
    var quickWorker = null; // answers views until then (see cluster-worker.js)
    var indexReady = false;
    var pendingLoad = null; // the index's 'load', sent once the quick worker has answered
    function setIndexState(state) {
        mapElement.setAttribute('data-index', state);
    }
    var viewSeq = 0;      // the view asked for last; older answers are passed over
    var drawn = new Map(); // key ('c' + cluster id, 'p' + POI index) -> its marker on the map
    var shownLayer = L.featureGroup().addTo(map);

    // What the page is doing, for people and tests looking at the document.
    var clusterSize = 0;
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

    // The worker runs from the text of supercluster and cluster-worker.js that the build
    // put into cluster/cluster-source.js. A browser that refuses the worker gets the same
    // code on the page's thread, answering a moment later just the same.
    function startWorker() {
        var source = window.ardelonClusterSource;
        if (typeof source !== 'string')
            return null;
        try {
            var url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
            var w = new Worker(url);
            w.onmessage = onWorkerMessage;
            w.sourceUrl = url;
            return w;
        } catch (e) {
            var inPage = { onmessage: null };
            inPage.postMessage = function (data) {
                setTimeout(function () { onWorkerMessage({ data: data }); }, 0);
            };
            new Function('self', source)(inPage);
            return {
                postMessage: function (data) {
                    setTimeout(function () { inPage.onmessage({ data: data }); }, 0);
                },
                terminate: function () { inPage.onmessage = function () {}; }
            };
        }
    }

    function stop(w) {
        if (w) {
            w.terminate();
            if (w.sourceUrl)
                URL.revokeObjectURL(w.sourceUrl);
        }
        return null;
    }

    function stopWorker() {
        worker = stop(worker);
        quickWorker = stop(quickWorker);
        indexReady = false;
        pendingLoad = null;
        setIndexState('none');
    }

    // Sends the whole set: the worker builds its index from scratch, in a few seconds
    // for two million POIs, while the page stays free; the quick worker answers the
    // views meanwhile, the first one within a fraction of a second.
    function shipSet() {
        if (!worker)
            worker = startWorker();
        if (!worker)
            return;
        if (!quickWorker)
            quickWorker = startWorker();
        indexReady = false;
        var n = setCount;
        var lat = setLat.slice(0, n), lon = setLon.slice(0, n);
        shippedCount = n;
        var load = { type: 'load', generation: generation, lat: lat.buffer, lon: lon.buffer };
        if (quickWorker) {
            var qLat = lat.slice(), qLon = lon.slice();
            quickWorker.postMessage({ type: 'load', generation: generation, quick: true, lat: qLat.buffer,
                                      lon: qLon.buffer }, [qLat.buffer, qLon.buffer]);
            // The index waits until the first view is drawn: on two cores the build would
            // otherwise take half the time the quick answer needs.
            pendingLoad = load;
        } else {
            worker.postMessage(load, [load.lat, load.lon]);
        }
        setIndexState('building');
    }

    function startIndex() {
        if (pendingLoad && worker) {
            worker.postMessage(pendingLoad, [pendingLoad.lat, pendingLoad.lon]);
            pendingLoad = null;
        }
    }

    function requestView() {
        var to = indexReady ? worker : quickWorker;
        if (!to || !shippedCount)
            return;
        var b = map.getBounds();
        to.postMessage({
            type: 'view', generation: generation, seq: ++viewSeq, zoom: map.getZoom(),
            bbox: [b.getWest(), b.getSouth(), b.getEast(), b.getNorth()]
        });
    }
    map.on('moveend', requestView);

    function onWorkerMessage(e) {
        var m = e.data;
        if (!m || m.generation !== generation)
            return;
        if (m.type === 'loaded') {
            if (!m.quick) {
                // The index answers from now on; the quick worker's memory goes.
                indexReady = true;
                quickWorker = stop(quickWorker);
                setIndexState('ready');
            }
            requestView();
        }
        else if (m.type === 'view' && m.seq === viewSeq)
            drawView(m);
        if (m.type === 'view')
            startIndex();
        else if (m.type === 'expand')
            map.setView([m.lat, m.lon], m.zoom > map.getZoom() ? m.zoom : map.getZoom() + 1);
    }

    // The cluster pictures of leaflet.markercluster's style sheets: small, medium, large.
    function clusterIcon(count) {
        var size = count < 10 ? 'small' : count < 100 ? 'medium' : 'large';
        return L.divIcon({
            html: '<div><span>' + count + '</span></div>',
            className: 'marker-cluster marker-cluster-' + size,
            iconSize: L.point(40, 40)
        });
    }

    // Markers that stay in view stay as they are (a popup or a drag goes on); those that
    // left go, the new ones come.
    function drawView(m) {
        var next = new Map(), key, marker, i;
        var c = m.clusters;
        for (i = 0; i + 3 < c.length; i += 4) {
            key = 'c' + c[i + 3];
            marker = drawn.get(key);
            if (!marker) {
                marker = L.marker([c[i], c[i + 1]], { icon: clusterIcon(c[i + 2]) });
                marker.clusterId = c[i + 3];
            }
            next.set(key, marker);
        }
        var p = m.points;
        for (i = 0; i < p.length; ++i) {
            var index = p[i];
            key = 'p' + index;
            marker = drawn.get(key);
            if (!marker && index < setCount)
                marker = new PoiMarker(new L.LatLng(setLat[index], setLon[index]), titleOf(index),
                                       isNaN(setId[index]) ? undefined : setId[index],
                                       poiIcon, index);
            if (marker)
                next.set(key, marker);
        }
        drawn.forEach(function (mk, k) {
            if (next.has(k))
                return;
            if (mk.dragFrom)
                next.set(k, mk); // held by the mouse: it stays until it is let go
            else
                shownLayer.removeLayer(mk);
        });
        next.forEach(function (mk, k) {
            if (!drawn.has(k))
                shownLayer.addLayer(mk);
        });
        drawn = next;
        mapElement.setAttribute('data-drawn-zoom', String(m.zoom));
        if (mapElement.getAttribute('data-cluster') === 'loading')
            setClusterState('shown');
    }

    // One click handler for everything drawn: a POI gets its popup only when clicked, a
    // cluster zooms in to where it falls apart.
    shownLayer.on('click', function (e) {
        var l = e.layer;
        if (l && typeof l.poiTitle === 'string')
            l.bindPopup(popupContent(l.poiTitle)).openPopup();
        else if (l && typeof l.clusterId === 'number' && l.clusterId < 0)
            map.setView(l.getLatLng(), map.getZoom() + 1); // a quick cluster: the index is not there yet
        else if (l && typeof l.clusterId === 'number' && worker) {
            var at = l.getLatLng();
            worker.postMessage({ type: 'expand', generation: generation, id: l.clusterId, lat: at.lat, lon: at.lng });
        }
    });

    function onPoiDragStart(e) {
        e.target.dragFrom = e.target.getLatLng();
    }
    // The POI keeps its new place in the set, and the worker clusters it there.
    function onPoiDragEnd(e) {
        var m = e.target;
        if (typeof m.poiId !== 'number')
            return;
        var to = m.getLatLng().wrap();
        m.dragFrom = null;
        if (typeof m.poiIndex === 'number' && m.poiIndex < setCount) {
            setLat[m.poiIndex] = to.lat;
            setLon[m.poiIndex] = to.lng;
            if (pendingLoad && m.poiIndex < shippedCount) {
                new Float64Array(pendingLoad.lat)[m.poiIndex] = to.lat;
                new Float64Array(pendingLoad.lon)[m.poiIndex] = to.lng;
            }
            if (m.poiIndex < shippedCount)
                [worker, quickWorker].forEach(function (w) {
                    if (w)
                        w.postMessage({ type: 'move', generation: generation, index: m.poiIndex, lat: to.lat, lon: to.lng });
                });
        }
        notify('moved ' + m.poiId + ' ' + to.lat.toFixed(7) + ' ' + to.lng.toFixed(7));
    }

    // A marker of a set: the title is kept on the marker and set on its icon when the
    // icon is drawn, without an options object per marker.
    // A marker with an id is a database POI's: it can be dragged to a new position.
    var PoiMarker = L.Marker.extend({
        initialize: function (latlng, title, id, icon, index) {
            this._latlng = latlng;
            this.poiTitle = title;
            this.poiIndex = index;
            this.options = Object.create(this.options);
            if (typeof id === 'number') {
                this.poiId = id;
                this.options.draggable = true;
            }
            if (icon)
                this.options.icon = icon;
        },
        onAdd: function (map) {
            L.Marker.prototype.onAdd.call(this, map);
            if (typeof this.poiId === 'number' && !this.dragListened) {
                this.dragListened = true;
                this.on('dragstart', onPoiDragStart).on('dragend', onPoiDragEnd);
            }
        },
        _initIcon: function () {
            L.Marker.prototype._initIcon.call(this);
            if (this._icon)
                this._icon.title = this.poiTitle;
        }
    });

    var singleMarker = null;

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
            title: typeof p.title === 'string' ? p.title : '',
            id: typeof p.id === 'number' && isFinite(p.id) ? p.id : undefined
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
        var options = { title: poi.title };
        if (poiIcon)
            options.icon = poiIcon;
        singleMarker = L.marker([poi.lat, poi.lon], options).addTo(map);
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

    function resetBounds() {
        south = west = Infinity;
        north = east = -Infinity;
    }

    window.clearMarkerCluster = function () {
        ++generation;
        stopWorker();
        shownLayer.clearLayers();
        drawn = new Map();
        emptySet();
        runs = [];
        parsedRuns = [];
        shippedCount = pendingFrom = 0;
        resetBounds();
        clusterSize = 0;
        map.closePopup();
        mapElement.removeAttribute('data-drawn-zoom');
        setClusterState('empty');
    };

    // Takes a POI into the set when its position is usable; says whether it did.
    function keepPoi(lat, lon, id) {
        if (typeof lat !== 'number' || typeof lon !== 'number' || !isFinite(lat) || !isFinite(lon))
            return false;
        lat = Math.min(Math.max(lat, -90), 90);
        makeRoom(1);
        setLat[setCount] = lat;
        setLon[setCount] = lon;
        setId[setCount] = typeof id === 'number' && isFinite(id) ? id : NaN;
        ++setCount;
        if (lat < south) south = lat;
        if (lat > north) north = lat;
        if (lon < west) west = lon;
        if (lon > east) east = lon;
        return true;
    }

    function parseJson(text) {
        if (typeof text !== 'string')
            return null;
        try {
            return JSON.parse(text);
        } catch (e) {
            return null;
        }
    }

    // The title of POI `index` of the set ('' for none).
    function titleOf(index) {
        var lo = 0, hi = runs.length - 1;
        while (lo < hi) {
            var mid = (lo + hi + 1) >> 1;
            if (runs[mid].from <= index)
                lo = mid;
            else
                hi = mid - 1;
        }
        var r = runs[lo];
        if (!r || index < r.from || index >= r.from + r.count)
            return '';
        if (!r.titles) {
            r.titles = parseJson(r.text);
            if (!Array.isArray(r.titles))
                r.titles = [];
            // A close view of a set spread evenly shows POIs of many runs: only the
            // runs read last keep their titles as strings, the others keep the text.
            parsedRuns.push(r);
            if (parsedRuns.length > MAX_PARSED_RUNS)
                parsedRuns.shift().titles = null;
        }
        var t = r.titles[r.at ? r.at[index - r.from] : index - r.from];
        return typeof t === 'string' ? t : '';
    }

    // Called once per POI of a set: only collect, the clustering happens once at the end.
    window.addMarker = function (args) {
        var p = args && args.poi;
        if (!p || !keepPoi(p.lat, p.lon, p.id))
            return;
        var last = runs[runs.length - 1];
        if (!last || last.text !== undefined || last.from + last.count !== setCount - 1) {
            last = { from: setCount - 1, count: 0, titles: [], text: undefined, at: null };
            runs.push(last);
        }
        last.titles.push(typeof p.title === 'string' ? p.title : '');
        ++last.count;
    };

    // Many POIs at once, each taken as an addMarker call of its own would take it:
    //   { pois : '{"lat": [..], "lon": [..], "id": [..]}', titles : '["..", ..]', zoom : .. }
    // (JSON texts; "id" may be missing, an id may be null). Entries without a usable
    // position are skipped, a missing title is ''.
    window.addMarkers = function (args) {
        var cols = parseJson(args && args.pois);
        if (!cols || !Array.isArray(cols.lat) || !Array.isArray(cols.lon))
            return;
        var lat = cols.lat, lon = cols.lon, ids = Array.isArray(cols.id) ? cols.id : [];
        var n = Math.min(lat.length, lon.length), from = setCount, at = null;
        makeRoom(n);
        // keepPoi's work, in one loop: this one runs for every POI of a large set.
        var sLat = setLat, sLon = setLon, sId = setId, count = setCount;
        var s = south, no = north, w = west, e = east;
        for (var i = 0; i < n; ++i) {
            var a = lat[i], o = lon[i], d = ids[i];
            if (typeof a !== 'number' || typeof o !== 'number' || !isFinite(a) || !isFinite(o)) {
                if (!at) {
                    at = [];
                    for (var k = 0; k < i; ++k)
                        at.push(k);
                }
                continue;
            }
            if (at)
                at.push(i);
            a = a < -90 ? -90 : a > 90 ? 90 : a;
            sLat[count] = a;
            sLon[count] = o;
            sId[count] = typeof d === 'number' && isFinite(d) ? d : NaN;
            ++count;
            if (a < s) s = a;
            if (a > no) no = a;
            if (o < w) w = o;
            if (o > e) e = o;
        }
        setCount = count;
        south = s;
        north = no;
        west = w;
        east = e;
        if (setCount > from)
            runs.push({ from: from, count: setCount - from, titles: null,
                        text: typeof args.titles === 'string' ? args.titles : '[]',
                        at: at ? Int32Array.from(at) : null });
    };

    window.addMarkerCluster = function (args) {
        removeSingleMarker();
        map.closePopup();
        var n = setCount - pendingFrom;
        var first = poiOf(args);
        // Settle the view first: the worker's first answer is then for the view shown.
        if (n > 0 && (south < north || west < east))
            map.fitBounds(L.latLngBounds([south, west], [north, east]).pad(0.05), { animate: false });
        else if (first)
            map.setView([first.lat, first.lon], zoomOf(args), { animate: false });
        resetBounds();
        pendingFrom = setCount;
        clusterSize += n;
        if (!n) {
            if (mapElement.getAttribute('data-cluster') !== 'loading')
                setClusterState('shown');
            return;
        }
        ++generation; // the set grew: views of the smaller one are void
        setClusterState('loading');
        shipSet();
        if (!worker)
            setClusterState('shown'); // nothing can cluster on this page; it stays empty
    };

    window.doZoom = function (args) {
        map.setZoom(zoomOf(args), { animate: false });
    };

    // The picture of the markers placed from now on:
    //   { icon : { url: "data:image/png;base64,...", width: 34, height: 39, anchorX: 17, anchorY: 39 } }
    // An icon without a usable picture brings back the map's own marker.
    window.setMarkerIcon = function (args) {
        var i = args && args.icon;
        var ok = i && typeof i.url === 'string' && i.url.indexOf('data:image/png;base64,') === 0 &&
            typeof i.width === 'number' && typeof i.height === 'number' && i.width > 0 && i.height > 0;
        if (!ok) {
            poiIcon = null;
            mapElement.removeAttribute('data-icon');
            return;
        }
        var ax = typeof i.anchorX === 'number' ? i.anchorX : i.width / 2;
        var ay = typeof i.anchorY === 'number' ? i.anchorY : i.height;
        poiIcon = L.icon({
            iconUrl: i.url,
            iconSize: [i.width, i.height],
            iconAnchor: [ax, ay],
            popupAnchor: [0, -ay]
        });
        mapElement.setAttribute('data-icon', i.width + 'x' + i.height);
    };

    // Nothing of an earlier set stays: the located marker, the cluster, a popup.
    window.clearMarkers = function () {
        removeSingleMarker();
        window.clearMarkerCluster();
    };

    // Shows an area: { south: .., west: .., north: .., east: .. } (a single point is shown
    // at street level rather than at the closest zoom).
    window.fitPois = function (args) {
        var b = args || {};
        var v = [b.south, b.west, b.north, b.east];
        for (var k = 0; k < 4; ++k)
            if (typeof v[k] !== 'number' || !isFinite(v[k]))
                return;
        var bounds = L.latLngBounds([Math.max(b.south, -90), b.west], [Math.min(b.north, 90), b.east]);
        map.fitBounds(bounds.pad(0.05), { animate: false, maxZoom: 14 });
    };

    // A right click tells the program where; it offers what can be done there.
    map.on('contextmenu', function (e) {
        var at = e.latlng.wrap();
        notify('menu ' + at.lat.toFixed(7) + ' ' + at.lng.toFixed(7));
    });
})();
