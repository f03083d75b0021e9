#!/bin/sh
# Installs the build into a temporary root (DESTDIR) and runs the installed programs as a
# user would: their data beside them, settings and the user's files in the XDG folders
# because the installed folder is not writable.
#   install-test.sh BUILD_DIR WORK_DIR WITH_GUI
set -eu
build=$1
work=$2
gui=$3
. "$(dirname "$0")/../common/scratch.sh"

cleanup
trap cleanup EXIT
mkdir -p "$work"

DESTDIR="$work/root" cmake --install "$build" --prefix /usr/local >"$work/install.log" || {
    cat "$work/install.log" >&2
    fail "cmake --install"
}
root="$work/root/usr/local"
id=$(sed -n 's/^ARDELON_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
lib="$root/lib/ardelon"
for f in bin/ardelon-cli lib/ardelon/ardelon-cli lib/ardelon/customPOI.base lib/ardelon/map/index.html \
    lib/ardelon/locale/de/LC_MESSAGES/default.mo share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/ardelon.svg share/icons/hicolor/64x64/apps/ardelon.png \
    share/bash-completion/completions/ardelon-cli share/zsh/site-functions/_ardelon-cli \
    share/fish/vendor_completions.d/ardelon-cli.fish share/man/man1/ardelon-cli.1 \
    lib/ardelon/geo/countries-50m.json lib/ardelon/icons/fuel.png \
    lib/systemd/user/ardelon-sync@.service lib/systemd/user/ardelon-sync@.timer \
    share/doc/ardelon/copyright share/doc/ardelon/changelog.gz; do
    test -e "$root/$f" || fail "not installed: $f"
done
test -L "$root/bin/ardelon-cli" || fail "bin/ardelon-cli is no link"
# The service runs the program where it lies once DESTDIR is gone.
grep -q '^ExecStart="/usr/local/bin/ardelon-cli" sync ' "$root/lib/systemd/user/ardelon-sync@.service" ||
    fail "the sync service runs: $(grep ExecStart "$root/lib/systemd/user/ardelon-sync@.service")"
man -l "$root/share/man/man1/ardelon-cli.1" 2>&1 | grep -q "EXIT STATUS" || fail "the installed manual page does not render"
if ls "$lib" | grep -q '^tests_'; then fail "test programs installed"; fi

[ "$(stat -c %a "$lib")" = 555 ] || fail "installed folder left writable"
before=$(ls -R "$lib")
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_DATA_HOME
cli="$root/bin/ardelon-cli"

# A new database from the template beside the program lands in the data folder.
out=$("$cli" db new Trip) || fail "db new"
test "$out" = "$HOME/.local/share/ardelon/Trip.db3" || fail "db new wrote $out"
test -s "$out" || fail "no database at $out"
"$cli" db info "$out" >/dev/null || fail "db info on the new database"
"$cli" paths | grep -q "$HOME/.config/ardelon/ardelon.INI" || fail "settings file not in XDG_CONFIG_HOME"

# The settings there are the ones read: German messages from the installed catalogue.
printf '[Preferences]\nRadioGroupLang_ItemIndex=1\n' >"$HOME/.config/ardelon/ardelon.INI"
if "$cli" db new Trip 2>"$work/err.txt"; then fail "db new twice"; fi
grep -q "existiert bereits" "$work/err.txt" || fail "not German: $(cat "$work/err.txt")"

# XDG variables win over the defaults.
XDG_DATA_HOME="$work/xdg-data" "$cli" db new Other >/dev/null || fail "db new with XDG_DATA_HOME"
test -s "$work/xdg-data/ardelon/Other.db3" || fail "XDG_DATA_HOME ignored"

if [ "$gui" = "ON" ]; then
    out=$(QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 "$root/bin/ardelon" --self-test) ||
        fail "GUI self-test: $out"
    echo "$out" | grep -q "^window shown" || fail "GUI window: $out"
    test -d "$HOME/.local/share/ardelon/localsave" || fail "localsave not in XDG_DATA_HOME"
fi
test "$before" = "$(ls -R "$lib")" || fail "files written into the installed folder"
echo "install test passed"
