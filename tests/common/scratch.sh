# Sourced by the shell tests, after they have set $work to their scratch folder:
# `fail MESSAGE` ends the test, `cleanup` removes the scratch folder, read-only parts
# (installed trees, unpacked packages) included.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cleanup() {
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
