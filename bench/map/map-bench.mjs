// The map page with a large set in headless Chromium: "Show all on map" from the first
// call until the clusters are on screen, a zoom step until the view of the new zoom is
// drawn, and the memory of the browser's processes with the set shown. Not a test.
//
//   node bench/map/map-bench.mjs [COUNT] [BIN_DIR]      (defaults: 100000 build-release/bin)
//
// Targets: show-all < 2 s, zoom step < 50 ms, memory < 1.5 GB. Exit code 1 when one is missed.
import { mkdtempSync, rmSync, existsSync, readFileSync, readdirSync } from 'node:fs';
import os, { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const count = Number(process.argv[2] || 100000);
const binDir = process.argv[3] || 'build-release/bin';
const pageFile = path.resolve(binDir, 'map', 'index.html');
if (!existsSync(pageFile)) {
    console.error(`the map page is not staged at ${pageFile}`);
    process.exit(2);
}

// Resident memory (MB) and CPU time used so far (ms) of the browser started with this
// profile and of all its children. On a busy machine the CPU time says more than the
// clock about what the page costs.
function browserMemoryMb(profile) {
    return browserUsage(profile).mb;
}

function browserUsage(profile) {
    const procs = new Map();
    for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        try {
            const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            const ppid = Number(fields[1]);
            const ticks = Number(fields[11]) + Number(fields[12]); // utime, stime
            const status = readFileSync(`/proc/${pid}/status`, 'utf8');
            const rss = Number((/VmRSS:\s+(\d+)/.exec(status) || [0, 0])[1]);
            const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
            procs.set(Number(pid), { ppid, rss, cmd, ticks });
        } catch {
            // gone meanwhile
        }
    }
    const roots = [...procs].filter(([, p]) => p.cmd.includes(profile)).map(([pid]) => pid);
    const seen = new Set();
    const stack = [...roots];
    while (stack.length) {
        const pid = stack.pop();
        if (seen.has(pid))
            continue;
        seen.add(pid);
        for (const [child, p] of procs)
            if (p.ppid === pid)
                stack.push(child);
    }
    let kb = 0, ticks = 0;
    for (const pid of seen) {
        kb += procs.get(pid).rss;
        ticks += procs.get(pid).ticks;
    }
    return { mb: kb / 1024, cpuMs: ticks * 10 }; // 100 ticks a second
}

