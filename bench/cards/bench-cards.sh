#!/bin/sh
# sd inspect against sd verify, and db import-package against db import of the same POIs
# from GPX, on a card of COUNT POIs (default 100,000) in one category.
# usage: bench/cards/bench-cards.sh [CLI] [COUNT]
set -eu
cli=${1:-build/bin/ardelon-cli}
count=${2:-100000}
work=$(mktemp -d "${TMPDIR:-/tmp}/ardelon-bench-cards-XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
settings="$work/settings.ini"
run() { "$cli" --settings "$settings" "$@"; }
seconds() { # the wall time of a command, in seconds
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

awk -v n="$count" 'BEGIN {
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
    for (i = 0; i < n; i++)
        printf "<wpt lat=\"%.6f\" lon=\"%.6f\"><name>POI %d</name></wpt>\n", 47 + (i % 1000) / 250.0, 6 + int(i / 1000) / 12.5, i
    print "</gpx>"
}' > "$work/pois.gpx"

run db new gpx --dir "$work" >/dev/null
category=$(run db categories "$work/gpx.db3" --json | sed -n 's/.*"id": \([0-9]*\).*/\1/p' | head -1)
t_gpx=$(seconds run db import "$work/gpx.db3" --category "$category" "$work/pois.gpx")
mkdir "$work/card"
run sd export "$work/gpx.db3" "$work/card" >/dev/null 2>&1
t_verify=$(seconds run sd verify "$work/card")
t_inspect=$(seconds run sd inspect "$work/card")
run db new pkg --dir "$work" >/dev/null
t_pkg=$(seconds run db import-package "$work/card" "$work/pkg.db3")

echo "POIs:                  $count"
echo "sd verify:             $t_verify s"
echo "sd inspect:            $t_inspect s   (ratio $(echo "scale=2; $t_inspect / $t_verify" | bc))"
echo "db import (GPX):       $t_gpx s"
echo "db import-package:     $t_pkg s   (ratio $(echo "scale=2; $t_pkg / $t_gpx" | bc))"
