// The classic calls (<reel/classic.h>) over the public API alone: one default player with shared
// voices stands for the process's Sound system, the registered stream callbacks become a
// reel_stream per load, and every reel_error folds back into the old bool or -1.
#include <reel/classic.h>

#include <atomic>
#include <mutex>

namespace {

enum class Output { none, threaded, pulled };

struct StreamCallbacks {
    StreamOpen open;
    StreamClose close;
    StreamRead read;
    StreamSeek seek;
    StreamTell tell;
};

// The process's one Sound system. Opened at the first snd_init or snd_open_pull and kept for the
// process, so that started Songs stay in it while nothing is open; closed at exit, so that a
// mixing thread never outlives what it reads.
struct SoundSystem {
    // Read by snd_render on its own thread; changed on the control thread.
    std::atomic<reel_player*> player{nullptr};
    std::atomic<Output> output{Output::none};
    reel_output_device device{};  // what snd_init opens; size 0 when none is registered
    // Loads read the callbacks on any thread while the control thread may register others.
    std::mutex callbacks_mutex;
    StreamCallbacks callbacks{};
    bool file_streams = false;  // the library's file callbacks in place of registered ones

    ~SoundSystem() { reel_player_close(player.load()); }
};

SoundSystem sound_system;

// One load through the old callbacks: the reel_stream's user pointer.
struct ClassicLoad {
    StreamCallbacks callbacks;
    SampleReader sample_reader;
};

ClassicLoad& load_of(void* user) { return *static_cast<ClassicLoad*>(user); }

void* classic_open(void* user, const char* name) { return load_of(user).callbacks.open(name); }
void classic_close(void* user, void* handle) { load_of(user).callbacks.close(handle); }
int32_t classic_read(void* user, void* handle, void* buffer, int32_t count) {
    return load_of(user).callbacks.read(buffer, count, handle);
}
void classic_seek(void* user, void* handle, int32_t offset, int32_t mode) {
    load_of(user).callbacks.seek(handle, offset, mode);
}
int32_t classic_tell(void* user, void* handle) { return load_of(user).callbacks.tell(handle); }
void classic_read_sample(void* user, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                         int32_t sample_index) {
    load_of(user).sample_reader(buffer, byte_count, bits, instrument_index, sample_index);
}

bool callbacks_complete(const StreamCallbacks& callbacks) {
    return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

// What loads read through: the registered callbacks, or the library's file streams.
struct Registration {
    StreamCallbacks callbacks;
    bool file_streams;
    bool complete() const { return file_streams || callbacks_complete(callbacks); }
};

Registration registration() {
    const std::lock_guard lock(sound_system.callbacks_mutex);
    return Registration{sound_system.callbacks, sound_system.file_streams};
}

void register_streams(const StreamCallbacks& callbacks, bool file_streams) {
    const std::lock_guard lock(sound_system.callbacks_mutex);
    sound_system.callbacks = callbacks_complete(callbacks) ? callbacks : StreamCallbacks{};
    sound_system.file_streams = file_streams;
}

bool rate_supported(int32_t rate) { return rate >= SND_MIN_RATE && rate <= SND_MAX_RATE; }

// Gives the default player its output, opening the player the first time. On failure nothing is
// open, and Songs started earlier stay started in it.
bool open_output(int32_t rate, const reel_output_device* device, Output output) {
    reel_player_options options = reel_player_default_options(rate);
    options.device = device;
    options.flags = REEL_PLAYER_SHARED_VOICES;
    reel_player* player = sound_system.player.load();
    sound_system.output = Output::none;
    if (player) {
        if (reel_player_reopen(player, &options) != REEL_OK) return false;
    } else {
        player = reel_player_open(&options, nullptr);
        if (!player) return false;
        sound_system.player = player;
    }
    sound_system.output = output;
    return true;
}

}  // namespace

void snd_set_stream_callbacks(StreamOpen open, StreamClose close, StreamRead read, StreamSeek seek, StreamTell tell) {
    register_streams(StreamCallbacks{open, close, read, seek, tell}, false);
}

bool snd_stream_callbacks_registered(void) { return registration().complete(); }

void snd_use_file_streams(void) { register_streams(StreamCallbacks{}, true); }

Song* song_load(const char* name, SampleReader sample_reader) {
    return song_load_from_stream(name, sample_reader, nullptr);
}

Song* song_load_from_stream(const char* name, SampleReader sample_reader, SongLoadReport* report) {
    const Registration registered = registration();
    // Without callbacks the engine refuses the missing stream, and its report says so.
    if (!registered.complete()) return reel_song_load(nullptr, name, report);
    ClassicLoad load{registered.callbacks, sample_reader};
    // The file streams ignore the user pointer, which the sample reader's adapter then takes.
    reel_stream stream = registered.file_streams
                             ? *reel_file_stream()
                             : reel_stream{sizeof(reel_stream), classic_open, classic_close, classic_read,
                                           classic_seek,        classic_tell, nullptr,       nullptr};
    stream.read_sample = sample_reader ? classic_read_sample : nullptr;
    stream.user = &load;
    return reel_song_load(&stream, name, report);
}

Song* song_load_from_memory(const void* data, size_t size, SongLoadReport* report) {
    return reel_song_load_from_memory(data, size, report);
}

Song* song_load_from_file(const char* path, SongLoadReport* report) { return reel_song_load_from_file(path, report); }

bool song_play(Song* song) {
    reel_player* player = sound_system.player.load();
    // A null player would be a null-argument error too, but says nothing of the Song's own.
    return song && player && reel_player_play(player, song) == REEL_OK;
}

bool song_stop(Song* song) { return reel_song_stop(song) == REEL_OK; }

bool song_free(Song* song) {
    if (!song) return false;
    reel_song_free(song);
    return true;
}

bool song_pause(Song* song, bool paused) { return reel_song_pause(song, paused) == REEL_OK; }

bool song_set_order(Song* song, int32_t order) { return reel_song_set_position(song, order, 0) == REEL_OK; }

bool song_set_bpm(Song* song, int32_t bpm) { return reel_song_set_bpm(song, bpm) == REEL_OK; }

const char* song_title(const Song* song) { return reel_song_title(song); }

const char* song_tracker(const Song* song) { return reel_song_tracker(song); }

int32_t song_channel_count(const Song* song) { return reel_song_channel_count(song); }

int32_t song_order_count(const Song* song) { return reel_song_order_count(song); }

bool song_get_position(const Song* song, SongPosition* position) {
    return reel_song_get_position(song, position) == REEL_OK;
}

void snd_set_output_device(const SndOutputDevice* device) {
    // The mixing thread asks the open device where it plays.
    if (sound_system.output == Output::threaded) return;
    sound_system.device = device ? *device : reel_output_device{};
    // Every field is read whatever size the caller's record says.
    if (device) sound_system.device.size = sizeof(reel_output_device);
}

bool snd_init(int32_t rate, int32_t) {
    const reel_output_device& device = sound_system.device;
    const bool device_complete = device.size != 0 && device.open && device.position && device.close;
    if (!snd_stream_callbacks_registered() || !rate_supported(rate) || !device_complete ||
        sound_system.output == Output::pulled) {
        return false;
    }
    return open_output(rate, &device, Output::threaded);
}

bool snd_open_pull(int32_t rate) {
    if (!rate_supported(rate) || sound_system.output == Output::threaded) return false;
    return open_output(rate, nullptr, Output::pulled);
}

void snd_close(void) {
    reel_player* player = sound_system.player.load();
    if (!player) return;
    sound_system.output = Output::none;
    reel_player_reopen(player, nullptr);
}

int32_t snd_mixing_rate(void) { return reel_player_rate(sound_system.player.load()); }

int32_t snd_block_frames(int32_t rate) { return reel_block_frames(rate); }

uint64_t snd_late_blocks(void) { return reel_player_late_blocks(sound_system.player.load()); }

int32_t snd_voices_playing(void) { return reel_player_voices_playing(sound_system.player.load()); }

int32_t snd_render(int16_t* frames, int32_t frame_count) {
    if (!frames || sound_system.output != Output::pulled) return -1;
    const int32_t rendered = reel_player_render(sound_system.player.load(), frames, frame_count);
    return rendered < 0 ? -1 : rendered;
}

void snd_wait_for_mixing(void) {
    if (reel_player* player = sound_system.player.load()) reel_player_wait_for_mixing(player);
}