const profile = mkdtempSync(path.join(tmpdir(), 'ardelon-map-bench-'));
let missed = false;
const verdict = (met) => {
    missed ||= !met;
    return met ? 'met' : 'MISSED';
};
const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1280, height: 800 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
});
try {
    await context.route(/^(?!file:)/, (route) => route.abort());
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(pathToFileURL(pageFile).href, { waitUntil: 'load' });
    const idle = browserMemoryMb(profile);

    // The calls of the program as its web view sends them, for POIs spread over a
    // country the size of Germany: the POIs in addMarkers runs of 10,000 (the text
    // MapMarkerRun makes: JSON columns and titles in single-quoted strings), each run a
    // script run of its own, every call wrapped in try/catch. The texts are made before
    // the clock starts and dropped before the memory is read.
    let cpuBefore = 0;
    await page.exposeFunction('benchMark', () => {
        cpuBefore = browserUsage(profile).cpuMs;
    });
    const shown = await page.evaluate(async ([n, runSize]) => {
        let seed = 42;
        const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
        const wrap = (call) => `try{${call}}catch(e){console.error(e)}\n`;
        const quoted = (json) => `'${json.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
        let scripts = [wrap('clearMarkerCluster({ppoi : {},zoom : 10})')];
        for (let from = 0; from < n; from += runSize) {
            const lat = [], lon = [], id = [], titles = [];
            for (let i = from; i < Math.min(n, from + runSize); ++i) {
                lat.push((47.3 + rnd() * 7.7).toFixed(7));
                lon.push((5.9 + rnd() * 9.1).toFixed(7));
                id.push(i + 1);
                titles.push(JSON.stringify(`Fuel station ${i}`));
            }
            const pois = `{"lat":[${lat.join(',')}],"lon":[${lon.join(',')}],"id":[${id.join(',')}]}`;
            scripts.push(wrap(`addMarkers({pois : ${quoted(pois)}, titles : ${quoted(`[${titles.join(',')}]`)},zoom : 10})`));
        }
        scripts.push(wrap('addMarkerCluster({poi : {lat: 50.0, lon: 10.0, title: "Fuel station 0", id: 1},zoom : 10})'));
        const map = document.getElementById('map');
        await window.benchMark();
        const started = performance.now();
        for (const s of scripts)
            (0, eval)(s);
        const called = performance.now() - started;
        scripts = null;
        await new Promise((resolve) => {
            const check = () => {
                const el = map.dataset.cluster === 'shown' && map.querySelector('.marker-cluster');
                if (el && el.getBoundingClientRect().width > 0)
                    resolve();
                else
                    setTimeout(check, 5);
            };
            check();
        });
        return { total: performance.now() - started, called, markers: Number(map.dataset.markers) };
    }, [count, 10000]);
    const showCpu = browserUsage(profile).cpuMs - cpuBefore;

    // Zoom steps in and out around the view of the whole set, each until its view is
    // drawn: first while the index is being built (the quick answers), then with it.
    const zoomSteps = () => page.evaluate(async () => {
        const map = document.getElementById('map');
        const drawnAt = (z) => new Promise((resolve) => {
            const check = () => (map.dataset.drawnZoom === String(z) ? resolve() : setTimeout(check, 0));
            check();
        });
        const base = Number(map.dataset.zoom);
        const t = [];
        for (let i = 0; i < 12; ++i) {
            const z = base + [1, 2, 3, 2, 1, 0][i % 6];
            if (z === Number(map.dataset.zoom))
                continue;
            const t0 = performance.now();
            doZoom({ ppoi: {}, zoom: z });
            await drawnAt(z);
            t.push(performance.now() - t0);
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        }
        t.sort((a, b) => a - b);
        return { median: t[t.length >> 1], worst: t[t.length - 1], n: t.length };
    });
    const early = await zoomSteps();
    const indexStarted = Date.now();
    await page.waitForFunction(() => document.getElementById('map').dataset.index === 'ready', null,
                               { timeout: 600000, polling: 50 });
    const indexWait = Date.now() - indexStarted;
    const steps = await zoomSteps();
    await page.waitForTimeout(1000);
    const memory = browserMemoryMb(profile);

    console.log(`map page with ${shown.markers.toLocaleString('en')} POIs (Chromium, headless)`);
    console.log(`  show all on map: ${shown.total.toFixed(0)} ms (the calls themselves ${shown.called.toFixed(0)} ms) ` +
                `(target < 2000 ms) ${verdict(shown.total < 2000)}`);
    console.log(`  CPU time of the browser's processes for it: ${showCpu} ms (load average ${os.loadavg()[0].toFixed(1)} ` +
                `on ${os.cpus().length} cores)`);
    console.log(`  while the index is built: zoom step median ${early.median.toFixed(1)} ms, worst ` +
                `${early.worst.toFixed(1)} ms; the index was ready ${indexWait} ms after those steps`);
    console.log(`  zoom step until drawn: median ${steps.median.toFixed(1)} ms, worst ${steps.worst.toFixed(1)} ms of ${steps.n} ` +
                `(target < 50 ms) ${verdict(steps.median < 50)}`);
    console.log(`  browser memory with the set shown: ${memory.toFixed(0)} MB (${idle.toFixed(0)} MB before) ` +
                `(target < 1536 MB) ${verdict(memory < 1536)}`);
    if (errors.length) {
        console.log(`  page errors: ${errors.join('; ')}`);
        missed = true;
    }
} finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
}
process.exit(missed ? 1 : 0);
