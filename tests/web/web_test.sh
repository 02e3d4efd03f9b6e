#!/usr/bin/env bash
# The pages in headless Chromium, loaded from the local server, against the native tools:
#  - intro.html?capture=N at frames 1, 100 and 3000 equals intro-capture's frame N pixel for pixel;
#  - player.html?render=MODULE&seconds=20 gives the SHA-256 of xmrender's first 20 s for the
#    intro's song, every installed game module and a module cut short (which loads with what it
#    has); a cut header and a file that is no module show the reason xmrender gives;
#  - intro.html starts on a key, draws, plays through its output and ends on Escape;
#  - the page's sound output, recorded after it, plays xmrender's frames and replays and counts
#    the blocks whose refill came late; a worklet script that does not load is reported;
#  - player.html plays a chosen module: its title shows and its time runs;
#  - the front page (/) shows the intro's picture and links to both pages, reached with Tab;
#  - every page links the intro's icon and the server gives it; no page asks for a missing file.
# Ends with "N passed, N failed"; exit code 0 when none failed.
#
# Usage: web_test.sh SITE XMRENDER INTRO_CAPTURE TRACK_XM WORKDIR
set -uo pipefail

site=$(realpath "$1")
xmrender=$2
capture=$3
track=$4
work=$5
here=$(cd "$(dirname "$0")" && pwd)
chromium=$(command -v chromium)
seconds=20
passed=0
failed=0

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }

rm -rf "$work"
mkdir -p "$work/served" "$work/frames" "$work/shots"
# The pages and the test modules from one origin, as the hook fetches only from its own host;
# copies, as the server follows no link out of its folder.
cp -R "$site"/. "$work/served/"
source "$(dirname "$0")/../support/installed_modules.sh"
mapfile -t modules < <(echo "$track"; installed_modules)
head -c 40000 "$track" > "$work/served/cut-samples.xm"
head -c 100 "$track" > "$work/served/cut-header.xm"
printf 'RIFF, not a module' > "$work/served/not-a-module.xm"

python3 "$here/../../web/serve.py" "$work/served" any > "$work/serve.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
for _ in $(seq 50); do
    port=$(grep -o '127\.0\.0\.1:[0-9]*' "$work/serve.log" | head -1 | cut -d: -f2)
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "web_test: the server did not start: $(cat "$work/serve.log")" >&2
    exit 1
fi
origin="http://127.0.0.1:$port"

probe() { python3 "$here/page_probe.py" "$chromium" "$@"; }

# intro-capture writes frames 1, 1 + K, ...: one run gives frames 1 and 100, one frame 3000.
"$capture" "$work/frames" --frames 100 --every 99 >/dev/null &&
    "$capture" "$work/frames" --frames 3000 --every 2999 >/dev/null ||
    fail "intro-capture ran"
for frame in 1 100 3000; do
    name=$(printf 'frame_%05d.png' "$frame")
    shot="$work/shots/$name"
    marker=$(probe "$origin/intro.html?capture=$frame" \
        "wait:document.getElementById('capture-frame').textContent" "screenshot:$shot")
    if [ "$marker" != "$frame" ]; then
        fail "intro.html?capture=$frame finished (marker: ${marker:-none})"
        continue
    fi
    differing=$(compare -metric AE "$work/frames/$name" "$shot" null: 2>&1)
    if [ "$differing" = 0 ]; then
        pass "intro.html?capture=$frame equals intro-capture's frame $frame"
    else
        fail "intro.html?capture=$frame differs from intro-capture's frame $frame in $differing pixels"
    fi
done

hash_expression="document.getElementById('pcm-sha256').textContent || (document.getElementById('load-error').textContent && 'load-error: ' + document.getElementById('load-error').textContent)"
render_check() {  # MODULE_PATH NAME_ON_THE_SERVER
    "$xmrender" "$1" "$work/reference.wav" --seconds "$seconds" 2>/dev/null
    expected=$(tail -c +45 "$work/reference.wav" | head -c $((seconds * 44100 * 4)) | sha256sum | cut -d' ' -f1)
    actual=$(probe "$origin/player.html?render=$2&seconds=$seconds" "wait:$hash_expression")
    if [ "$actual" = "$expected" ]; then
        pass "player.html renders $seconds s of $(basename "$1") as xmrender does"
    else
        fail "player.html renders $seconds s of $(basename "$1"): ${actual:-nothing}, xmrender: $expected"
    fi
}
for i in "${!modules[@]}"; do
    cp "${modules[$i]}" "$work/served/module-$i.xm"
    render_check "${modules[$i]}" "module-$i.xm"
done
render_check "$work/served/cut-samples.xm" cut-samples.xm

for damaged in cut-header.xm not-a-module.xm; do
    expected=$("$xmrender" "$work/served/$damaged" "$work/damaged.wav" 2>&1 >/dev/null)
    expected=${expected#xmrender: $work/served/$damaged: }
    actual=$(probe "$origin/player.html?render=$damaged&seconds=1" "wait:$hash_expression")
    if [ "$actual" = "load-error: $expected" ]; then
        pass "player.html shows why $damaged does not load: $expected"
    else
        fail "player.html on $damaged: ${actual:-nothing}, xmrender: $expected"
    fi
done

# The live pages, as a visitor uses them. The band of stars must change between two looks, and
# the page's sound output must have taken a second of frames.
band_moves="(() => { const d = document.getElementById('screen').getContext('2d').getImageData(0, 274, 640, 170).data;
  let h = 0; for (let i = 0; i < d.length; i += 4) h = (h * 31 + d[i] + d[i + 1] + d[i + 2]) | 0;
  if (window.firstBand === undefined) window.firstBand = h; return h !== window.firstBand ? 'moving' : ''; })()"
