#!/usr/bin/env bash
# Fails when a static library defines a global symbol outside reel's names, which could meet a
# program's own symbol of the same name when the program links it statically: every strong
# global a library defines must be a C name starting with reel_ or C++ inside namespace reel
# (its functions, guard variables, vtables and type information: _ZN4reel, _ZGVN4reel,
# _ZTVN4reel, ...). Weak symbols (inline functions, templates) give way and are left alone.
# Usage: scripts/check-symbols.sh LIBRARY.a...
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: check-symbols.sh LIBRARY.a..." >&2; exit 2; }

status=0
for library in "$@"; do
    # nm -g: global symbols only, as "ADDRESS TYPE NAME"; undefined ones have no address.
    symbols=$(nm -g --defined-only "$library") || { echo "check-symbols: cannot read $library" >&2; exit 2; }
    # Strong definitions: data, code, common, read-only, absolute, indirect functions; not the
    # weak (V, W) nor GNU unique (u) ones.
    strays=$(awk 'NF == 3 && $2 ~ /^([ABCDGRST]|i)$/ { print $3 }' <<<"$symbols" |
        grep -vE '^(reel_|_Z(GV|TV|TI|TS|TH|TW)?Z?N[rVKRO]*4reel)' | sort -u)
    if [ -n "$strays" ]; then
        echo "$library defines global symbols outside reel's names:"
        sed 's/^/  /' <<<"$strays"
        status=1
    fi
done
[ $status = 0 ] && echo "check-symbols: every global symbol is reel's"
exit $status
