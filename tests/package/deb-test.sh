#!/bin/sh
# Makes the Debian package of the build folder as it stands (no rebuild) and checks it as
# Debian would: lintian, the package's contents, the metainfo and the desktop entry, apt's
# dependency resolution; then runs the programs from the package unpacked into a scratch
# root, with nothing written into the unpacked tree.
#   deb-test.sh BUILD_DIR WORK_DIR WITH_GUI
# Exits with 77 (skipped) and says why when a Debian tool is missing.
set -eu
build=$1
work=$2
gui=$3
. "$(dirname "$0")/../common/scratch.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate apt-get; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed (Debian's packaging tools are needed to check the package)"
        exit 77
    fi
done
cleanup
trap cleanup EXIT
mkdir -p "$work"

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
id=$(cache ARDELON_APP_ID)
project_version=$(cache CMAKE_PROJECT_VERSION)
[ -n "$id" ] && [ -n "$project_version" ] || fail "no ARDELON_APP_ID or CMAKE_PROJECT_VERSION in $build/CMakeCache.txt"

# cpack installs the build folder as it stands: with Ninja (and Makefiles) it builds nothing
# first, which keeps this test at seconds and away from the files other tests use.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_ARDELON_FOR_CHECKING=ON >"$work/cpack.log" 2>&1 || {
    tail -30 "$work/cpack.log" >&2
    fail "cpack"
}
if grep -q "preinstall" "$work/cpack.log"; then fail "cpack built the build folder before packaging it"; fi
set -- "$work"/out/ardelon_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "cpack made no single ardelon_*.deb: $*"
deb=$1

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ardelon ] || fail "Package: $(field Package)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
case $(field Version) in
    "$project_version" | "$project_version"[+~]*.g*) ;;
    *) fail "Version $(field Version) is not $project_version or a snapshot of it" ;;
esac
[ -n "$(field Maintainer)" ] && [ -n "$(field Homepage)" ] || fail "no Maintainer or Homepage"
depends=$(field Depends)
wanted="genisoimage growisofs libc6 libsqlite3-0"
[ "$gui" = ON ] && wanted="$wanted qt6-qpa-plugins libqt6webenginecore6 libqt6webenginecore6-bin"
for dep in $wanted; do
    echo ", $depends," | grep -Eq "[ ,]$dep( \\(|,)" || fail "Depends lacks $dep: $depends"
done
echo "$(field Recommends)" | grep -q osmium-tool || fail "Recommends: $(field Recommends)"

# The contents: programs, data, desktop integration, manuals, completions, licences.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
expected="usr/bin/ardelon-cli usr/lib/ardelon/ardelon-cli usr/lib/ardelon/customPOI.base
    usr/lib/ardelon/locale/de/LC_MESSAGES/default.mo usr/share/man/man1/ardelon-cli.1.gz
    usr/share/bash-completion/completions/ardelon-cli usr/share/zsh/site-functions/_ardelon-cli
    usr/share/fish/vendor_completions.d/ardelon-cli.fish usr/share/metainfo/$id.metainfo.xml
    usr/share/applications/$id.desktop usr/share/icons/hicolor/scalable/apps/ardelon.svg
    usr/share/icons/hicolor/64x64/apps/ardelon.png usr/share/doc/ardelon/copyright
    usr/share/doc/ardelon/changelog.gz"
[ "$gui" = ON ] && expected="$expected usr/bin/ardelon usr/lib/ardelon/ardelon usr/lib/ardelon/map/index.html
    usr/lib/ardelon/map/leaflet/leaflet.js usr/share/man/man1/ardelon.1.gz"
for f in $expected; do
    grep -qx "$f" "$work/contents" || fail "not in the package: $f"
done
if grep -q "/tests_\|/bench_\|\.INI$\|/localsave" "$work/contents"; then
    fail "test programs or run leftovers in the package: $(grep "/tests_\|/bench_\|\.INI$\|/localsave" "$work/contents")"
fi

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
root=$work/root
# Every licence file shipped beside the program belongs to a component the copyright
# file names: map/leaflet/LICENSE is Leaflet's, map/world/LICENSE.world-atlas world-atlas's.
find "$root/usr/lib/ardelon" -type f | grep -Ei '/[^/]*licen[cs]e[^/]*$' | while read -r licence; do
    name=$(basename "$licence")
    component=${name#*LICENSE.}
    [ "$component" = "$name" ] && component=$(basename "$(dirname "$licence")")
    grep -q "^Files: .*$component" "$root/usr/share/doc/ardelon/copyright" ||
        fail "the copyright file has no paragraph for ${licence#"$root"/} ($component)"
done

# Debian's checks. Lintian's errors fail the test; its warnings are listed in the log.
# Its settings on this machine are ignored; the spelling of strings inside the programs
# (only ever informational) is not looked at, which saves a tenth of its time.
timeout 240 lintian --profile debian --no-cfg --ignore-lintian-env --no-user-dirs -X binaries/spelling \
    --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || {
    cat "$work/lintian.log" >&2
    fail "lintian reports errors"
}
grep -v "root privileges" "$work/lintian.log" || true
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log" >&2
    fail "appstreamcli validate"
}
desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not launch $id.desktop"
apt-get install --simulate "$deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log" >&2
    fail "apt-get cannot resolve the package's dependencies"
}
grep -q "^Inst ardelon " "$work/apt.log" || fail "apt-get would not install the package: $(cat "$work/apt.log")"

# The programs from the unpacked package: their data beside them (not the system's /usr),
# the user's files in a scratch HOME, nothing written into the package's tree.
[ "$(stat -c %a "$root/usr/lib/ardelon")" = 555 ] || fail "the program folder is writable in the package"
listing() { (cd "$root" && find . -printf '%p %y %m %s %T@\n' | sort); }
before=$(listing)
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
out=$("$root/usr/bin/ardelon-cli" --version) || fail "ardelon-cli --version: $out"
echo "$out" | grep -qF "$project_version" || fail "ardelon-cli --version printed: $out"
"$root/usr/bin/ardelon-cli" paths | grep -qF "$root/usr/lib/ardelon/" || fail "ardelon-cli does not run from $root"
if [ "$gui" = ON ]; then
    out=$(QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 "$root/usr/bin/ardelon" --self-test 2>&1) ||
        fail "ardelon --self-test: $out"
    echo "$out" | grep -q "^window shown" || fail "no window: $out"
    echo "$out" | grep -qx "found $root/usr/lib/ardelon/map/index.html" || fail "map page not found in the package: $out"
    echo "$out" | grep -qx "localsave $HOME/.local/share/ardelon/localsave" || fail "localsave not in HOME: $out"
    echo "$out" | grep -qx "desktop entry $id" || fail "the window does not name its desktop entry $id: $out"
fi
[ "$before" = "$(listing)" ] || fail "files written into the unpacked package: $(echo "$before" | diff - "$(listing)" 2>/dev/null || true)"
echo "package test passed: $(basename "$deb")"
