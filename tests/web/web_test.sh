#!/usr/bin/env bash
# The pages in headless Chromium, loaded from the local server, against the native tools:
#  - intro.html?capture=N at frames 1, 100 and 3000 equals intro-capture's frame N pixel for pixel;
#  - player.html?render=MODULE&seconds=20 gives the SHA-256 of xmrender's first 20 s for the
#    intro's song, every installed game module and a module cut short (which loads with what it
#    has); a cut header and a file that is no module show the reason xmrender gives;
#  - intro.html waits through Escape and Shift, F toggles full screen, it scales its picture by
#    whole factors, starts on a key, draws, plays through its output and ends on Escape; without
#    sound output it says so;
#  - the page's sound output, recorded after it, plays xmrender's frames and replays and counts
#    the blocks whose refill came late; a worklet script that does not load is reported;
#  - player.html plays a chosen module: its title shows and its time runs;
#  - player.html by keyboard alone: the Tab order and the controls' accessible names, Space,
#    arrows, End, Home and Page Down; a Latin-1 title; the end of a song played once, a loop and a
#    queue of dropped files; ?url= from its own host and not from another; no sound output;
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
# Before the start Escape and a lone Shift start nothing, and F enters and leaves full screen.
# Once started, the picture's size in device pixels at three windows, once they have been laid
# out (whole factors 2 and 2 at 1 and 1.5 device pixels per CSS pixel, and a window smaller than
# the picture, which gets it fitted).
waiting="document.getElementById('screen').hidden && !document.getElementById('start').hidden ? 'waiting' : 'started'"
picture_size="new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => {
  const r = document.getElementById('screen').getBoundingClientRect();
  done(Math.round(r.width * devicePixelRatio) + 'x' + Math.round(r.height * devicePixelRatio)); })))"
if output=$(probe "$origin/intro.html" \
        "wait:document.getElementById('start').textContent.startsWith('Click') ? 'ready' : ''" \
        "key:Escape" "key:Shift" "wait:$waiting" "key:f" "wait:document.fullscreenElement ? 'full' : ''" \
        "key:f" "wait:document.fullscreenElement ? '' : 'windowed'" \
        "key:Enter" "wait:document.getElementById('screen').hidden ? '' : 'shown'" \
        "viewport:1920x1080x1" "wait:$picture_size" "viewport:1366x768x1.5" "wait:$picture_size" \
        "viewport:600x400x1" "wait:$picture_size" "wait:$band_moves" \
        "wait:webPage.audio && webPage.audio.taken >= 44100 ? 'sounding' : ''" "key:Escape" \
        "wait:document.getElementById('start').textContent.includes('ended') ? 'ended' : ''" 2>&1) &&
        [ "$(echo "$output" | tr '\n' ' ')" = "ready waiting full windowed shown 1280x960 1280x960 533x400 moving sounding ended " ]; then
    pass "intro.html waits through Escape and Shift, F toggles full screen, scales by whole factors, starts on Enter, moves, sounds and ends on Escape"
else
    fail "intro.html live: $(echo "$output" | tr '\n' ' ')"
fi
no_audio="delete window.AudioContext; delete window.webkitAudioContext; delete window.AudioWorkletNode;"
said="document.getElementById('start').textContent"
if output=$(probe "$origin/intro.html" --before "$no_audio" "wait:$said.startsWith('Click') ? 'ready' : ''" \
        "key:Space" "wait:$said.includes('could not') ? $said : ''" 2>&1) &&
        [ "$(echo "$output" | sed -n 2p)" = "The intro could not start: cannot start the sound: this browser gives the page no sound output." ]; then
    pass "intro.html without sound output says so, not that it ended"
else
    fail "intro.html without sound output: $(echo "$output" | tr '\n' ' ')"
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

