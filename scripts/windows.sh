#!/usr/bin/env bash
# The intro for Windows (Win32, DirectDraw 7, GDI, wave-out) and the tools, cross-built with
# MinGW-w64 and tested under wine.
#   scripts/windows.sh build     installs the compilers and builds, statically, into build-windows/:
#                                intro.exe (x86-64), intro-i686.exe (32-bit, built in
#                                build-windows/i686/), xmrender.exe and intro-capture.exe
#   scripts/windows.sh package   builds, then writes build-windows/intro-windows.zip: the four
#                                programs, stripped, and README.txt
#   scripts/windows.sh test      builds, then runs tests/windows/intro_test.sh under wine (wine
#                                runs the x86-64 programs alone; the i686 one is only inspected)
# scripts/cross.sh builds its Windows target through `build`, so CI builds it once.
set -euo pipefail
cd "$(dirname "$0")/.."

out=build-windows
build_packages=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix)
test_packages=(wine64 xvfb xauth imagemagick xdotool pulseaudio pulseaudio-utils python3)
programs=(intro.exe intro-i686.exe xmrender.exe intro-capture.exe)

configure() {
    cmake --no-warn-unused-cli -S . -B "$1" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$2" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SDL2=OFF >/dev/null
}

build() {
    scripts/install-deps.sh "${build_packages[@]}"
    configure "$out" windows.cmake
    cmake --build "$out" -j "$(nproc)" --target intro xmrender intro-capture
    configure "$out/i686" windows-i686.cmake
    cmake --build "$out/i686" -j "$(nproc)" --target intro
    cp "$out/app/intro.exe" "$out/intro.exe"
    cp "$out/i686/app/intro.exe" "$out/intro-i686.exe"
    cp "$out/tools/xmrender/xmrender.exe" "$out/tools/intro_capture/intro-capture.exe" "$out/"
}

package() {
    local folder=$out/package/intro-windows
    rm -rf "$out/package"
    mkdir -p "$folder"
    for program in "${programs[@]}"; do
        local strip=x86_64-w64-mingw32-strip
        [[ "$program" != *-i686.exe ]] || strip=i686-w64-mingw32-strip
        "$strip" -o "$folder/$program" "$out/$program"
    done
    # Windows' own editor wants CR LF line ends.
    sed 's/$/\r/' docs/windows-readme.txt >"$folder/README.txt"
    rm -f "$out/intro-windows.zip"
    (cd "$out/package" && cmake -E tar cf ../intro-windows.zip --format=zip intro-windows)
    echo "windows.sh: $out/intro-windows.zip"
}

case "${1:-}" in
    build) build ;;
    package) build && package ;;
    test)
        start=$SECONDS
        build
        scripts/install-deps.sh "${test_packages[@]}"
        x86_64-w64-mingw32-gcc -O2 -static -o "$out/display-mode.exe" tests/windows/display_mode.c
        if bash tests/windows/intro_test.sh "$out" "$out/intro-test"; then
            echo "windows.sh: the intro passed its tests under wine, in $((SECONDS - start)) s"
        else
            echo "windows.sh: the intro FAILED its tests under wine, after $((SECONDS - start)) s" >&2
            exit 1
        fi
        ;;
    *)
        echo "Usage: windows.sh build | package | test" >&2
        exit 2
        ;;
esac
