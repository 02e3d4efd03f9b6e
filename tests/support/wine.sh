# Wine for the tests of the Windows programs; sourced, not run.
wine=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Makes a fresh wine prefix in $1, set up in full before anything runs in it (a program run while
# wine still sets it up may end without a word), and starts its server for the runs that follow.
# Fails, showing what wine said, when the prefix cannot be made.
start_wine() {
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    if ! { "$wine" wineboot --init && "$WINESERVER" -w; } >"$WINEPREFIX.log" 2>&1; then
        cat "$WINEPREFIX.log"
        return 1
    fi
    "$WINESERVER" -p
}