if output=$(probe "$origin/intro.html" \
        "wait:document.getElementById('start').textContent.startsWith('Click') ? 'ready' : ''" "key:Enter" \
        "wait:document.getElementById('screen').hidden ? '' : 'shown'" "wait:$band_moves" \
        "wait:webPage.audio && webPage.audio.taken >= 44100 ? 'sounding' : ''" "key:Escape" \
        "wait:document.getElementById('start').textContent.includes('ended') ? 'ended' : ''" 2>&1); then
    pass "intro.html starts on a key, moves, sounds and ends on Escape"
else
    fail "intro.html live: $(echo "$output" | tr '\n' ' ')"
fi
# The sound output as heard: output_test.html plays the intro's song (module-0.xm) through
# player.js's output with a recorder after it from its first frame, started by a key as a
# visitor's gesture, then holds the refills back for longer than the ring lasts; check_output.py
# compares the recording with xmrender's frames and the late blocks with the count. Then the page
# opens an output whose worklet script is no script: the output must say why it is silent.
cp "$here/output_test.html" "$here/output_test.js" "$here/output_tap.js" "$work/served/"
"$xmrender" "$track" "$work/output-reference.wav" --seconds 8 2>/dev/null
if output=$(probe "$origin/output_test.html?module=module-0.xm" "wait:outputTest.state" "key:Enter" \
        "wait:outputTest.state === 'tapped' ? '' : outputTest.state" "wait:outputTest.result" \
        "wait:outputTest.state === 'recorded' ? (outputTest.failScript(), outputTest.state) : ''" \
        "wait:webPage.audio.failure || ''" 2>&1) &&
        [ "$(echo "$output" | sed -n '1p;2p;4p' | tr '\n' ' ')" = "tapped recorded opened " ] &&
        echo "$output" | sed -n 3p > "$work/output-recording.json" &&
        heard=$(python3 "$here/check_output.py" "$work/output-recording.json" "$work/output-reference.wav"); then
    pass "the sound output plays xmrender's frames: $heard"
    if [[ "$(echo "$output" | sed -n 5p)" == *"script did not load"* ]]; then
        pass "an output whose worklet script does not load says so: $(echo "$output" | sed -n 5p)"
    else
        fail "an output whose worklet script does not load: $(echo "$output" | sed -n 5p)"
    fi
else
    fail "the sound output as heard: ${heard:-$(echo "$output" | cut -c1-200 | tr '\n' ' ')}"
fi
# The module's title: 20 bytes after the 17 of the signature, without padding.
title=$(tail -c +18 "$track" | head -c 20 | tr -d '\0' | sed 's/ *$//')
if output=$(probe "$origin/player.html" "wait:document.readyState === 'complete' ? 'loaded' : ''" \
        "file:#file:$track" "wait:document.getElementById('title').textContent" "key:Enter" \
        "wait:/^0:0[1-9]/.test(document.getElementById('time').textContent) ? 'playing' : ''" 2>&1) &&
        [ "$(echo "$output" | sed -n 2p)" = "$title" ]; then
    pass "player.html plays a chosen module: its title shows and its time runs"
else
    fail "player.html live: $(echo "$output" | tr '\n' ' ')"
fi

links="document.readyState === 'complete' ? [...document.querySelectorAll('a')].map(a => a.getAttribute('href')).join(' ') + ' ' + document.querySelector('img').naturalWidth : ''"
focused="document.activeElement.getAttribute('href') || ''"
if output=$(probe "$origin/" "wait:$links" "key:Tab" "wait:$focused" "key:Tab" "wait:$focused" 2>&1) &&
        [ "$(echo "$output" | tr '\n' ' ')" = "intro.html player.html 640 intro.html player.html " ]; then
    pass "/ shows the intro's picture and links to intro.html and player.html, reached with Tab"
else
    fail "/: $(echo "$output" | tr '\n' ' ')"
fi

icon="document.readyState !== 'complete' ? '' : document.querySelector('link[rel~=icon]') ? document.querySelector('link[rel~=icon]').href : 'no icon'"
same_bytes='import sys, urllib.request; sys.exit(urllib.request.urlopen(sys.argv[1]).read() != open(sys.argv[2], "rb").read())'
for page in index.html intro.html player.html; do
    link=$(probe "$origin/$page" "wait:$icon" 2>&1)
    if python3 -c "$same_bytes" "$link" "$here/../../resources/icon_32.png" 2>/dev/null; then
        pass "$page links the intro's icon and it is served"
    else
        fail "$page's icon: $link"
    fi
done

# Browsers ask for /favicon.ico when a page links no icon, and a page may name a file the site
# lacks: the server's log shows either as a 404.
missing=$(grep '" 404 ' "$work/serve.log")
if [ -z "$missing" ]; then
    pass "no page asked for a file the site lacks"
else
    fail "pages asked for files the site lacks: $(echo "$missing" | tr '\n' ' ')"
fi

echo "web: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
