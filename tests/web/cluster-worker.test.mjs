// The clustering worker on its own, without a browser: the quick answers (given while
// the index is being built) must count every POI of the view once, as the index does,
// across the 180th meridian too, and follow a moved POI.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const binDir = process.env.ARDELON_BIN_DIR || path.join(here, '..', '..', 'build', 'bin');
const sourceFile = path.join(binDir, 'map', 'cluster', 'cluster-source.js');

// A worker as the page's fallback runs it: its script with a scope whose postMessage
// the test reads (its answers are objects of the script's own realm: compare their
// fields). Each call answers at once.
function startWorker() {
    assert.ok(existsSync(sourceFile), `the worker's script is not staged at ${sourceFile}`);
    const window = {};
    vm.runInNewContext(readFileSync(sourceFile, 'utf8'), { window });
    const answers = [];
    const scope = { postMessage: (m) => answers.push(m) };
    vm.runInNewContext(window.ardelonClusterSource, { self: scope, Math, Float64Array, Float32Array, Uint32Array,
                                                      Int32Array, Uint8Array, Uint16Array, Int8Array, Int16Array,
                                                      Uint8ClampedArray, ArrayBuffer, Infinity });
    return (message) => {
        answers.length = 0;
        scope.onmessage({ data: message });
        return answers[0];
    };
}

// POIs around Prague and a few on both sides of the 180th meridian.
function testSet() {
    const lat = [], lon = [];
    for (let i = 0; i < 3000; ++i) {
        lat.push(50 + (i % 60) * 0.01);
        lon.push(14 + Math.floor(i / 60) * 0.013);
    }
    for (const l of [179.95, 179.99, -179.97, -179.9]) {
        lat.push(-17);
        lon.push(l);
    }
    return { lat: Float64Array.from(lat), lon: Float64Array.from(lon) };
}

const total = (v) => {
    let n = v.points.length;
    for (let i = 2; i < v.clusters.length; i += 4)
        n += v.clusters[i];
    return n;
};

test('quick answers count every POI of the view once, as the index does', () => {
    const set = testSet();
    const quick = startWorker(), index = startWorker();
    assert.deepEqual({ ...quick({ type: 'load', generation: 1, quick: true, lat: set.lat.slice().buffer, lon: set.lon.slice().buffer }) },
                     { type: 'loaded', generation: 1, quick: true });
    assert.equal(index({ type: 'load', generation: 1, lat: set.lat.slice().buffer, lon: set.lon.slice().buffer }).quick, false);

    const cases = [
        { bbox: [13, 49, 16, 51.5], zooms: [3, 6, 9, 12, 13], count: 3000, whole: true },
        { bbox: [14.205, 50.205, 14.305, 50.305], zooms: [10, 14, 17], count: 80 }, // 10 by 8 of the grid
        { bbox: [179.9, -18, 180.2, -16], zooms: [15], count: 4 }, // across the meridian
        { bbox: [179.9, -18, 180.2, -16], zooms: [5, 9], count: 4 },
        { bbox: [-180, -90, 180, 90], zooms: [0, 2], count: 3004, whole: true },
    ];
    for (const c of cases) {
        for (const zoom of c.zooms) {
            const what = `${c.bbox} at ${zoom}`;
            const q = quick({ type: 'view', generation: 1, seq: 1, bbox: c.bbox, zoom });
            const full = index({ type: 'view', generation: 1, seq: 1, bbox: c.bbox, zoom });
            assert.equal(total(q), c.count, what);
            // The index places a cluster at its points' centre, which a small box may
            // miss; a box round the whole group, or close up, holds them all.
            if (c.whole || zoom > 13)
                assert.equal(total(full), c.count, what);
            assert.equal(new Set(q.points).size, q.points.length, what);
            for (let i = 3; i < q.clusters.length; i += 4)
                assert.ok(q.clusters[i] < 0, `a quick cluster has a negative id (${what})`);
            if (zoom > 13)
                assert.equal(q.clusters.length, 0, `close up every POI stands alone (${what})`);
        }
    }
    // A quick cluster does not know where it falls apart; the page zooms in one step.
    assert.equal(quick({ type: 'expand', generation: 1, id: -1, lat: 50, lon: 14 }).zoom, -1);
});

test('a moved POI is answered at its new place; answers for an old set are not given', () => {
    const set = testSet();
    const quick = startWorker();
    quick({ type: 'load', generation: 2, quick: true, lat: set.lat.buffer, lon: set.lon.buffer });
    const box = [14.205, 50.205, 14.305, 50.305];
    const before = quick({ type: 'view', generation: 2, seq: 1, bbox: box, zoom: 16 });
    const moved = before.points[0];
    assert.equal(quick({ type: 'move', generation: 2, index: moved, lat: 10, lon: 10 }), undefined);
    const after = quick({ type: 'view', generation: 2, seq: 2, bbox: box, zoom: 16 });
    assert.equal(after.points.length, before.points.length - 1);
    assert.ok(!after.points.includes(moved));
    assert.deepEqual([...quick({ type: 'view', generation: 2, seq: 3, bbox: [9.9, 9.9, 10.1, 10.1], zoom: 16 }).points],
                     [moved]);
    assert.equal(quick({ type: 'view', generation: 1, seq: 4, bbox: box, zoom: 16 }), undefined);
});
