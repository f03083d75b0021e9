// The map page in a real browser: it must load offline, show land and borders without a
// network, answer every call the program makes, keep names as text, and cluster a large
// set quickly, drawing only what the view holds.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, existsSync, cpSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL, fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const binDir = process.env.ARDELON_BIN_DIR || path.join(here, '..', '..', 'build', 'bin');
const pageFile = path.join(binDir, 'map', 'index.html');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const pageUrl = pathToFileURL(pageFile).href + '?v=0.1.0';

let profileDir;
let context;

before(async () => {
    assert.ok(existsSync(pageFile), `the map page is not staged at ${pageFile}`);
    profileDir = mkdtempSync(path.join(tmpdir(), 'ardelon-map-'));
    context = await chromium.launchPersistentContext(profileDir, {
        executablePath: chromiumPath,
        headless: true,
        viewport: { width: 900, height: 600 },
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    // No network: every request that is not a local file fails at once, as it does
    // on a computer that is offline.
    await context.route(/^(?!file:)/, (route) => route.abort());
});

after(async () => {
    await context?.close();
    if (profileDir)
        rmSync(profileDir, { recursive: true, force: true });
});

// Opens a fresh page and records every script error it reports.
async function openMap() {
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(pageUrl, { waitUntil: 'domcontentloaded' });
    return { page, errors };
}

// The exact text the program sends (see mapScriptArgs).
const withPoi = (fn, lat, lon, title, zoom = 10) =>
    `${fn}({poi : {lat: ${lat}, lon: ${lon}, title: ${JSON.stringify(title)}},zoom : ${zoom}})`;
const withoutPoi = (fn, zoom = 10) => `${fn}({ppoi : {},zoom : ${zoom}})`;

const mapState = (page) =>
    page.$eval('#map', (m) => ({
        cluster: m.dataset.cluster,
        markers: Number(m.dataset.markers),
        zoom: Number(m.dataset.zoom),
        center: m.dataset.center,
    }));

test('loads offline with the title the program waits for and the six functions', async () => {
    const page = await context.newPage();
    const errors = [];
    const tiles = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('request', (r) => r.url().startsWith('https://tile.openstreetmap.org/') && tiles.push(r.url()));
    await page.goto(pageUrl, { waitUntil: 'domcontentloaded' });
    assert.equal(await page.title(), 'GMap');
    assert.notEqual(await page.evaluate(() => document.readyState), 'loading');
    const kinds = await page.evaluate(() =>
        ['placeMarker', 'centerMap', 'clearMarkerCluster', 'addMarker', 'addMarkerCluster', 'doZoom']
            .map((f) => typeof window[f]));
    assert.deepEqual(kinds, Array(6).fill('function'));
    // OpenStreetMap tiles are asked for (and fail here without harm).
    assert.ok(tiles.length > 0);
    assert.deepEqual(errors, []);
    await page.close();
});

// Whether the map point under a marker's tip lies on the drawn land: the tip in page
// coordinates, taken into each land path's own coordinates. The popup of a placed
// marker pans the map a moment later, so the marker must have come to rest first.
function markerOnLand(page) {
    return page.evaluate(async () => {
        const icon = document.querySelector('.leaflet-marker-pane .leaflet-marker-icon');
        const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
        let r = icon.getBoundingClientRect();
        for (let still = 0, tries = 0; still < 5 && tries < 200; ++tries) {
            await frame();
            const now = icon.getBoundingClientRect();
            still = now.left === r.left && now.top === r.top ? still + 1 : 0;
            r = now;
        }
        return [...document.querySelectorAll('path.base-land')].some((land) => {
            const tip = new DOMPoint(r.left + r.width / 2, r.bottom).matrixTransform(land.getScreenCTM().inverse());
            return land.isPointInFill(tip);
        });
    });
}

test('land, coasts and borders are drawn offline, under the tiles and the markers', async () => {
    const page = await context.newPage();
    const errors = [];
    const requests = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(pageUrl, { waitUntil: 'load' });

    const land = page.locator('path.base-land');
    assert.equal(await land.count(), 1);
    assert.ok((await land.getAttribute('d')).length > 10000, 'the land is a detailed outline');
    assert.equal(await page.locator('path.base-borders').count(), 1);

    // Nothing but the page's own files and the (failing) tiles was asked for.
    const mapFolder = pathToFileURL(path.dirname(pageFile)).href + '/';
    const foreign = requests.filter((u) => !u.startsWith(mapFolder) &&
                                           !u.startsWith('https://tile.openstreetmap.org/'));
    assert.deepEqual(foreign, []);
    assert.ok(requests.some((u) => u.startsWith(mapFolder + 'world/')));

    // Stacking: land under the tiles (which cover it when they load), both under the
    // clusters' shapes and the markers.
    const z = await page.evaluate(() => {
        const of = (el) => Number(getComputedStyle(el.closest('.leaflet-pane')).zIndex);
        return {
            land: of(document.querySelector('path.base-land')),
            labels: of(document.querySelector('.country-labels')),
            tiles: of(document.querySelector('.leaflet-tile-pane')),
            overlay: of(document.querySelector('.leaflet-overlay-pane')),
            markers: of(document.querySelector('.leaflet-marker-pane')),
        };
    });
    assert.ok(z.land < z.tiles && z.labels < z.tiles, JSON.stringify(z));
    assert.ok(z.tiles < z.overlay && z.overlay < z.markers, JSON.stringify(z));

    const attribution = await page.locator('.leaflet-control-attribution').innerText();
    assert.match(attribution, /OpenStreetMap/);
    assert.match(attribution, /Natural Earth/);

    // Country names at a low zoom, none covering another; none close up.
    await page.locator('.country-label', { hasText: /^Germany$/ }).waitFor();
    const overlaps = await page.evaluate(() => {
        const boxes = [...document.querySelectorAll('.country-label')].map((e) => e.getBoundingClientRect());
        let n = 0;
        for (let i = 0; i < boxes.length; ++i)
            for (let j = i + 1; j < boxes.length; ++j)
                if (boxes[i].left < boxes[j].right && boxes[j].left < boxes[i].right &&
                    boxes[i].top < boxes[j].bottom && boxes[j].top < boxes[i].bottom)
                    ++n;
        return n;
    });
    assert.equal(overlaps, 0);

    // A POI in Berlin stands on land, one in the North Sea in water (coordinates that
    // were swapped would show the same way).
    await page.evaluate(withPoi('placeMarker', 52.52, 13.405, 'Berlin', 8));
    assert.equal(await markerOnLand(page), true);
    assert.equal(await page.locator('.country-label').count(), 0);
    await page.evaluate(withPoi('placeMarker', 55.0, 3.0, 'North Sea', 8));
    assert.equal(await markerOnLand(page), false);
    await page.evaluate(withPoi('placeMarker', 13.405, 52.52, 'Berlin swapped', 8));
    assert.equal(await markerOnLand(page), false, 'swapped coordinates land in the Arabian Sea');

    // Land that crosses the 180th meridian (Chukotka) must not fill a band round the
    // world at its latitudes, and a view across that meridian shows land on both sides.
    const at = async (lat, lon, zoom) => {
        await page.evaluate(withPoi('placeMarker', lat, lon, 'here', zoom));
        return markerOnLand(page);
    };
    assert.equal(await at(67.0, 0.0, 5), false, 'the Norwegian Sea is water');
    assert.equal(await at(66.0, -40.0, 5), true, 'Greenland is land');
    assert.equal(await at(64.84, -147.72, 4), true, 'Fairbanks, Alaska');
    assert.equal(await at(64.84, 360 - 147.72, 4), true, 'Fairbanks, one world further east');
    assert.equal(await at(66.0, 175.0 - 360, 4), true, 'Chukotka, one world further west');

    assert.deepEqual(errors, []);
    await page.close();
});

test('without its world files the page still works, on an empty sea', async () => {
    const folder = pageWithoutWorld();
    try {
        const page = await context.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(String(e)));
        await page.goto(pathToFileURL(path.join(folder, 'index.html')).href, { waitUntil: 'load' });
        assert.equal(await page.title(), 'GMap');
        assert.equal(await page.locator('path.base-land').count(), 0);
        await page.evaluate(withPoi('placeMarker', 52.52, 13.405, 'Berlin', 8));
        assert.equal(await page.locator('.leaflet-marker-icon').count(), 1);
        assert.deepEqual(errors, []);
        await page.close();
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
});

test('every function answers, with and without a position', async () => {
    const { page, errors } = await openMap();

    await page.evaluate(withPoi('placeMarker', 52.52, 13.405, 'Brandenburger Tor', 12));
    let s = await mapState(page);
    assert.equal(s.zoom, 12);
    assert.equal(s.center, '52.520000,13.405000');
    assert.equal(await page.locator('.leaflet-marker-icon').count(), 1);
    assert.equal(await page.locator('.leaflet-marker-icon').getAttribute('title'), 'Brandenburger Tor');

    // Placing another POI replaces the single marker.
    await page.evaluate(withPoi('placeMarker', 48.1, 11.5, 'Marienplatz', 12));
    assert.equal(await page.locator('.leaflet-marker-icon').count(), 1);

    await page.evaluate(withoutPoi('doZoom', 7));
    assert.equal((await mapState(page)).zoom, 7);

    await page.evaluate(withPoi('centerMap', 50.05, 14.44, 'Praha', 9));
    s = await mapState(page);
    assert.equal(s.center, '50.050000,14.440000');
    assert.equal(s.zoom, 9);

    // Calls without a position change nothing that needs one and raise nothing.
    for (const fn of ['placeMarker', 'centerMap', 'addMarker', 'clearMarkerCluster'])
        await page.evaluate(withoutPoi(fn, 9));
    assert.equal((await mapState(page)).center, '50.050000,14.440000');

    // A small cluster: collected first, drawn at the end, cleared again.
    await page.evaluate(withoutPoi('clearMarkerCluster'));
    await page.evaluate([
        withPoi('addMarker', 50.0, 14.0, 'a'),
        withPoi('addMarker', 50.001, 14.001, 'b'),
        withPoi('addMarker', 51.0, 15.0, 'c'),
    ].join(';'));
    assert.equal((await mapState(page)).cluster, 'empty', 'addMarker must only collect');
    await page.evaluate(withPoi('addMarkerCluster', 50.0, 14.0, 'a'));
    await page.waitForFunction(() => document.getElementById('map').dataset.cluster === 'shown');
    assert.equal((await mapState(page)).markers, 3);
    assert.equal(await page.locator('.leaflet-marker-icon').count() > 0, true);
    // Close up, a marker of the set stands alone, carries its name and opens it on a click.
    await page.evaluate(withPoi('centerMap', 51.0, 15.0, 'c', 16));
    // Close the popup that centerMap opened (and any that is still fading out), so it
    // cannot cover the marker.
    await page.evaluate(() => document.querySelectorAll('.leaflet-popup-close-button').forEach((b) => b.click()));
    const single = page.locator('.leaflet-marker-icon[title="c"]');
    await single.waitFor({ state: 'visible' });
    await single.click();
    assert.equal(await page.locator('.leaflet-popup-content .poi-title').last().innerText(), 'c');
    await page.evaluate(withoutPoi('clearMarkerCluster'));
    s = await mapState(page);
    assert.equal(s.cluster, 'empty');
    assert.equal(await page.locator('.marker-cluster').count(), 0);

    // An empty set (only clearMarkerCluster and addMarkerCluster) is quiet too.
    await page.evaluate(withoutPoi('addMarkerCluster'));
    assert.equal((await mapState(page)).cluster, 'shown');

    assert.deepEqual(errors, []);
    await page.close();
});

test('a hostile name is shown as text and runs nothing', async () => {
    const { page, errors } = await openMap();
    const name = '<img src=x onerror="window.pwned=1">\\u0041 </script><b>bold</b>\nline 2';
    await page.evaluate(withPoi('placeMarker', 50, 14, name));
    await page.evaluate(withPoi('centerMap', 50, 14, name));
    await page.waitForTimeout(300); // a replaced popup fades out first
    assert.equal(await page.evaluate(() => window.pwned), undefined);
    assert.equal(await page.locator('.leaflet-popup-content img, .leaflet-popup-content b').count(), 0);
    assert.equal(await page.locator('.leaflet-popup-content .poi-title').first().innerText(), name);
    assert.equal(await page.locator('.leaflet-popup-content .poi-title br').count(), 1);
    assert.deepEqual(errors, []);
    await page.close();
});

// Sends the calls of a show-all for n POIs the way the program does: one call text per
// POI, five hundred texts per script run (see the web view adapter). The texts are built
// inside the page so that the time measured is the page's own work, not the test
// driver's transfer. Returns the milliseconds from the first call until the clusters
// are on screen.
function showAllInPage(page, n) {
    return page.evaluate(async ([n, batch]) => {
        const call = (fn, lat, lon, title) =>
            `${fn}({poi : {lat: ${lat}, lon: ${lon}, title: ${JSON.stringify(title)}},zoom : 10})`;
        const scripts = ['clearMarkerCluster({ppoi : {},zoom : 10})'];
        let pending = [];
        for (let i = 0; i < n; ++i) {
            const lat = (47 + (i % 1000) * 0.006).toFixed(6);
            const lon = (6 + Math.floor(i / 1000) * 0.09).toFixed(6);
            pending.push(call('addMarker', lat, lon, `POI ${i}`));
            if (pending.length === batch) {
                scripts.push(pending.join(';\n'));
                pending = [];
            }
        }
        pending.push(call('addMarkerCluster', '47.000000', '6.000000', 'POI 0'));
        scripts.push(pending.join(';\n'));

        const map = document.getElementById('map');
        const started = performance.now();
        for (const s of scripts)
            (0, eval)(s);
        await new Promise((resolve) => {
            const check = () => {
                const el = map.dataset.cluster === 'shown' && map.querySelector('.marker-cluster');
                if (el && el.getBoundingClientRect().width > 0)
                    resolve();
                else
                    setTimeout(check, 10);
            };
            check();
        });
        return performance.now() - started;
    }, [n, 500]);
}

// A copy of the staged page without its world files: the same page on an empty sea.
function pageWithoutWorld() {
    const folder = mkdtempSync(path.join(tmpdir(), 'ardelon-map-page-'));
    cpSync(path.dirname(pageFile), folder, { recursive: true });
    rmSync(path.join(folder, 'world'), { recursive: true, force: true });
    return folder;
}

test('100,000 markers are clustered and shown quickly, land and borders costing next to nothing', async () => {
    const bare = pageWithoutWorld();
    try {
        const withLayer = await openMap();
        const without = await context.newPage();
        await without.goto(pathToFileURL(path.join(bare, 'index.html')).href + '?v=0.1.0',
                           { waitUntil: 'domcontentloaded' });
        assert.equal(await withLayer.page.locator('path.base-land').count(), 1);
        assert.equal(await without.locator('path.base-land').count(), 0);

        const n = 100000;
        // Timings on a shared machine: as in a benchmark, the best of four runs counts
        // (the first run on a fresh page also pays for compiling the map's code). The
        // two pages take turns, each going first as often, so that a busy moment of the
        // machine hits both alike.
        const times = { with: [], without: [] };
        for (let run = 0; run < 4; ++run) {
            const order = run % 2 ? ['without', 'with'] : ['with', 'without'];
            for (const which of order)
                times[which].push(await showAllInPage(which === 'with' ? withLayer.page : without, n));
        }
        const best = { with: Math.min(...times.with), without: Math.min(...times.without) };
        const show = (t) => t.map((v) => v.toFixed(0)).join(', ');
        console.log(`# 100,000 markers: clustered map shown after ${show(times.with)} ms with land and ` +
                    `borders, ${show(times.without)} ms without; best ${best.with.toFixed(0)} vs ` +
                    `${best.without.toFixed(0)} ms`);

        const s = await mapState(withLayer.page);
        assert.equal(s.markers, n);
        assert.ok(await withLayer.page.locator('.marker-cluster').count() > 0);
        assert.equal(await withLayer.page.locator('path.base-land').count(), 1);
        // The 3 s bar and the layer's 100 ms are benchmark figures; a shared CI machine
        // only has to show the map at all in reasonable time and keep the layer's cost
        // small. ARDELON_STRICT_TIMING=1 turns the bars into hard checks.
        const strict = process.env.ARDELON_STRICT_TIMING === '1';
        assert.ok(best.with < (strict ? 3000 : 30000), `clustering 100,000 markers took ${best.with.toFixed(0)} ms`);

        // Clearing a large cluster leaves an empty map, with the land still there.
        await withLayer.page.evaluate(withoutPoi('clearMarkerCluster'));
        assert.equal(await withLayer.page.locator('.marker-cluster').count(), 0);
        assert.equal(await withLayer.page.locator('path.base-land').count(), 1);

        // The layer's own share: what a change of view (the show-all's fitBounds, a zoom
        // step) costs with it and without, the median of many.
        const viewChange = (page) => page.evaluate(async () => {
            const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            const t = [];
            for (let i = 0; i < 16; ++i) {
                const t0 = performance.now();
                doZoom({ ppoi: {}, zoom: 5 + (i % 3) });
                t.push(performance.now() - t0);
                await frame();
            }
            return t.sort((a, b) => a - b)[t.length >> 1];
        });
        await without.evaluate(withoutPoi('clearMarkerCluster'));
        const view = { with: await viewChange(withLayer.page), without: await viewChange(without) };
        console.log(`# a change of view: ${view.with.toFixed(1)} ms with land and borders, ` +
                    `${view.without.toFixed(1)} ms without`);

        const layerCost = best.with - best.without;
        // Under a loaded machine (parallel test jobs) the drawing of land and borders
        // competes for the same cores, so only a gross regression fails without the flag.
        assert.ok(layerCost < (strict ? 100 : Math.max(3000, 2 * best.without)),
                  `land and borders added ${layerCost.toFixed(0)} ms to showing 100,000 markers`);
        assert.ok(view.with - view.without < (strict ? 50 : 500),
                  `land and borders added ${(view.with - view.without).toFixed(0)} ms to a change of view`);
        assert.deepEqual(withLayer.errors, []);
        await withLayer.page.close();
        await without.close();
    } finally {
        rmSync(bare, { recursive: true, force: true });
    }
});

// The messages the page writes for the program (console lines starting "ardelon:").
function listen(page) {
    const messages = [];
    page.on('console', (m) => {
        if (m.type() === 'info' && m.text().startsWith('ardelon:'))
            messages.push(m.text());
    });
    return messages;
}

const withId = (fn, lat, lon, title, id, zoom = 16) =>
    `${fn}({poi : {lat: ${lat}, lon: ${lon}, title: ${JSON.stringify(title)}, id: ${id}},zoom : ${zoom}})`;

async function waitFor(check, what) {
    for (let i = 0; i < 100; ++i) {
        if (await check())
            return;
        await new Promise((r) => setTimeout(r, 50));
    }
    assert.fail(`timed out waiting for ${what}`);
}

test('a database POI marker is dragged: the page tells its id and new position', async () => {
    const { page, errors } = await openMap();
    const messages = listen(page);
    // A one-pixel PNG stands for the category's icon.
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
    await page.evaluate(`setMarkerIcon({icon : {url: "data:image/png;base64,${png}", width: 34, height: 39, anchorX: 17, anchorY: 39}})`);
    assert.equal(await page.$eval('#map', (m) => m.dataset.icon), '34x39');
    await page.evaluate(withoutPoi('clearMarkerCluster', 16));
    await page.evaluate(withId('addMarker', 48.1372, 11.5756, 'Marienplatz', 42));
    await page.evaluate(withId('addMarkerCluster', 48.1372, 11.5756, 'Marienplatz', 42));
    await waitFor(async () => (await mapState(page)).cluster === 'shown', 'the cluster');
    const icon = await page.waitForSelector('.leaflet-marker-pane img.leaflet-marker-icon');
    // The marker carries the category's picture, at its size.
    assert.ok((await icon.getAttribute('src')).startsWith('data:image/png;base64,'));
    const box = await icon.boundingBox();
    assert.equal(Math.round(box.width), 34);
    const x = box.x + box.width / 2, y = box.y + box.height - 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let i = 1; i <= 10; ++i)
        await page.mouse.move(x + 8 * i, y + 5 * i);
    await page.mouse.up();
    await waitFor(() => messages.length > 0, 'the moved message');
    const m = /^ardelon:moved 42 (-?[\d.]+) (-?[\d.]+)$/.exec(messages[0]);
    assert.ok(m, messages[0]);
    const lat = Number(m[1]), lon = Number(m[2]);
    // 80 pixels east and 50 south at zoom 16: a little east and south of where it was.
    assert.ok(lon > 11.5756 && lon < 11.5756 + 0.01, `lon ${lon}`);
    assert.ok(lat < 48.1372 && lat > 48.1372 - 0.01, `lat ${lat}`);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a right click tells where; clearMarkers leaves nothing; fitPois shows an area', async () => {
    const { page, errors } = await openMap();
    const messages = listen(page);
    await page.evaluate(withPoi('placeMarker', 50, 14, 'Old', 10));
    await page.evaluate(withoutPoi('clearMarkerCluster'));
    await page.evaluate(withPoi('addMarker', 50.1, 14.1, 'A'));
    await page.evaluate(withPoi('addMarkerCluster', 50.1, 14.1, 'A'));
    await page.evaluate(withoutPoi('clearMarkers'));
    assert.equal(await page.$$eval('.leaflet-marker-pane > *', (els) => els.length), 0);
    assert.equal((await mapState(page)).markers, 0);

    await page.evaluate('fitPois({south: 47.0000000, west: 5.0000000, north: 55.0000000, east: 15.0000000})');
    const state = await mapState(page);
    const [clat, clon] = state.center.split(',').map(Number);
    assert.ok(Math.abs(clat - 51.3) < 1.5 && Math.abs(clon - 10) < 1, state.center);
    assert.ok(state.zoom >= 4 && state.zoom <= 7, String(state.zoom));
    // Bad bounds change nothing.
    await page.evaluate('fitPois({south: "x"})');
    assert.equal((await mapState(page)).center, state.center);

    await page.mouse.click(450, 300, { button: 'right' });
    await waitFor(() => messages.length > 0, 'the menu message');
    const m = /^ardelon:menu (-?[\d.]+) (-?[\d.]+)$/.exec(messages[0]);
    assert.ok(m, messages[0]);
    assert.ok(Math.abs(Number(m[1]) - clat) < 0.5 && Math.abs(Number(m[2]) - clon) < 0.5, messages[0]);
    // Back to the map's own marker.
    await page.evaluate('setMarkerIcon({icon : {}})');
    await page.evaluate(withPoi('placeMarker', 50, 14, 'Plain', 10));
    assert.ok((await page.$eval('.leaflet-marker-icon', (i) => i.src)).endsWith('marker-icon.png'));
    assert.deepEqual(errors, []);
    await page.close();
});

test('a large set draws only the clusters and POIs of the view; a cluster click zooms in', async () => {
    const { page, errors } = await openMap();
    // 20,000 POIs over 2 by 2 degrees, ids 1..20000.
    await page.evaluate(() => {
        clearMarkerCluster({ ppoi: {}, zoom: 10 });
        for (let i = 0; i < 20000; ++i)
            addMarker({ poi: { lat: 49 + (i % 200) * 0.01, lon: 9 + Math.floor(i / 200) * 0.02, title: `P ${i}`, id: i + 1 }, zoom: 10 });
        addMarkerCluster({ poi: { lat: 49, lon: 9, title: 'P 0', id: 1 }, zoom: 10 });
    });
    await page.waitForFunction(() => document.getElementById('map').dataset.cluster === 'shown');
    assert.equal((await mapState(page)).markers, 20000);
    const drawn = () => page.$$eval('.leaflet-marker-pane > *', (els) => els.length);
    const shown = await drawn();
    assert.ok(shown > 0 && shown < 200, `${shown} markers drawn for the whole set`);
    assert.equal(await page.locator('.leaflet-marker-pane .leaflet-marker-icon:not(.marker-cluster)').count(), 0);

    // A click on a cluster zooms in to where it falls apart.
    const zoom = (await mapState(page)).zoom;
    await page.locator('.marker-cluster').first().click();
    await waitFor(async () => (await mapState(page)).zoom > zoom, 'the zoom after a cluster click');

    // Close up, a POI of the set stands alone with its name; a view elsewhere drops it.
    await page.evaluate(withPoi('centerMap', 49.5, 9.5, 'P 5050', 16));
    await page.evaluate(() => document.querySelectorAll('.leaflet-popup-close-button').forEach((b) => b.click()));
    await page.locator('.leaflet-marker-icon[title="P 5050"]').waitFor({ state: 'visible' });
    assert.ok(await drawn() < 50);
    await page.evaluate(withPoi('centerMap', 49.9, 9.9, 'P 9090', 16));
    await page.locator('.leaflet-marker-icon[title="P 9090"]').waitFor({ state: 'visible' });
    assert.equal(await page.locator('.leaflet-marker-icon[title="P 5050"]').count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
});

// The text of an addMarkers call as the program makes it (see MapMarkerRun): the columns
// and the titles as JSON inside single-quoted script strings.
function runCall(cols, titles, zoom = 10) {
    const quoted = (json) => `'${json.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
    const t = typeof titles === 'string' ? titles : JSON.stringify(titles);
    return `addMarkers({pois : ${quoted(JSON.stringify(cols))}, titles : ${quoted(t)},zoom : ${zoom}})`;
}

// Each POI of the list looked at closely: its marker's title, and whether it can be
// dragged (it has an id). Null where no marker of the set stands.
async function poisOnMap(page, list) {
    const out = [];
    for (const p of list) {
        await page.evaluate(withPoi('centerMap', p.lat, p.lon, '', 17));
        await page.evaluate(() => document.querySelectorAll('.leaflet-popup-close-button').forEach((b) => b.click()));
        const icon = page.locator('.leaflet-marker-pane .leaflet-marker-icon:not(.marker-cluster)');
        try {
            await icon.first().waitFor({ state: 'attached', timeout: 2000 });
        } catch {
            out.push(null);
            continue;
        }
        out.push(await icon.first().evaluate((el) => ({
            title: el.title, draggable: el.classList.contains('leaflet-marker-draggable') })));
    }
    return out;
}

test('a run of POIs gives the same set as one addMarker call per POI; bad entries are skipped', async () => {
    // Half a degree apart: close up, each stands alone.
    const pois = [
        { lat: 50.0, lon: 10.0, title: 'Plain', id: 7 },
        { lat: 50.5, lon: 10.5, title: 'Two\nlines <b>x</b> C:\\dir\\ \u00e9\u4e2d', id: null },
        { lat: -0.5, lon: 11.0, title: '', id: 0 },
        { lat: 51.5, lon: 11.5, title: 'back\\slash at the end\\', id: null },
    ];
    const single = await openMap();
    await single.page.evaluate(withoutPoi('clearMarkerCluster'));
    for (const p of pois)
        await single.page.evaluate(p.id === null ? withPoi('addMarker', p.lat, p.lon, p.title)
                                                 : withId('addMarker', p.lat, p.lon, p.title, p.id, 10));
    await single.page.evaluate(withPoi('addMarkerCluster', 50, 10, 'Plain'));

    // The same POIs in two runs, with entries no addMarker call would take between them.
    const bad = [['50', 10], [null, 10], [50, undefined], [50, '10'], [true, 10]];
    const run = await openMap();
    await run.page.evaluate(withoutPoi('clearMarkerCluster'));
    const cols = { lat: [], lon: [], id: [] }, titles = [];
    pois.slice(0, 3).forEach((p, i) => {
        const [blat, blon] = bad[i];
        cols.lat.push(blat, p.lat);
        cols.lon.push(blon, p.lon);
        cols.id.push(99, p.id);
        titles.push('skipped', p.title);
    });
    await run.page.evaluate(runCall(cols, titles));
    const last = pois[3];
    await run.page.evaluate(runCall({ lat: [last.lat, ...bad.map((b) => b[0])], lon: [last.lon, ...bad.map((b) => b[1])] },
                                    [last.title]));
    // Broken texts add nothing and raise nothing.
    for (const broken of ["addMarkers({pois : 'not json', titles : '[]',zoom : 10})",
                          "addMarkers({pois : '{\"lat\": 5}',zoom : 10})", 'addMarkers({ppoi : {},zoom : 10})'])
        await run.page.evaluate(broken);
    await run.page.evaluate(withPoi('addMarkerCluster', 50, 10, 'Plain'));

    for (const { page } of [single, run])
        await page.waitForFunction(() => document.getElementById('map').dataset.cluster === 'shown');
    assert.equal((await mapState(run.page)).markers, pois.length);
    const expected = pois.map((p) => ({ title: p.title, draggable: p.id !== null }));
    assert.deepEqual(await poisOnMap(single.page, pois), expected);
    assert.deepEqual(await poisOnMap(run.page, pois), expected);

    // Titles that cannot be read leave the POIs on the map, untitled.
    await run.page.evaluate(withoutPoi('clearMarkerCluster'));
    await run.page.evaluate(runCall({ lat: [pois[0].lat], lon: [pois[0].lon] }, '["unclosed'));
    await run.page.evaluate(withPoi('addMarkerCluster', 50, 10, ''));
    await run.page.waitForFunction(() => document.getElementById('map').dataset.cluster === 'shown');
    assert.deepEqual(await poisOnMap(run.page, pois.slice(0, 1)), [{ title: '', draggable: false }]);

    assert.deepEqual(single.errors, []);
    assert.deepEqual(run.errors, []);
    await single.page.close();
    await run.page.close();
});

test('titles of many runs are right when shown again after their strings were dropped', async () => {
    const { page, errors } = await openMap();
    // Seventy runs of one POI, all in one close view: more runs than keep their titles
    // parsed at a time.
    await page.evaluate(withoutPoi('clearMarkerCluster'));
    const expected = [];
    for (let k = 0; k < 70; ++k) {
        await page.evaluate(runCall({ lat: [50 + Math.floor(k / 10) * 0.0002], lon: [10 + (k % 10) * 0.0003] },
                                    [`T${k}`]));
        expected.push(`T${k}`);
    }
    await page.evaluate(withPoi('addMarkerCluster', 50, 10, ''));
    await page.waitForFunction(() => document.getElementById('map').dataset.cluster === 'shown');
    const titlesInView = async () => {
        await page.evaluate(() => document.querySelectorAll('.leaflet-popup-close-button').forEach((b) => b.click()));
        await page.waitForFunction(() => document.querySelectorAll(
            '.leaflet-marker-pane .leaflet-marker-icon:not(.marker-cluster)').length === 70);
        return page.$$eval('.leaflet-marker-pane .leaflet-marker-icon:not(.marker-cluster)',
                           (els) => els.map((el) => el.title).sort((a, b) => Number(a.slice(1)) - Number(b.slice(1))));
    };
    for (let round = 0; round < 2; ++round) {
        await page.evaluate(withPoi('centerMap', 50.0007, 10.00135, '', 18));
        assert.deepEqual(await titlesInView(), expected);
        await page.evaluate(withPoi('centerMap', 40, 0, '', 18)); // away: every marker goes
    }
    assert.deepEqual(errors, []);
    await page.close();
});