# The player page by keyboard alone. The Tab order and each control's accessible name, from
# Chromium's accessibility tree; a module opened from the file control reached by Tab; Space
# pauses (the time stands) and resumes (it runs on); the right arrow seeks 5 s on; End goes to
# the song's end, whose time is its length as xmrender plays it, and the page says it ended;
# Home goes back to 0:00; Page Down turns the volume down.
after() {  # MILLISECONDS EXPRESSION: a wait step giving the expression's value that much later
    echo "wait:new Promise(done => setTimeout(() => done(String($2)), $1))"
}
clock() {  # WAV: its length as m:ss
    python3 -c 'import os, sys; s = (os.path.getsize(sys.argv[1]) - 44) // 4 // 44100; print(f"{s // 60}:{s % 60:02d}")' "$1"
}
seconds_of() { echo $((10#${1%%:*} * 60 + 10#${1##*:})); }
shown_time="document.getElementById('time').textContent"
ended="document.getElementById('ended').textContent"
focus_order="button: Choose modules|slider: Position|button: Pause|slider: Volume|combobox: At the end"
"$xmrender" "$track" "$work/whole.wav" 2>/dev/null
length=$(clock "$work/whole.wav")
if output=$(probe "$origin/player.html" "wait:document.readyState === 'complete' ? 'loaded' : ''" \
        key:Tab focused "file:#file:$work/served/module-0.xm" "wait:/^0:0[1-9]/.test($shown_time) ? 'playing' : ''" \
        key:Tab focused key:Tab focused key:Tab focused key:Tab focused key:Shift+Tab key:Shift+Tab key:Shift+Tab \
        key:Space "wait:document.getElementById('play').textContent === 'Play' ? $shown_time : ''" \
        "$(after 1000 "$shown_time")" key:Space "$(after 1500 "$shown_time")" \
        key:ArrowRight "$(after 800 "$shown_time")" \
        key:End "wait:$ended" "wait:$shown_time + ' of ' + document.getElementById('length').textContent" \
        "wait:document.getElementById('progress').getAttribute('aria-valuetext')" \
        key:Home "$(after 800 "$shown_time")" key:Tab key:Tab key:PageDown "wait:document.getElementById('volume').value" 2>&1); then
    mapfile -t seen <<<"$output"
    order=$(IFS='|'; echo "${seen[1]}|${seen[3]}|${seen[4]}|${seen[5]}|${seen[6]}")
    paused=${seen[7]} still=${seen[8]} resumed=${seen[9]} sought=${seen[10]}
    jump=$(($(seconds_of "$sought") - $(seconds_of "$resumed")))
    if [ "$order" != "$focus_order" ]; then
        fail "player.html's Tab order and names: $order, expected $focus_order"
    elif [ "$paused" != "$still" ] || [ "$(seconds_of "$resumed")" -le "$(seconds_of "$still")" ]; then
        fail "player.html by keyboard: Space paused at $paused, then $still, resumed to $resumed"
    elif [ "$jump" -lt 5 ] || [ "$jump" -gt 7 ]; then
        fail "player.html by keyboard: the right arrow went from $resumed to $sought"
    elif [ "${seen[11]}" != "The song has ended." ] || [ "${seen[12]}" != "$length of $length" ] ||
            [ "${seen[13]}" != "$length of $length" ]; then
        fail "player.html by keyboard: End showed ${seen[11]} ${seen[12]} (${seen[13]}); xmrender's length: $length"
    elif [ "${seen[14]}" != 0:00 ] || [ "${seen[15]}" != 90 ]; then
        fail "player.html by keyboard: Home went to ${seen[14]}, Page Down left the volume at ${seen[15]}"
    else
        pass "player.html by keyboard: Tab reaches every control, named; Space pauses and resumes, arrows, End and Home seek by the song's time; Page Down turns the volume down"
    fi
else
    fail "player.html by keyboard: $(echo "$output" | tr '\n' ' ')"
fi

# A module of two seconds whose title has é (0xE9) and control bytes (0x01, 0x9F, 0x7F), which
# show as spaces. Played once it ends and the page says so; chosen by keyboard, "loop" goes round
# (its time back to 0:00 with no end); "play once" again ends it; two files dropped on the page
# form a queue in which, with "go on to the next file", the second plays after the first ends.
python3 "$here/short_module.py" "$track" "$work/served/short.xm" 436166e9014261729f7f21
cp "$work/served/short.xm" "$work/served/short-b.xm"
"$xmrender" "$work/served/short.xm" "$work/short.wav" 2>/dev/null
short_length=$(clock "$work/short.wav")
looped="(() => { const t = $shown_time; if (t !== '0:00') window.sawLater = true;
  return window.sawLater && t === '0:00' && !$ended ? 'looped' : ''; })()"
sounding="[...document.querySelectorAll('#meters meter')].some(meter => meter.value > 0) ? 'sounding' : ''"
queue="[...document.querySelectorAll('#queue li')].map(item => item.textContent + (item.hasAttribute('aria-current') ? '*' : '')).join(' ')"
if output=$(probe "$origin/player.html" "wait:document.readyState === 'complete' ? 'loaded' : ''" \
        key:Tab "file:#file:$work/served/short.xm" "wait:document.getElementById('title').textContent" \
        "wait:$ended" "wait:$shown_time" key:Tab key:Tab key:Tab key:Tab key:ArrowDown key:ArrowDown \
        "wait:document.getElementById('end').value" key:Shift+Tab key:Shift+Tab key:Shift+Tab key:Space \
        "wait:$sounding" "wait:$looped" key:Tab key:Tab key:Tab key:ArrowUp "wait:$ended" key:ArrowUp \
        "drop:$work/served/short.xm:$work/served/short-b.xm" "wait:$queue" \
        "wait:document.querySelector('#queue li:nth-child(2)[aria-current]') ? 'second' : ''" "wait:$ended" \
        --timeout 30 2>&1); then
    mapfile -t seen <<<"$output"
    if [ "${seen[1]}" != "Café Bar  !" ]; then
        fail "player.html shows the title bytes 43 61 66 e9 01 42 61 72 9f 7f 21 as '${seen[1]}', not 'Café Bar  !'"
    elif [ "${seen[2]}" != "The song has ended." ] || [ "${seen[3]}" != "$short_length" ]; then
        fail "player.html on a short module played once: '${seen[2]}' at ${seen[3]}; xmrender's length $short_length"
    elif [ "${seen[4]}" != loop ] || [ "${seen[6]}" != looped ] || [ "${seen[7]}" != "The song has ended." ]; then
        fail "player.html looping: $(echo "$output" | tr '\n' ' ')"
    elif [ "${seen[8]}" != "short.xm* short-b.xm" ] || [ "${seen[10]}" != "The song has ended." ]; then
        fail "player.html's queue: $(echo "$output" | tr '\n' ' ')"
    else
        pass "player.html: a Latin-1 title shows as the tools show it; a song played once ends and the page says so, a looping one goes round, two dropped files play one after the other"
    fi
else
    fail "player.html's ends and queue: $(echo "$output" | tr '\n' ' ')"
fi

# ?url= opens a module of the page's own host (it sounds once a key is pressed) and refuses one
# of another origin, saying why; a browser without a sound output is named as such, and the
# module, which loaded, is not said to be unloadable.
problem="document.getElementById('load-problem').hidden ? '' : document.getElementById('load-problem').textContent"
no_output="document.getElementById('output-problem').hidden ? '' : document.getElementById('output-problem').textContent.includes('this browser gives the page no sound output') + ' ' + document.getElementById('load-problem').hidden"
if output=$(probe "$origin/player.html?url=short.xm" "wait:document.getElementById('title').textContent" key:Tab \
        "wait:$shown_time === '0:01' ? 'playing' : ''" 2>&1) && [ "$output" = "Café Bar  !
playing" ]; then
    pass "player.html?url= plays a module from the page's own host"
else
    fail "player.html?url=short.xm: $(echo "$output" | tr '\n' ' ')"
fi
other="http://localhost:$port/short.xm"
if output=$(probe "$origin/player.html?url=$other" "wait:$problem" 2>&1) &&
        [ "$output" = "Could not load $other: only modules from this page's own host are loaded" ]; then
    pass "player.html?url= refuses a module of another origin and says why"
else
    fail "player.html?url=$other: $(echo "$output" | tr '\n' ' ')"
fi
if output=$(probe "$origin/player.html?url=short.xm" \
        --before "delete window.AudioContext; delete window.webkitAudioContext; delete window.AudioWorkletNode;" \
        "wait:$no_output" "wait:document.getElementById('title').textContent" 2>&1) && [ "$output" = "true true
Café Bar  !" ]; then
    pass "player.html without a sound output says 'this browser gives the page no sound output' and still shows the module"
else
    fail "player.html without a sound output: $(echo "$output" | tr '\n' ' ')"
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
