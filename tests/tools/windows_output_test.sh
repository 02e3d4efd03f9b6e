#!/usr/bin/env bash
# xmrender built for Windows, run under wine: it renders what the Linux build renders, byte for
# byte, under any file name, and keeps the same output rules, exit statuses and error lines.
# Usage: windows_output_test.sh XMRENDER_EXE XMRENDER WORKDIR MODULE
# XMRENDER is the Linux build, the reference. WORKDIR holds the wine prefix and the files.
set -uo pipefail

exe=$(realpath "$1")
native=$(realpath "$2")
work=$3
module=$(realpath "$4")
source "$(dirname "$0")/../support/checks.sh"

source "$(dirname "$0")/../support/wine.sh"
if [ ! -x "$wine" ] || [ ! -x "$WINESERVER" ]; then
    echo "SKIP: wine64 is missing (scripts/install-deps.sh wine64 installs it)"
    exit 77
fi
mkdir -p "$work"
work=$(realpath "$work")
# The prefix made before the runs, whose standard error it would fill; the server started here,
# so that no limit set for one run below holds for it.
start_wine "$work/wineprefix" || exit 1
trap '"$WINESERVER" -k' EXIT

files="$work/files"
rm -rf "$files"
mkdir -p "$files"
cd "$files" || exit 1
cp "$module" song.xm

# Runs the Windows build with the arguments; its standard error, without the console's "\r",
# goes to win.err and its exit status to $status.
run_windows() {
    "$wine" "$exe" "$@" 2>win.err.raw
    status=$?
    tr -d '\r' <win.err.raw >win.err
    rm -f win.err.raw
}
# The same for the Linux build: native.err and $native_status.
run_native() {
    "$native" "$@" 2>native.err
    native_status=$?
}
# The files in the current folder but the error files, on one line.
listing() { ls -A | grep -v -e '^win\.err$' -e '^native\.err$' | tr '\n' ' '; }

# The same bytes as the Linux build renders, for every format and under names in any script.
cp song.xm "modülé ♪ 曲.xm"
renders=(
    "song.xm|song.wav|--seconds=3"
    "song.xm|song.f32|--seconds=2 --format=f32"
    "song.xm|song.raw|--seconds=2 --format=raw --mono --gain=-3"
    "modülé ♪ 曲.xm|résumé ☃ 😀.wav|--seconds=2 --start-time=1.5"
    "song.xm|whole.wav|"
)
for render in "${renders[@]}"; do
    IFS='|' read -r input output options <<<"$render"
    # shellcheck disable=SC2086
    run_native "$input" "native-$output" $options
    # shellcheck disable=SC2086
    run_windows "$input" "$output" $options
    [ "$native_status" = 0 ] || fail "the Linux build cannot render $output: $(cat native.err)"
    [ "$status" = 0 ] || fail "$output: exit status $status: $(cat win.err)"
    [ ! -s win.err ] || fail "$output: wrote to standard error: $(cat win.err)"
    cmp -s "native-$output" "$output" || fail "$output differs from the Linux build's render"
    rm -f "native-$output" "$output"
done

# Standard output: a file gets its sizes afterwards, a pipe the sizes known in advance; neither
# gets "\r" before a "\n".
run_native song.xm - --seconds=1 >native-file.wav
run_windows song.xm - --seconds=1 >file.wav
[ "$status" = 0 ] && cmp -s native-file.wav file.wav || fail "standard output as a file differs ($status)"
"$native" song.xm - --seconds=1 | cat >native-pipe.wav
"$wine" "$exe" song.xm - --seconds=1 | cat >pipe.wav
cmp -s native-pipe.wav pipe.wav || fail "standard output as a pipe differs"
rm -f native-file.wav file.wav native-pipe.wav pipe.wav

# A device is written to as a stream, never replaced.
run_windows song.xm NUL --seconds=1
[ "$status" = 0 ] || fail "NUL: exit status $status: $(cat win.err)"
[ ! -e NUL ] && [ ! -e nul ] || fail "NUL became a file"

# An existing file is replaced whole, by a rename: a second name of the old file keeps the old
# bytes. A read-only file is refused and left as it was.
"$native" song.xm reference.wav --seconds=1
printf old >old.wav
ln old.wav second-name.wav
run_windows song.xm old.wav --seconds=1
[ "$status" = 0 ] || fail "replacing a file: exit status $status: $(cat win.err)"
cmp -s reference.wav old.wav || fail "the replaced file does not hold the render"
[ "$(cat second-name.wav)" = old ] || fail "the file was written in place, not replaced"
chmod a-w second-name.wav
rm old.wav
run_windows song.xm second-name.wav --seconds=1
[ "$status" = 1 ] || fail "a read-only file: exit status $status"
# As on Linux, but for the superuser, who may write any file there.
[ "$(cat win.err)" = "xmrender: second-name.wav: cannot write: Permission denied" ] ||
    fail "a read-only file: $(cat win.err)"
[ "$(cat second-name.wav)" = old ] || fail "the read-only file was changed"
rm -f second-name.wav reference.wav
[ "$(listing)" = "modülé ♪ 曲.xm song.xm " ] || fail "left behind: $(listing)"

