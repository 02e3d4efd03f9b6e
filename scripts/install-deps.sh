#!/usr/bin/env bash
# Installs the Debian packages that are missing; does nothing when all are present.
#   scripts/install-deps.sh               what building and running the intro needs
#   scripts/install-deps.sh --tests       that, and what the tools, tests, benchmarks and fuzzing need
#   scripts/install-deps.sh --bench       that, and llvm-mca for the mixer's loop model (loop-model.sh)
#   scripts/install-deps.sh PACKAGE...    the packages named (the web build's, say)
set -euo pipefail

intro_packages=(
  build-essential cmake pkg-config
  libsdl2-dev
)
test_packages=(
  help2man groff-base libpng-dev libfreetype-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick openbox desktop-file-utils
  heroes-sound-tracks pekka-kana-2-data flobopuyo
  xmp openmpt123 libxmp-dev libopenmpt-dev
  python3 python3-mpmath
)
bench_packages=(llvm)

case "${1:-}" in
  "") packages=("${intro_packages[@]}") ;;
  --tests) packages=("${intro_packages[@]}" "${test_packages[@]}") ;;
  --bench) packages=("${intro_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  -*) echo "install-deps.sh: unknown option '$1' (none, --tests, --bench, or package names)" >&2; exit 2 ;;
  *) packages=("$@") ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Other installs (a shared machine, unattended upgrades) may hold the lock for a while.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
$sudo apt-get "${wait_for_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
