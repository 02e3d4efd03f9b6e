// The SDL2 output: a device whose audio callback copies a player's ring out, round and
// round, and counts the bytes it has played; and a stream whose callback pulls a player directly.
#include <reel/sdl_output.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

struct reel_sdl_stream {
    SDL_AudioDeviceID id;
};

namespace {

constexpr int32_t BYTES_PER_FRAME = 4;  // 16-bit stereo

// SDL's default output is one per process: the device or a stream has it, never both.
std::atomic<bool> output_taken{false};

// Takes the default output and opens it for 16-bit stereo at `rate`, with `callback` asking for
// `samples` frames at a time, exactly as asked so that the callback's frames are the player's.
// Paused; 0 when it is taken or cannot open.
SDL_AudioDeviceID open_audio(int32_t rate, uint16_t samples, SDL_AudioCallback callback, void* user_data) {
    if (output_taken.exchange(true)) return 0;
    // Left to the program: SDL's own handlers would turn Ctrl-C into an event nobody reads.
    if (SDL_WasInit(0) == 0) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec wanted{};
        wanted.freq = rate;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 2;
        wanted.samples = samples;
        wanted.callback = callback;
        wanted.userdata = user_data;
        const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
        if (id != 0) return id;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    output_taken = false;
    return 0;
}

// Waits for a running callback to return, then gives the output back.
void close_audio(SDL_AudioDeviceID id) {
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    output_taken = false;
}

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
    if (rate <= 0 || !ring || ring_bytes == 0 || ring_bytes % BYTES_PER_FRAME != 0) return nullptr;
    auto* output = new (std::nothrow) SdlOutput{0, reinterpret_cast<const uint8_t*>(ring), ring_bytes, 0, {0}};
    if (!output) return nullptr;
    output->id = open_audio(rate, 1024, fill_stream, output);
    if (output->id == 0) {
        delete output;
        return nullptr;
    }
    SDL_PauseAudioDevice(output->id, 0);
    return output;
}

uint64_t output_position(void* handle) { return static_cast<SdlOutput*>(handle)->played.load(); }

void close_output(void* handle) {
    auto* output = static_cast<SdlOutput*>(handle);
    close_audio(output->id);
    delete output;
}

bool raise_thread_priority(void*) { return SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL) == 0; }

const reel_output_device sdl_output_device{.size = sizeof(reel_output_device),
                                           .open = open_output,
                                           .position = output_position,
                                           .close = close_output,
                                           .raise_thread_priority = raise_thread_priority,
                                           .context = nullptr};

// Runs on SDL's audio thread. Once every Song has ended (or the player lost its output) the
// render gives fewer frames or an error: the rest is silence.
void render_stream(void* user_data, Uint8* stream, int length) {
    const int32_t rendered =
        std::max(reel_player_render(static_cast<reel_player*>(user_data), stream, length / BYTES_PER_FRAME), 0);
    std::memset(stream + rendered * BYTES_PER_FRAME, 0, size_t(length - rendered * BYTES_PER_FRAME));
}

bool buffer_size_taken(int32_t frames) { return frames >= 256 && frames <= 8192 && (frames & (frames - 1)) == 0; }

reel_sdl_stream* fail(reel_error* error, reel_error reason) {
    if (error) *error = reason;
    return nullptr;
}

}  // namespace

const reel_output_device* reel_sdl_output_device() { return &sdl_output_device; }

reel_sdl_stream* reel_sdl_stream_open(reel_player* player, int32_t buffer_frames, reel_error* error) {
    if (!player) return fail(error, REEL_ERROR_NULL);
    // A count of 0 renders nothing but says whether the player can be pulled.
    int16_t unused[2];
    const int32_t pulled = reel_player_render(player, unused, 0);
    if (pulled < 0) return fail(error, static_cast<reel_error>(-pulled));
    // SDL's buffer holds 16-bit stereo frames.
    if (reel_player_format(player) != REEL_FORMAT_S16_STEREO) return fail(error, REEL_ERROR_RANGE);
    if (buffer_frames == 0) buffer_frames = 1024;
    if (!buffer_size_taken(buffer_frames)) return fail(error, REEL_ERROR_RANGE);
    auto* stream = new (std::nothrow) reel_sdl_stream{0};
    if (!stream) return fail(error, REEL_ERROR_OUT_OF_MEMORY);
    stream->id = open_audio(reel_player_rate(player), static_cast<uint16_t>(buffer_frames), render_stream, player);
    if (stream->id == 0) {
        delete stream;
        return fail(error, REEL_ERROR_DEVICE);
    }
    SDL_PauseAudioDevice(stream->id, 0);
    if (error) *error = REEL_OK;
    return stream;
}

void reel_sdl_stream_close(reel_sdl_stream* stream) {
    if (!stream) return;
    close_audio(stream->id);
    delete stream;
}
