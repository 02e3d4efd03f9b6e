#!/usr/bin/env bash
# xmrender and intro-capture built for other machines and run there under emulation, their output
# against the golden table: the same bytes on every target.
#   scripts/cross.sh build TARGET     installs what TARGET needs and builds both into build-TARGET/
#   scripts/cross.sh test [TARGET]... builds each target (all by default) and runs
#                                     tests/golden/golden_test.sh on it; fails on any difference
# TARGET: i386 (SSE2 arithmetic, under qemu-i386), aarch64 (under qemu-aarch64) or windows
# (x86-64 MinGW-w64, under wine64). All are linked -static and built without SDL2, libpng and
# FreeType (INTRO_SDL2=OFF), intro-capture writing PPM pictures. The Windows build is
# scripts/windows.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(i386 aarch64 windows)
# The modules of the golden table come from the game packages.
module_packages=(heroes-sound-tracks pekka-kana-2-data flobopuyo)

target_packages() {
    case "$1" in
        i386) echo g++-i686-linux-gnu qemu-user ;;
        aarch64) echo g++-aarch64-linux-gnu qemu-user ;;
    esac
}

check_target() {
    case "$1" in
        i386 | aarch64 | windows) ;;
        *) echo "cross.sh: unknown target '$1' (i386, aarch64 or windows)" >&2; exit 2 ;;
    esac
}

build() {
    local target=$1
    # Windows: as scripts/windows.sh builds it, the intro with the tools, so that its tests under
    # wine build nothing again.
    if [ "$target" = windows ]; then
        scripts/install-deps.sh wine64 && scripts/windows.sh build
        return
    fi
    # shellcheck disable=SC2046
    scripts/install-deps.sh cmake make $(target_packages "$target") &&
        cmake --no-warn-unused-cli -S . -B "build-$target" -DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$target.cmake" \
              -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_SDL2=OFF >/dev/null &&
        cmake --build "build-$target" -j "$(nproc)" --target xmrender intro-capture
}

# Windows programs run in a wine prefix of the build's own; one wineserver serves every run and is
# stopped at the end.
source tests/support/wine.sh
stop_wineserver() { [ -z "${WINEPREFIX:-}" ] || "$WINESERVER" -k 2>/dev/null || true; }

test_target() {
    local target=$1
    local build_dir=build-$target
    local suffix="" runner
    case "$target" in
        i386) runner=qemu-i386 ;;
        aarch64) runner=qemu-aarch64 ;;
        windows)
            runner=$wine
            suffix=.exe
            start_wine "$PWD/$build_dir/wine" || return 1
            ;;
    esac
    bash tests/golden/golden_test.sh --run "$runner" --ppm --name "$target" \
        "$build_dir/tools/xmrender/xmrender$suffix" "$build_dir/tools/intro_capture/intro-capture$suffix" \
        resources/track.xm tests/golden/golden_table.tsv "$build_dir/golden" || return 1
    [ "$target" = windows ] || return 0
    # The output rules of Windows' own file system, against the native build's.
    bash tests/tools/windows_output_test.sh "$build_dir/tools/xmrender/xmrender.exe" "$(native_xmrender)" \
        "$build_dir/output-test" resources/track.xm
}

# The native xmrender, the reference of the Windows output test: the one scripts/test.sh built, or
# built here.
native_xmrender() {
    if [ ! -x build/tools/xmrender/xmrender ]; then
        { cmake -S . -B build >/dev/null && cmake --build build -j "$(nproc)" --target xmrender >/dev/null; } >&2
    fi
    echo build/tools/xmrender/xmrender
}

case "${1:-}" in
    build)
        [ $# -eq 2 ] || { echo "Usage: cross.sh build TARGET (i386, aarch64 or windows)" >&2; exit 2; }
        check_target "$2"
        build "$2"
        ;;
    test)
        shift
        [ $# -eq 0 ] || targets=("$@")
        for target in "${targets[@]}"; do check_target "$target"; done
        scripts/install-deps.sh "${module_packages[@]}"
        trap stop_wineserver EXIT
        failed=()
        for target in "${targets[@]}"; do
            start=$SECONDS
            if build "$target" && test_target "$target"; then
                echo "cross.sh: $target: the same output as the golden table, in $((SECONDS - start)) s"
            else
                echo "cross.sh: $target: FAILED after $((SECONDS - start)) s"
                failed+=("$target")
            fi
        done
        if [ ${#failed[@]} -ne 0 ]; then
            echo "cross.sh: output differs or could not be made on: ${failed[*]}" >&2
            exit 1
        fi
        ;;
    *)
        echo "Usage: cross.sh build TARGET | cross.sh test [TARGET]..." >&2
        exit 2
        ;;
esac
