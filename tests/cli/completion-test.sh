#!/bin/bash
# The generated completion scripts and manual page of ardelon-cli, as a shell and man use them.
#   completion-test.sh DOCS_DIR
set -u
docs=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# bash: the function the script registers, driven as readline drives it.
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || fail "bash-completion is not installed"
# shellcheck disable=SC1090
source "$bash_completion"
# shellcheck disable=SC1091
source "$docs/ardelon-cli.bash" || fail "the bash script does not load"
func=$(complete -p ardelon-cli | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$func" ] || fail "no completion function registered for ardelon-cli"
offered() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$func" ardelon-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}
# ardelon-cli d<TAB> offers db; ardelon-cli db i<TAB> offers import.
offered ardelon-cli d | grep -qx db || fail "d<TAB> does not offer db: $(offered ardelon-cli d | tr '\n' ' ')"
offered ardelon-cli db i | grep -qx import || fail "db i<TAB> does not offer import: $(offered ardelon-cli db i | tr '\n' ' ')"
offered ardelon-cli --quiet db i | grep -qx import || fail "an option before the command loses the path"
offered ardelon-cli db import x.db3 --f | grep -qx -- --format || fail "db import --f<TAB> does not offer --format"
[ -z "$(offered ardelon-cli db import x.db3 "")" ] || fail "a file argument offers words instead of file names"
if offered ardelon-cli "" | grep -qx manpage; then fail "hidden commands are offered"; fi

# zsh and fish: the scripts parse where the shell is installed.
if command -v zsh >/dev/null; then zsh -n "$docs/_ardelon-cli" || fail "zsh script"; fi
if command -v fish >/dev/null; then fish --no-execute "$docs/ardelon-cli.fish" || fail "fish script"; fi
grep -q "^#compdef ardelon-cli" "$docs/_ardelon-cli" || fail "zsh script without #compdef"
grep -qF "complete -c ardelon-cli -f -n '__ardelon_cli_at \\'db\\'' -a 'import'" "$docs/ardelon-cli.fish" ||
    fail "fish script does not offer db import"

# The manual page renders, with every command and the exit codes.
page=$(MANWIDTH=100 man -l "$docs/ardelon-cli.1" 2>"$docs/man-warnings.txt") || fail "man -l failed"
for want in "ardelon-cli - POI databases" "ardelon-cli db import" "--category" "EXIT STATUS" "A confirmation was needed"; do
    grep -qF -- "$want" <<<"$page" || fail "the manual page lacks \"$want\""
done
[ ! -s "$docs/man-warnings.txt" ] || fail "man warns: $(head -3 "$docs/man-warnings.txt")"
echo "completion and manual page test passed"
