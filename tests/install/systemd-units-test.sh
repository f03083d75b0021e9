#!/bin/sh
# Writes the systemd user units for a prefix with a blank and a '%' in its name, as
# `cmake --install` does, and has systemd-analyze check them for a recipe "speedcams".
# Exits 77 (skipped) with the reason where systemd-analyze is missing or cannot run.
#   systemd-units-test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -eu
src=$1
build=$2
work=$3
. "$(dirname "$0")/../common/scratch.sh"

cleanup
trap cleanup EXIT
mkdir -p "$work/run" "$work/home/.config/ardelon/recipes"
chmod 700 "$work/run"
# A user manager of its own: the machine's user, session and configuration play no part.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
unset XDG_CONFIG_HOME XDG_DATA_HOME

if ! command -v systemd-analyze >/dev/null 2>&1; then
    echo "SKIP: systemd-analyze is not installed"
    exit 77
fi
mkdir -p "$work/probe"
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$work/probe/probe.service"
if ! probe=$(SYSTEMD_UNIT_PATH="$work/probe:" systemd-analyze --user --man=no verify probe.service 2>&1); then
    echo "SKIP: systemd-analyze cannot verify units here: $probe"
    exit 77
fi

prefix="$work/pre fix 100%"
mkdir -p "$prefix/bin"
ln -s "$build/bin/ardelon-cli" "$prefix/bin/ardelon-cli"
cmake -DCMAKE_INSTALL_PREFIX="$prefix" -DARDELON_UNIT_DIR=lib/systemd/user \
    -DARDELON_UNIT_SOURCE="$src/data/systemd" -P "$src/data/systemd/InstallUnits.cmake" >/dev/null
units="$prefix/lib/systemd/user"
grep -qxF "ExecStart=\"$work/pre fix 100%%/bin/ardelon-cli\" sync \"%E/ardelon/recipes/%i.toml\"" \
    "$units/ardelon-sync@.service" || fail "service runs: $(grep ExecStart "$units/ardelon-sync@.service")"
touch "$HOME/.config/ardelon/recipes/speedcams.toml"

verify() {
    SYSTEMD_UNIT_PATH="$1:" systemd-analyze --user --man=no verify "$2" "ardelon-sync@speedcams.service"
}
out=$(verify "$units" ardelon-sync@speedcams.timer 2>&1) || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify complains: $out"

# The check is a real one: a timer without its schedule, and a service whose program is
# gone, are refused.
mkdir -p "$work/broken"
grep -v '^OnCalendar=' "$units/ardelon-sync@.timer" >"$work/broken/ardelon-sync@.timer"
cp "$units/ardelon-sync@.service" "$work/broken/"
if verify "$work/broken" ardelon-sync@speedcams.timer >/dev/null 2>&1; then fail "a timer without schedule passed"; fi
cp "$units/ardelon-sync@.timer" "$work/broken/"
rm "$prefix/bin/ardelon-cli"
if verify "$work/broken" ardelon-sync@speedcams.timer >/dev/null 2>&1; then fail "a missing program passed"; fi
echo "systemd units test passed"
