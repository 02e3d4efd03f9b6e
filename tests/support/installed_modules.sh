# The modules of the game packages that scripts/install-deps.sh --tests installs, one path a
# line, as tests/support/installed_modules.cpp lists them for the C++ tests; sourced, not run.
installed_modules() {
    for folder in /usr/share/games/heroes/mod /usr/share/games/pekka-kana-2/data/music /usr/share/games/flobopuyo/sfx; do
        for module in "$folder"/*.xm "$folder"/*.XM; do
            [ -f "$module" ] && echo "$module"
        done
    done
}
