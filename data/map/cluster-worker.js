/*
 * The clustering of a shown set, away from the page's own thread. It runs after
 * supercluster's script (the build puts both into one text the page starts a worker
 * from) and answers the page's messages:
 *
 *   { type: 'load', generation, lat: ArrayBuffer, lon: ArrayBuffer [, quick: true] }
 *                                                                      -> { type: 'loaded', generation, quick }
 *   { type: 'view', generation, seq, bbox: [w, s, e, n], zoom }       -> { type: 'view', generation, seq,
 *         zoom, clusters: Float64Array [lat, lon, count, id, ...], points: Uint32Array [index, ...] }
 *   { type: 'expand', generation, id, lat, lon }                       -> { type: 'expand', generation, zoom, lat, lon }
 *   { type: 'move', generation, index, lat, lon }                      (the index is built again)
 *
 * The points are kept as two arrays of numbers, never as an object per point: two
 * million of them are two arrays of 16 MB, where GeoJSON features would be six
 * million objects for the collector to visit. A point is known to the page by its
 * index in the set, which the page maps to its title, id and marker.
 *
 * Building the index of two million points takes seconds. A worker loaded with
 * "quick" builds none: it answers each view from one pass over the points, counting
 * them into cells of the cluster radius (a few milliseconds for two million), so the
 * page has clusters to show at once and while a second worker builds the index. Its
 * clusters have negative ids, which no index knows ("expand" answers zoom -1).
 */
