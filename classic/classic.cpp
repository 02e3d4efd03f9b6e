// The classic calls (<reel/classic.h>) over the public API alone: one default player with shared
// voices stands for the process's Sound system, the registered stream callbacks become a
// reel_stream per load, and every reel_error folds back into the old bool or -1.
#include <reel/classic.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <new>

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

// A file, and the reason its first failed seek gave: every read after it fails, since the
// position it would read from is not the one the loader asked for.
struct FileStream {
    FILE* file;
    int seek_error;
};

void* file_open(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    auto* stream = new (std::nothrow) FileStream{file, 0};
    if (!stream) std::fclose(file);
    return stream;
}

void file_close(void* handle) {
    auto* stream = static_cast<FileStream*>(handle);
    std::fclose(stream->file);
    delete stream;
}

int32_t file_read(void* buffer, int32_t size, void* handle) {
    auto* stream = static_cast<FileStream*>(handle);
    if (stream->seek_error != 0) return -1;
    if (size <= 0) return 0;
    const size_t count = std::fread(buffer, 1, size_t(size), stream->file);
    return count < size_t(size) && std::ferror(stream->file) ? -1 : int32_t(count);
}

void file_seek(void* handle, int32_t offset, int32_t mode) {
    auto* stream = static_cast<FileStream*>(handle);
    int result = 0;
    switch (mode) {
        case STREAM_SEEK_SET: result = std::fseek(stream->file, offset, SEEK_SET); break;
        case STREAM_SEEK_CUR: result = std::fseek(stream->file, offset, SEEK_CUR); break;
        // The end of the data whatever the offset, as the intro's resource stream does.
        case STREAM_SEEK_END: result = std::fseek(stream->file, 0, SEEK_END); break;
        default: break;
    }
    if (result != 0 && stream->seek_error == 0) stream->seek_error = errno != 0 ? errno : EIO;
}

int32_t file_tell(void* handle) {
    const long position = std::ftell(static_cast<FileStream*>(handle)->file);
    return position > INT32_MAX ? INT32_MAX : int32_t(position);
}

bool callbacks_complete(const StreamCallbacks& callbacks) {
    return callbacks.open && callbacks.close && callbacks.read && callbacks.seek && callbacks.tell;
}

StreamCallbacks registered_callbacks() {
    const std::lock_guard lock(sound_system.callbacks_mutex);
    return sound_system.callbacks;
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
    const StreamCallbacks callbacks{open, close, read, seek, tell};
    const std::lock_guard lock(sound_system.callbacks_mutex);
    sound_system.callbacks = callbacks_complete(callbacks) ? callbacks : StreamCallbacks{};
}

bool snd_stream_callbacks_registered(void) { return callbacks_complete(registered_callbacks()); }

void snd_use_file_streams(void) { snd_set_stream_callbacks(file_open, file_close, file_read, file_seek, file_tell); }

Song* song_load(const char* name, SampleReader sample_reader) {
    return song_load_from_stream(name, sample_reader, nullptr);
}

Song* song_load_from_stream(const char* name, SampleReader sample_reader, SongLoadReport* report) {
    ClassicLoad load{registered_callbacks(), sample_reader};
    // Without callbacks the engine refuses the missing stream, and its report says so.
    if (!callbacks_complete(load.callbacks)) return reel_song_load(nullptr, name, report);
    const reel_stream stream{sizeof(reel_stream),
                             classic_open,
                             classic_close,
                             classic_read,
                             classic_seek,
                             classic_tell,
                             sample_reader ? classic_read_sample : nullptr,
                             &load};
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

bool song_set_order(Song* song, int32_t order) { return reel_song_set_order(song, order) == REEL_OK; }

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
