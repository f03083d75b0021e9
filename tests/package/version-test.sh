#!/bin/sh
# The package version of a tree (cmake/PackageVersion.cmake) in each state a tree can be
# in, and the order Debian gives those versions.
#   version-test.sh SOURCE_DIR WORK_DIR
set -eu
src=$1
work=$2
. "$(dirname "$0")/../common/scratch.sh"
command -v git >/dev/null || { echo "SKIP: git is not installed"; exit 77; }
cleanup
trap cleanup EXIT
mkdir -p "$work/repo"

cat >"$work/version.cmake" <<CMAKE
include("$src/cmake/PackageVersion.cmake")
ardelon_package_version("\${DIR}" 1.2.0 v)
message("\${v}")
CMAKE
version() { cmake -DDIR="$1" -P "$work/version.cmake" 2>&1; }
commit() { git -C "$work/repo" -c user.name=t -c user.email=t@example.org commit -q --allow-empty -m "$1"; }
tip() { git -C "$work/repo" rev-parse --short=10 HEAD; }

# state                          expected version
[ "$(version "$work/repo")" = 1.2.0 ] || fail "no repository: $(version "$work/repo")"
git -C "$work/repo" init -q
commit one
commit two
commit three
before=$(version "$work/repo")
[ "$before" = "1.2.0~3.g$(tip)" ] || fail "three commits, version not tagged: $before"
git -C "$work/repo" tag v1.1.0 HEAD~1
[ "$(version "$work/repo")" = "$before" ] || fail "an older version's tag changed the snapshot: $(version "$work/repo")"
git -C "$work/repo" tag v1.2.0
release=$(version "$work/repo")
[ "$release" = 1.2.0 ] || fail "on the tag: $release"
commit four
commit five
after=$(version "$work/repo")
[ "$after" = "1.2.0+2.g$(tip)" ] || fail "two commits after the tag: $after"

# apt must upgrade in the order the builds were made.
if command -v dpkg >/dev/null; then
    dpkg --compare-versions "$before" lt "$release" || fail "$before does not come before $release"
    dpkg --compare-versions "$release" lt "$after" || fail "$release does not come before $after"
fi
echo "version test passed: $before < $release < $after"
