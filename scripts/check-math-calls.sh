#!/usr/bin/env bash
# Fails when an object or library given calls a transcendental function of the C library: the
# engine and the picture take theirs from portable_math/, which gives the same bits everywhere.
# Usage: scripts/check-math-calls.sh LIBRARY_OR_OBJECT...
set -uo pipefail
names='sin|cos|tan|sincos|pow|exp|exp2|exp10|expm1|log|log2|log10|log1p'
found=0
for file in "$@"; do
  calls=$(nm -u "$file" 2>/dev/null | awk '{print $NF}' | sed 's/@.*//' | grep -E "^_*(${names})[fl]?(_finite)?$" | sort -u)
  if [ -n "$calls" ]; then
    echo "$file calls the C library's $(echo $calls | tr ' ' ',')"
    found=1
  fi
done
[ "$found" = 0 ] && echo "check-math-calls: no transcendental calls of the C library in $# files"
exit $found
