// The SDL2 output device: SDL's audio callback copies the Sound system's ring out, round and
// round, and counts the bytes it has played.
#include <reel/sdl_output.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

struct SdlOutput {
    SDL_AudioDeviceID id;
    const uint8_t* ring;
    uint32_t ring_bytes;
    uint32_t offset;  // next byte to play; the callback's own
    std::atomic<uint64_t> played;
};

// Runs on SDL's audio thread.
void fill_stream(void* user_data, Uint8* stream, int length) {
    auto* output = static_cast<SdlOutput*>(user_data);
    uint32_t left = static_cast<uint32_t>(length);
    while (left > 0) {
        const uint32_t piece = std::min(left, output->ring_bytes - output->offset);
        std::memcpy(stream, output->ring + output->offset, piece);
        stream += piece;
        left -= piece;
        output->offset = (output->offset + piece) % output->ring_bytes;
    }
    output->played.fetch_add(static_cast<uint64_t>(length));
}

void* open_output(void*, int32_t rate, const int16_t* ring, uint32_t ring_bytes) {
    if (rate <= 0 || !ring || ring_bytes == 0 || ring_bytes % 4 != 0) return nullptr;
    // Left to the program: SDL's own handlers would turn Ctrl-C into an event nobody reads.
    if (SDL_WasInit(0) == 0) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    auto* output = new (std::nothrow) SdlOutput{0, reinterpret_cast<const uint8_t*>(ring), ring_bytes, 0, {0}};
    if (!output) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = fill_stream;
    wanted.userdata = output;
    output->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (output->id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        delete output;
        return nullptr;
    }
    SDL_PauseAudioDevice(output->id, 0);
    return output;
}

uint64_t output_position(void* handle) { return static_cast<SdlOutput*>(handle)->played.load(); }

void close_output(void* handle) {
    auto* output = static_cast<SdlOutput*>(handle);
    SDL_CloseAudioDevice(output->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete output;
}

bool raise_thread_priority(void*) { return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0; }

const reel_output_device sdl_output_device{sizeof(reel_output_device), open_output, output_position, close_output, raise_thread_priority, nullptr};

}  // namespace

const reel_output_device* reel_sdl_output_device() { return &sdl_output_device; }
