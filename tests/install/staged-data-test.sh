#!/bin/sh
# Runs the staged-data install rule on a staging folder holding data and what a run from
# the build folder leaves behind; only the data may be installed.
#   staged-data-test.sh SOURCE_DIR WORK_DIR
set -eu
src=$1
work=$2
. "$(dirname "$0")/../common/scratch.sh"
cleanup
trap cleanup EXIT
stage="$work/stage"
mkdir -p "$stage/map" "$stage/iso" "$stage/localsave/V1"
printf 'data\n' >"$stage/customPOI.base"
printf 'page\n' >"$stage/map/index.html"
printf '/disc/tpd/X/ENG/ENG.lsc\n' >"$stage/replace.tmp"
printf 'half\n' >"$stage/ardelon.INI.1-0-00000000.tmp~"
printf 'image\n' >"$stage/iso/CD_8.iso"
DESTDIR="$work/root" cmake -DARDELON_STAGE_DIR="$stage" -DARDELON_INSTALL_SUBDIR=lib/ardelon \
    -DCMAKE_INSTALL_PREFIX=/usr -P "$src/cmake/InstallStagedData.cmake" >/dev/null
got=$(cd "$work/root/usr/lib/ardelon" && find . | sort | tr '\n' ' ')
want=". ./customPOI.base ./map ./map/index.html "
[ "$got" = "$want" ] || fail "installed: $got"
echo "staged data test passed"
