#!/bin/sh
# Runs the map page tests with Node's test runner, or reports them skipped (exit 77)
# when what they need is not on this machine.
root=$(cd "$(dirname "$0")/../.." && pwd)
node=${NODE:-node}
chromium=${CHROMIUM:-/usr/bin/chromium}
if ! command -v "$node" >/dev/null 2>&1; then
    echo "SKIPPED: node is not installed"; exit 77
fi
if [ ! -x "$chromium" ]; then
    echo "SKIPPED: no Chromium at $chromium (apt-get install chromium)"; exit 77
fi
for package in playwright-core leaflet supercluster world-atlas topojson-client; do
    if [ ! -d "$root/node_modules/$package" ]; then
        echo "SKIPPED: node_modules lacks $package (run npm ci in $root and build again)"; exit 77
    fi
done
exec "$node" --test "$root/tests/web/"*.test.mjs
