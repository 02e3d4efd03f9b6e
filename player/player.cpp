#include "sound/sound_system.h"

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "song/song_state.h"
#include "sound/mixer.h"
#include "sound/stream.h"
#include "sound/voice.h"

int32_t mixing_rate = 0;
int32_t block_frames = 0;
int32_t ring_frames = 0;
int32_t ramp_length = 0;
ListHead voice_list{&voice_list, &voice_list};
std::atomic<bool> mixing_busy{false};
// In one place for the life of the process, so that a started Song's channels stay bound to their
// Voices when the Sound system closes and opens again.
Voice voice_pool[VOICE_COUNT]{};

namespace {

enum class Mode { closed, pull, threaded };

constexpr int32_t BLOCK_MS = 20;
constexpr int32_t RING_MS = 200;
constexpr int32_t BYTES_PER_FRAME = 4;
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(2);

std::recursive_mutex mixing_hold;
float* mix_buffer = nullptr;     // ring_frames stereo frames, 16-byte aligned
int16_t* output_ring = nullptr;  // ring_frames stereo frames, played in a loop
// Kept across restarts. Only the mixing thread changes it, under `progress_mutex`, and signals
// `block_filled` each time, for snd_wait_for_mixing.
int32_t next_block = 0;
std::mutex progress_mutex;
std::condition_variable block_filled;
std::atomic<bool> stop_requested{false};
// Stopped and joined should the process exit while the thread runs (a library may call exit, as
// Xlib does when the X server goes away): destroying a running std::thread would abort the exit.
struct MixingThread {
    std::thread thread;
    void stop() {
        stop_requested = true;
        if (thread.joinable()) thread.join();
    }
    ~MixingThread() { stop(); }
};
MixingThread mixing_thread;
// Changed only under the mixing hold.
Mode mode = Mode::closed;
// Blocks the device began to play before the thread had refilled them since it last played them.
std::atomic<uint64_t> late_blocks{0};
SndOutputDevice output_device{};
void* device = nullptr;  // the open device's handle
// Frames of the last block that snd_render has handed out; a whole block when it needs another.
int32_t pulled_frames = 0;

float* mix_block(int32_t block) { return mix_buffer + 2 * block * block_frames; }

// The device's own way first; else real-time up to the limit the system grants this user
// without special rights (RLIMIT_RTPRIO, 0 on a plain system, where the thread keeps the default
// priority).
void raise_priority() {
    if (output_device.raise_thread_priority && output_device.raise_thread_priority(output_device.context)) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == 0) {
        return;
    }
    sched_param param{};
    param.sched_priority = int(std::min<rlim_t>(limit.rlim_cur, rlim_t(sched_get_priority_max(SCHED_FIFO))));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

bool block_due_now() {
    return snd_block_due(next_block, snd_playing_block(output_device.position(device)), ring_frames / block_frames);
}

// Counts the blocks of the ring the device has begun, by `bytes_played`, since the last look that
// were not refilled since it last played them (the silent ring counts as filled for the first
// round): it plays them again as they were. `fresh` has a bit per block.
void count_late_blocks(uint64_t bytes_played, uint64_t& blocks_begun, uint32_t& fresh, int32_t block_count) {
    const uint64_t playing = bytes_played / (uint64_t(block_frames) * BYTES_PER_FRAME);
    for (; blocks_begun <= playing; ++blocks_begun) {
        const uint32_t bit = uint32_t(1) << (blocks_begun % uint64_t(block_count));
        if (!(fresh & bit)) ++late_blocks;
        fresh &= ~bit;
    }
}

void run_mixing_thread() {
    raise_priority();
    const int32_t block_count = ring_frames / block_frames;
    static_assert(2 * (RING_MS / BLOCK_MS) <= 32, "a bit per block of the ring");
    uint64_t blocks_begun = 0;
    uint32_t fresh = ~uint32_t(0);
    while (!stop_requested) {
        bool filled = false;
        {
            // The position is read under the hold: after waiting for song control the device
            // may have come round to the block that was due before the wait.
            const auto hold = snd_hold_mixing();
            const uint64_t bytes_played = output_device.position(device);
            count_late_blocks(bytes_played, blocks_begun, fresh, block_count);
            if (snd_block_due(next_block, snd_playing_block(bytes_played), block_count)) {
                snd_fill_block(next_block);
                fresh |= uint32_t(1) << next_block;
                const std::lock_guard lock(progress_mutex);
                next_block = (next_block + 1) % block_count;
                filled = true;
            }
        }
        if (filled) block_filled.notify_all();
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

bool rate_supported(int32_t rate) { return rate >= SND_MIN_RATE && rate <= SND_MAX_RATE; }

void free_buffers() {
    std::free(mix_buffer);
    mix_buffer = nullptr;
    delete[] output_ring;
    output_ring = nullptr;
}

// Everything snd_init and snd_open_pull share once the rate is known: sizes, buffers, the pool
// in index order, and the started Songs' tick lengths at the new rate. Under the mixing hold.
bool open_buffers(int32_t rate) {
    mixing_rate = rate;
    block_frames = snd_block_frames(rate);
    ring_frames = 2 * (RING_MS / BLOCK_MS) * block_frames;
    ramp_length = mixing_rate * 128 / 44100;

    const size_t mix_bytes = size_t(ring_frames) * 2 * sizeof(float);
    mix_buffer = static_cast<float*>(std::aligned_alloc(16, mix_bytes));
    output_ring = new (std::nothrow) int16_t[size_t(ring_frames) * 2]{};
    if (!mix_buffer || !output_ring) {
        free_buffers();
        return false;
    }
    std::memset(mix_buffer, 0, mix_bytes);

    voice_list.next = voice_list.prev = &voice_list;
    for (int32_t i = 0; i < VOICE_COUNT; ++i) {
        voice_pool[i] = Voice{};
        voice_pool[i].index = i;
        list_insert_before(&voice_pool[i], &voice_list);
    }
    for (ListHead* node = playing_songs.next; node != &playing_songs; node = node->next) {
        Song* song = static_cast<Song*>(node);
        song_set_bpm(song, song->bpm);
    }
    pulled_frames = block_frames;
    return true;
}

}  // namespace

std::unique_lock<std::recursive_mutex> snd_hold_mixing() { return std::unique_lock<std::recursive_mutex>(mixing_hold); }

bool snd_is_open() { return mode != Mode::closed; }

void snd_set_output_device(const SndOutputDevice* new_device) {
    const auto hold = snd_hold_mixing();
    // The mixing thread asks the device where it plays.
    if (mode == Mode::threaded) return;
    output_device = new_device ? *new_device : SndOutputDevice{};
}

bool snd_init(int32_t rate, int32_t) {
    const bool device_complete = output_device.open && output_device.position && output_device.close;
    if (!snd_stream_callbacks_registered() || !rate_supported(rate) || !device_complete || mode == Mode::pull) {
        return false;
    }
    snd_close();
    {
        const auto hold = snd_hold_mixing();
        if (!open_buffers(rate)) return false;
        // The ring is allocated before the device opens because the device plays it from the
        // start; it is silent until the thread mixes into it.
        device = output_device.open(output_device.context, rate, output_ring, uint32_t(ring_frames) * BYTES_PER_FRAME);
        mode = Mode::threaded;
    }
    if (device == nullptr) {
        snd_close();
        return false;
    }
    stop_requested = false;
    late_blocks = 0;
    try {
        mixing_thread.thread = std::thread(run_mixing_thread);
    } catch (const std::system_error&) {
        snd_close();
        return false;
    }
    return true;
}

bool snd_open_pull(int32_t rate) {
    if (!rate_supported(rate) || mode == Mode::threaded) return false;
    snd_close();
    const auto hold = snd_hold_mixing();
    if (!open_buffers(rate)) return false;
    mode = Mode::pull;
    return true;
}

void snd_close() {
    mixing_thread.stop();
    const auto hold = snd_hold_mixing();
    voice_list.next = voice_list.prev = &voice_list;
    if (device != nullptr) {
        output_device.close(device);
        device = nullptr;
    }
    free_buffers();
    mode = Mode::closed;
}

int32_t snd_mixing_rate() {
    const auto hold = snd_hold_mixing();
    return mode == Mode::closed ? 0 : mixing_rate;
}

uint64_t snd_late_blocks() { return late_blocks; }

int32_t snd_voices_playing() {
    const auto hold = snd_hold_mixing();
    if (mode == Mode::closed) return 0;
    return int32_t(std::count_if(std::begin(voice_pool), std::end(voice_pool),
                                 [](const Voice& voice) { return voice.sample != nullptr; }));
}

int32_t snd_block_frames(int32_t rate) { return rate_supported(rate) ? (rate * BLOCK_MS / 1000 + 3) & ~3 : 0; }

int32_t snd_render(int16_t* frames, int32_t frame_count) {
    const auto hold = snd_hold_mixing();
    if (mode != Mode::pull || frames == nullptr) return -1;
    // Whole blocks only: the mixer rounds a running ramp's gain at the end of every call, so
    // mixing at the caller's boundaries would change the sound.
    for (int32_t done = 0; done < frame_count;) {
        if (pulled_frames == block_frames) {
            snd_fill_block(0);
            pulled_frames = 0;
        }
        const int32_t count = std::min(block_frames - pulled_frames, frame_count - done);
        std::memcpy(frames + 2 * size_t(done), snd_ring_block(0) + 2 * pulled_frames, size_t(count) * BYTES_PER_FRAME);
        pulled_frames += count;
        done += count;
    }
    return std::max(frame_count, 0);
}

void snd_wait_for_mixing() {
    if (!mixing_thread.thread.joinable()) return;
    std::unique_lock lock(progress_mutex);
    block_filled.wait(lock, [] { return !block_due_now(); });
}

int32_t snd_playing_block(uint64_t bytes_played) {
    const uint64_t frames_played = bytes_played / BYTES_PER_FRAME;
    return int32_t(frames_played % uint64_t(ring_frames)) / block_frames;
}

bool snd_block_due(int32_t next, int32_t playing, int32_t block_count) {
    const int32_t previous = playing == 0 ? block_count - 1 : playing - 1;
    return next != playing && (next <= previous || (previous == 0 && next != 1));
}

void snd_fill_block(int32_t block) {
    const auto hold = snd_hold_mixing();
    mixing_busy = true;
    float* mix = mix_block(block);
    std::fill(mix, mix + 2 * block_frames, 0.0f);
    for (ListHead* node = playing_songs.next; node != &playing_songs; node = node->next) {
        Song* song = static_cast<Song*>(node);
        if (!song->playing) {
            continue;
        }
        int32_t left = song->tick_samples_left;
        int32_t done = 0;
        while (done < block_frames) {
            if (left == 0) {
                song->tick_handler(song);
                left = song->samples_per_tick;
            }
            const int32_t n = std::min(left, block_frames - done);
            mix_voices(mix + 2 * done, &voice_list, n);
            done += n;
            left -= n;
        }
        song->tick_samples_left = left;
    }
    write_pcm16(output_ring + 2 * block * block_frames, mix, block_frames);
    mixing_busy = false;
}

const int16_t* snd_ring_block(int32_t block) { return output_ring + 2 * block * block_frames; }

const char* reel_version() { return REEL_VERSION_STRING; }
