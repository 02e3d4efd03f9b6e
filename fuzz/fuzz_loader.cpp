// libFuzzer target: one module through song_load over the memory stream, then song_free.
// Under the address and undefined-behaviour sanitizers, any read or write outside what the loader
// allocated, any leak on a failed load and any overflowing arithmetic ends the run; so does a
// loaded Song that breaks a promise the engine's indexing relies on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "song/song.h"
#include "tests/damaged/damaged_support.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongPtr song = load_song_from_memory({data, data + size});
    if (!song) return 0;
    if (std::string problem = song_violation(*song); !problem.empty()) {
        std::fprintf(stderr, "loaded song breaks a promise: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