# Errors: the exit status and the line the Linux build gives, and nothing written.
mkdir folder
touch empty.xm
errors=(
    "song.xm folder --seconds=1"
    "song.xm song.xm"
    "song.xm ./song.xm"
    "missing.xm out.wav"
    "empty.xm out.wav"
    "song.xm missing/out.wav --seconds=1"
    "song.xm out.wav --seconds=1x"
    "song.xm out.wav --rate=7999"
    "song.xm out.wav --bogus"
    "song.xm"
    "song.xm out.wav other.wav"
    "song.xm out.wav --start=1 --start-time=1"
    "song.xm out.wav --mono --format=f32"
    "song.xm out.wav --jobs=2"
)
for call in "${errors[@]}"; do
    # shellcheck disable=SC2086
    run_native $call
    # shellcheck disable=SC2086
    run_windows $call
    [ "$status" = "$native_status" ] || fail "'$call': exit status $status, not $native_status"
    cmp -s native.err win.err || fail "'$call': '$(cat win.err)', not '$(cat native.err)'"
    [ "$status" = 2 ] || [ "$(wc -l <win.err)" = 1 ] || fail "'$call': not one line: $(cat win.err)"
done
[ -z "$(ls -A folder)" ] || fail "the folder was written into"
# The one place the systems differ: Windows will not open a folder to read it.
run_windows folder out.wav
[ "$status" = 1 ] && [ "$(cat win.err)" = "xmrender: folder: cannot open: Permission denied" ] ||
    fail "a folder as the input: $status: $(cat win.err)"
[ "$(listing)" = "empty.xm folder modülé ♪ 曲.xm song.xm " ] || fail "left behind: $(listing)"

# A write that fails halfway (the file size limit, its signal ignored) removes the temporary
# file and leaves the file it was to replace as it was.
printf old >kept.wav
(
    trap '' XFSZ
    ulimit -f 64
    run_windows song.xm kept.wav --seconds=5
    echo "$status" >status.txt
)
[ "$(cat status.txt)" = 1 ] || fail "a failed write: exit status $(cat status.txt)"
[[ "$(cat win.err)" == "xmrender: kept.wav: cannot write: "* ]] && [ "$(wc -l <win.err)" = 1 ] ||
    fail "a failed write: $(cat win.err)"
[ "$(cat kept.wav)" = old ] || fail "a failed write changed the file it was to replace"
rm -f status.txt
[ "$(listing)" = "empty.xm folder kept.wav modülé ♪ 曲.xm song.xm " ] || fail "left behind: $(listing)"

# Several modules to a folder, on threads: what single renders write, one bad module reported.
run_native "modülé ♪ 曲.xm" song.xm empty.xm --seconds=1 --output-dir=native-out
run_windows "modülé ♪ 曲.xm" song.xm empty.xm --seconds=1 --output-dir=out -j 2
[ "$status" = 1 ] && [ "$native_status" = 1 ] || fail "a batch with a bad module: exit status $status"
cmp -s native.err win.err || fail "a batch: '$(cat win.err)', not '$(cat native.err)'"
for name in "modülé ♪ 曲.wav" song.wav; do
    cmp -s "native-out/$name" "out/$name" || fail "the batch's $name differs"
done
[ "$(ls out | tr '\n' ' ')" = "modülé ♪ 曲.wav song.wav " ] || fail "the batch wrote: $(ls out)"

# Ctrl+C (wine turns SIGINT into it) in a long render, alone and in a batch: the temporary files
# are removed, the file to be replaced is left as it was, and the exit status is the one Ctrl+C
# gives a program that does not catch it, STATUS_CONTROL_C_EXIT, of which the system keeps 0x3A.
rm -rf out native-out
printf old >long.wav
# Each: the arguments after the module, and the folder the temporary files go to.
interrupted=(
    "long.wav --seconds=3000|."
    "song.xm --seconds=3000 --output-dir=out -j 2|out"
)
mkdir out
for case in "${interrupted[@]}"; do
    IFS='|' read -r call folder <<<"$case"
    temporary_files() { find "$folder" -maxdepth 1 -name '.*.wav.*'; }
    # shellcheck disable=SC2086
    "$wine" "$exe" "modülé ♪ 曲.xm" $call 2>win.err &
    pid=$!
    for _ in $(seq 100); do
        [ -n "$(temporary_files)" ] && break
        sleep 0.1
    done
    [ -n "$(temporary_files)" ] || fail "'$call': no temporary file within 10 seconds"
    kill -INT "$pid"
    wait "$pid"
    status=$?
    [ "$status" = 58 ] || fail "'$call': exit status $status after Ctrl+C"
    # The temporary files are deleted while open, so they go when their handles close, which
    # wine's server does a moment after the process has gone.
    for _ in $(seq 50); do
        [ -z "$(temporary_files)" ] && break
        sleep 0.1
    done
    [ -z "$(temporary_files)" ] || fail "'$call': left behind: $(temporary_files)"
done
[ "$(cat long.wav)" = old ] || fail "Ctrl+C changed the file to be replaced"
[ -z "$(ls -A out)" ] || fail "Ctrl+C left in the batch's folder: $(ls -A out)"

if [ "$failures" -gt 0 ]; then
    echo "$failures checks failed"
    exit 1
fi
echo "all checks passed"
