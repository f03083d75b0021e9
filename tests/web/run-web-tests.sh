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
if [ ! -d "$root/node_modules/playwright-core" ] || [ ! -d "$root/node_modules/leaflet" ]; then
    echo "SKIPPED: node_modules is missing (run npm ci in $root)"; exit 77
fi
exec "$node" --test "$root/tests/web/"*.test.mjs