(function (scope) {
    'use strict';

    // Clusters up to zoom 13, as the page always has: from street level (14) on a POI
    // stands on its own. The radius is that of the clusters before, 120 pixels of a
    // 256-pixel tile.
    var MAX_CLUSTER_ZOOM = 13;
    var RADIUS = 120, EXTENT = 256;
    var STRIDE = 6; // supercluster's numbers per point or cluster without a reduce function
    var OFFSET_ID = 3, OFFSET_NUM = 5;

    function lngX(lng) {
        return lng / 360 + 0.5;
    }
    function latY(lat) {
        var sin = Math.sin(lat * Math.PI / 180);
        var y = 0.5 - 0.25 * Math.log((1 + sin) / (1 - sin)) / Math.PI;
        return y < 0 ? 0 : y > 1 ? 1 : y;
    }
    function xLng(x) {
        return (x - 0.5) * 360;
    }
    function yLat(y) {
        var y2 = (180 - y * 360) * Math.PI / 180;
        return 360 * Math.atan(Math.exp(y2)) / Math.PI - 90;
    }

    // supercluster 8.0.1 with its input taken from the two arrays: the same trees,
    // clusters and ids as its load() of features would give, without the features.
    function FlatIndex(lat, lon) {
        var sc = new Supercluster({ minZoom: 0, maxZoom: MAX_CLUSTER_ZOOM, radius: RADIUS, extent: EXTENT });
        var n = lat.length;
        var data = new Float64Array(n * STRIDE);
        for (var i = 0, k = 0; i < n; ++i, k += STRIDE) {
            data[k] = Math.fround(lngX(lon[i]));
            data[k + 1] = Math.fround(latY(lat[i]));
            data[k + 2] = Infinity; // the last zoom the point was looked at
            data[k + 3] = i;
            data[k + 4] = -1; // no parent cluster yet
            data[k + 5] = 1;
        }
        // Only its length is read while clustering (cluster ids count on from it).
        sc.points = { length: n };
        var tree = sc.trees[MAX_CLUSTER_ZOOM + 1] = sc._createTree(data);
        for (var z = MAX_CLUSTER_ZOOM; z >= 0; --z)
            tree = sc.trees[z] = sc._createTree(sc._cluster(tree, z));
        this.sc = sc;
    }

    // Clusters and points of the box at the zoom, a box across the 180th meridian as
    // its two halves.
    // The view box [w, s, e, n] as one or two boxes [w, e, s, n] within the world.
    function viewBoxes(bbox) {
        var west = ((bbox[0] + 180) % 360 + 360) % 360 - 180;
        var east = bbox[2] === 180 ? 180 : ((bbox[2] + 180) % 360 + 360) % 360 - 180;
        var south = Math.max(-90, Math.min(90, bbox[1])), north = Math.max(-90, Math.min(90, bbox[3]));
        if (bbox[2] - bbox[0] >= 360) {
            west = -180;
            east = 180;
        }
        return west > east ? [[west, 180, south, north], [-180, east, south, north]] : [[west, east, south, north]];
    }

    FlatIndex.prototype.view = function (bbox, zoom) {
        var clusters = [], points = [];
        var tree = this.sc.trees[this.sc._limitZoom(zoom)];
        var data = tree.data;
        viewBoxes(bbox).forEach(function (b) {
            var ids = tree.range(lngX(b[0]), latY(b[3]), lngX(b[1]), latY(b[2]));
            for (var j = 0; j < ids.length; ++j) {
                var k = STRIDE * ids[j];
                if (data[k + OFFSET_NUM] > 1)
                    clusters.push(yLat(data[k + 1]), xLng(data[k]), data[k + OFFSET_NUM], data[k + OFFSET_ID]);
                else
                    points.push(data[k + OFFSET_ID]);
            }
        });
        return { clusters: new Float64Array(clusters), points: new Uint32Array(points) };
    };

    // The zoom at which a cluster falls apart into more than one piece.
    FlatIndex.prototype.expansionZoom = function (id) {
        try {
            return this.sc.getClusterExpansionZoom(id);
        } catch (e) {
            return -1;
        }
    };

    // The first answers, while the index is being built: the points of the view counted
    // into a grid of cells the size of the cluster radius at that zoom; a cell with more
    // than one point is a cluster at the points' mean position.
    function QuickIndex(lat, lon) {
        var n = lat.length;
        this.x = new Float64Array(n);
        this.y = new Float64Array(n);
        for (var i = 0; i < n; ++i)
            this.move(i, lat[i], lon[i]);
    }

    QuickIndex.prototype.move = function (i, lat, lon) {
        this.x[i] = lngX(lon);
        this.y[i] = latY(lat);
    };

    QuickIndex.prototype.view = function (bbox, zoom) {
        var clusters = [], points = [];
        var z = Math.max(0, Math.round(zoom));
        var x = this.x, y = this.y, n = x.length;
        var cell = RADIUS / (EXTENT * Math.pow(2, z));
        var nextId = -1;
        viewBoxes(bbox).forEach(function (b) {
            var x0 = lngX(b[0]), x1 = lngX(b[1]), y0 = latY(b[3]), y1 = latY(b[2]);
            var i;
            if (z > MAX_CLUSTER_ZOOM) { // every POI stands alone, as in the index
                for (i = 0; i < n; ++i)
                    if (x[i] >= x0 && x[i] <= x1 && y[i] >= y0 && y[i] <= y1)
                        points.push(i);
                return;
            }
            var cols = Math.floor((x1 - x0) / cell) + 1, rows = Math.floor((y1 - y0) / cell) + 1;
            var count = new Uint32Array(cols * rows), first = new Int32Array(cols * rows);
            var sx = new Float64Array(cols * rows), sy = new Float64Array(cols * rows);
            for (i = 0; i < n; ++i) {
                var px = x[i], py = y[i];
                if (px < x0 || px > x1 || py < y0 || py > y1)
                    continue;
                var c = Math.floor((py - y0) / cell) * cols + Math.floor((px - x0) / cell);
                if (!count[c]++)
                    first[c] = i;
                sx[c] += px;
                sy[c] += py;
            }
            for (c = 0; c < count.length; ++c) {
                if (count[c] === 1)
                    points.push(first[c]);
                else if (count[c] > 1)
                    clusters.push(yLat(sy[c] / count[c]), xLng(sx[c] / count[c]), count[c], nextId--);
            }
        });
        return { clusters: new Float64Array(clusters), points: new Uint32Array(points) };
    };

    QuickIndex.prototype.expansionZoom = function () {
        return -1;
    };

    var index = null, lat = null, lon = null, generation = -1, quick = false;

    scope.onmessage = function (e) {
        var m = e.data || {};
        if (m.type === 'load') {
            generation = m.generation;
            lat = new Float64Array(m.lat);
            lon = new Float64Array(m.lon);
            quick = m.quick === true;
            index = quick ? new QuickIndex(lat, lon) : new FlatIndex(lat, lon);
            scope.postMessage({ type: 'loaded', generation: generation, quick: quick });
        } else if (m.generation !== generation || !index) {
            return; // meant for a set that is gone
        } else if (m.type === 'view') {
            var v = index.view(m.bbox, m.zoom);
            scope.postMessage({ type: 'view', generation: generation, seq: m.seq, zoom: m.zoom, quick: quick,
                                clusters: v.clusters, points: v.points },
                              [v.clusters.buffer, v.points.buffer]);
        } else if (m.type === 'expand') {
            scope.postMessage({ type: 'expand', generation: generation, zoom: index.expansionZoom(m.id),
                                lat: m.lat, lon: m.lon });
        } else if (m.type === 'move' && m.index >= 0 && m.index < lat.length) {
            lat[m.index] = m.lat;
            lon[m.index] = m.lon;
            if (quick) {
                index.move(m.index, m.lat, m.lon);
                return;
            }
            index = new FlatIndex(lat, lon);
            scope.postMessage({ type: 'loaded', generation: generation, quick: quick });
        }
    };
})(self);
