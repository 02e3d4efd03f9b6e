#!/usr/bin/env bash
# reel(3) against the headers and the built libraries: the page renders without a warning, every
# declaration of the public headers appears in it as a prototype exactly as written there (so a
# changed signature is caught), every prototype it shows is declared, and every function that a
# library exports is named in it, so that a new call without documentation fails here.
# Usage: man_page_test.sh MAN_PAGE HEADER... -- LIBRARY...   (shared .so or static .a)
set -uo pipefail
source "$(dirname "$0")/../support/checks.sh"
require_tools groff nm perl

page=$1
shift
headers=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do headers+=("$1"); shift; done
[ $# -gt 1 ] || { echo "usage: man_page_test.sh MAN_PAGE HEADER... -- LIBRARY..." >&2; exit 2; }
shift
libraries=("$@")

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff cannot read $page"
[ -z "$warnings" ] || fail "groff warns about $page: $warnings"

# Plain text on lines long enough that no prototype wraps, without hyphenation or overstrikes.
text=$(groff -man -Tascii -P-cbou -rLL=1000n -rHY=0 "$page") || fail "groff cannot render $page"
# The prototypes: lines at the tag indent of the FUNCTIONS section that end a call.
prototypes=$(awk '/^FUNCTIONS$/ { inside = 1; next } /^[A-Z]/ { inside = 0 }
                  inside && /^       [^ ].*\);$/ { sub(/^ +/, ""); gsub(/ +/, " "); print }' <<<"$text" | sort -u)
[ -n "$prototypes" ] || fail "no prototypes found in $page"

# Every REEL_API declaration of the headers, comments dropped and spaces made single.
declarations=$(perl -0777 -ne 's{/\*.*?\*/}{}gs; s{^#.*$}{}mg;
                               while (/\bREEL_API\s+([^;]*;)/g) { my $d = $1; $d =~ s/\s+/ /g; print "$d\n" }' \
                    "${headers[@]}" | sort -u)
[ -n "$declarations" ] || fail "no declarations found in ${headers[*]}"
while IFS= read -r declaration; do
    grep -qxF -- "$declaration" <<<"$prototypes" || fail "$page does not show the declaration: $declaration"
done <<<"$declarations"
while IFS= read -r prototype; do
    grep -qxF -- "$prototype" <<<"$declarations" || fail "$page shows a prototype no header declares: $prototype"
done <<<"$prototypes"

# The functions each library defines and exports: reel's names, code only.
for library in "${libraries[@]}"; do
    case $library in
        *.a) symbols=$(nm -g --defined-only "$library") ;;
        *) symbols=$(nm -D --defined-only "$library") ;;
    esac || { fail "nm cannot read $library"; continue; }
    functions=$(awk 'NF == 3 && $2 == "T" && $3 ~ /^reel_/ { print $3 }' <<<"$symbols" | sort -u)
    [ -n "$functions" ] || fail "$library exports no reel_ function"
    for function in $functions; do
        grep -qE "(^|[^A-Za-z0-9_])${function}([^A-Za-z0-9_]|\$)" <<<"$text" ||
            fail "$page does not name $function, which $(basename "$library") exports"
    done
done

[ $failures = 0 ] && echo "reel(3) shows every declaration and names every exported function"
exit $((failures > 0))
