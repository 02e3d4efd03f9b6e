#!/usr/bin/env bash
# The installed tree as an embedder meets it: `cmake --install` into a temporary prefix, then the
# C example built outside the source tree twice, through pkg-config and through find_package,
# each rendering a module once to its end into a WAV file whose header holds its length, and
# whose first 3 × 44,100 frames must equal xmrender's data for the same module. Also the C++
# example (threaded output) through find_package; the static engine linked into a C program by a
# C-only CMake project and through pkg-config --static, and the classic calls through pkg-config,
# each playing two seconds; a man page and --version for every installed tool, and reel(3).
# Usage: install_test.sh BUILD_DIR SOURCE_DIR WORKDIR
set -uo pipefail

build=$1
source=$2
work=$3
source "$(dirname "$0")/../support/checks.sh"

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
cp -r "$source/examples" "$work/examples"
module=$source/resources/track.xm
seconds=3

export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cc -std=c99 -pedantic -Wall -Wextra -Werror "$work/examples/render_wav.c" $(pkg-config --cflags --libs reel) \
    -Wl,-rpath,"$prefix/lib" -o "$work/render_wav_pkgconfig" || fail "the C example does not build through pkg-config"
header_version=$(sed -n 's/^#define REEL_VERSION_STRING "\(.*\)"$/\1/p' "$prefix/include/reel/version.h")
for package in reel reel-classic reel-sdl; do
    [ "$(pkg-config --modversion $package)" = "$header_version" ] ||
        fail "pkg-config's $package is not of the headers' version $header_version"
done

cmake -S "$work/examples" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
    cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "the examples do not build through find_package"; }

"$prefix/bin/xmrender" "$module" "$work/xmrender.wav" --seconds $seconds || fail "xmrender fails"
bytes=$((seconds * 44100 * 4))
for example in "$work/render_wav_pkgconfig" "$work/cmake/render_wav"; do
    "$example" "$module" "$work/example.wav" || { fail "$example fails"; continue; }
    size=$(stat -c %s "$work/example.wav")
    header_bytes=$(od -An -tu4 -j40 -N4 "$work/example.wav" | tr -d ' ')
    [ "$header_bytes" = $((size - 44)) ] || fail "$example wrote $size bytes under a header of $header_bytes"
    [ "$size" -gt $((44 + bytes)) ] || fail "$example wrote $size bytes, less than the song"
    cmp -s -n $bytes -i 44:44 "$work/example.wav" "$work/xmrender.wav" || fail "$example's samples differ from xmrender's"
done
[ -x "$work/cmake/play_module" ] || fail "the C++ example was not built"

# The static engine in C programs: a C linker needs what the package names besides the library.
embed=$source/tests/install
cmake -S "$embed/static_c" -B "$work/static_c" -DCMAKE_PREFIX_PATH="$prefix" >"$work/static_c.log" 2>&1 &&
    cmake --build "$work/static_c" >>"$work/static_c.log" 2>&1 ||
    { cat "$work/static_c.log"; fail "a C-only CMake project does not link reel::reel_static"; }
# The archive by name: beside the shared library, -lreel would take that one.
static_flags=$(pkg-config --static --cflags --libs reel | sed 's/-lreel\b/-l:libreel.a/')
cc -std=c99 -pedantic -Wall -Wextra -Werror "$embed/static_embed.c" $static_flags -o "$work/static_embed_pkgconfig" ||
    fail "a C program does not link reel statically through pkg-config --static"
cc -std=c99 -pedantic -Wall -Wextra -Werror "$embed/classic_embed.c" $(pkg-config --cflags --libs reel-classic) \
    -Wl,-rpath,"$prefix/lib" -o "$work/classic_embed" || fail "the classic calls do not build through pkg-config"
for program in "$work/static_c/static_embed" "$work/static_embed_pkgconfig" "$work/classic_embed"; do
    [ -x "$program" ] && { "$program" "$module" >/dev/null || fail "$program does not play"; }
done

# Every installed tool: its version, and a man page that names each of its options and has examples.
for tool in xmrender xmlive xminfo intro-capture; do
    page=$prefix/share/man/man1/$tool.1
    [ -f "$page" ] || { fail "no man page for $tool"; continue; }
    "$prefix/bin/$tool" --version | grep -q "^$tool [0-9]" || fail "$tool --version"
    grep -q '^\.SH EXAMPLES' "$page" || fail "$tool's man page has no examples"
    for option in $("$prefix/bin/$tool" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
        grep -qF -- "${option//-/\\-}" "$page" || fail "$tool's man page does not name $option"
    done
done
[ -f "$prefix/share/man/man3/reel.3" ] || fail "reel(3) is not installed"
for header in reel.h classic.h sdl_output.h version.h; do
    [ -f "$prefix/include/reel/$header" ] || fail "include/reel/$header is not installed"
done

[ $failures = 0 ] && echo "the installed tree builds and renders as xmrender does"
exit $((failures > 0))
