#!/usr/bin/env bash
# `cmake --install` into an empty prefix: the intro, a desktop entry that desktop-file-validate
# accepts and whose command and icon are installed with it, and the icon as PNG files of their
# stated sizes in the hicolor theme.
# Usage: desktop_test.sh BUILD_DIR WORKDIR
set -uo pipefail

build=$1
work=$2
source "$(dirname "$0")/../support/checks.sh"
require_tools desktop-file-validate identify
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

"$prefix/bin/intro" --version >"$work/version.txt" 2>&1 || fail "the installed intro does not run: $(cat "$work/version.txt")"

entry=$prefix/share/applications/intro.desktop
if [ ! -f "$entry" ]; then
    fail "no desktop entry at $entry"
else
    desktop-file-validate "$entry" >"$work/validate.txt" 2>&1 || fail "desktop-file-validate: $(cat "$work/validate.txt")"
    # Every command the entry starts is the installed program.
    while read -r command; do
        [ -x "$prefix/bin/$command" ] || fail "the entry runs '$command', which is not installed"
    done < <(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
fi

sizes=0
for file in "$prefix"/share/icons/hicolor/*/apps/"${icon:-intro}".png; do
    [ -f "$file" ] || continue
    stated=$(basename "$(dirname "$(dirname "$file")")")
    actual=$(identify -format '%m %wx%h' "$file" 2>/dev/null)
    [ "$actual" = "PNG $stated" ] || fail "$file is '$actual', not a PNG of $stated"
    sizes=$((sizes + 1))
done
# The icon theme asks an application for 48 x 48 at least.
[ -f "$prefix/share/icons/hicolor/48x48/apps/${icon:-intro}.png" ] || fail "no 48x48 icon named '${icon:-intro}'"

[ "$failures" = 0 ] || exit 1
echo "installed: $(cat "$work/version.txt"), a valid desktop entry, the icon at $sizes sizes"
