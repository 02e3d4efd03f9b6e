// libFuzzer target: one module loaded twice, from memory (song_load_from_memory) and through
// registered stream callbacks over the same bytes (song_load_from_stream), then song_free. Both
// must come to the same result and report.
// Under the address and undefined-behaviour sanitizers, any read or write outside what the loader
// allocated, any leak on a failed load and any overflowing arithmetic ends the run; so does a
// loaded Song that breaks a promise the engine's indexing relies on.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <reel/records.h>
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SongLoadReport from_memory;
    SongPtr song(song_load_from_memory(data, size, &from_memory));
    SongLoadReport through_callbacks;
    use_memory_stream({data, data + size});
    SongPtr again(song_load_from_stream("fuzz.xm", nullptr, &through_callbacks));
    if ((song == nullptr) != (again == nullptr) || from_memory.error != through_callbacks.error ||
        std::strcmp(from_memory.reason, through_callbacks.reason) != 0 ||
        std::strcmp(from_memory.warning, through_callbacks.warning) != 0) {
        std::fprintf(stderr, "memory and callbacks disagree: '%s' '%s' / '%s' '%s'\n", from_memory.reason,
                     from_memory.warning, through_callbacks.reason, through_callbacks.warning);
        std::abort();
    }
    if (!song) return 0;
    if (std::string problem = song_violation(*song); !problem.empty()) {
        std::fprintf(stderr, "loaded song breaks a promise: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
