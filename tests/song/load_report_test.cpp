// The loading entry points and what they report: names and widths recorded for embedders and
// tools, the reasons a load fails, and the memory and file loads beside the registered callbacks.
#include <gtest/gtest.h>

#include <reel/records.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/memory_stream.h"

namespace {

namespace fs = std::filesystem;

XmModule named_module() {
    XmModule module;
    module.name = "Sunrise over the bay, part two";  // 30 characters: the file holds 20
    module.tracker = "tracker 1.0   ";
    module.channels = 2;
    module.patterns = {XmPattern{.rows = 4}};
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    XmInstrument& lead = module.instruments.emplace_back();
    lead.name = "lead";
    lead.samples = {XmSample{.pcm = {1, 2, 3}, .name = "eight bit"},
                    XmSample{.pcm = {100, -100}, .sixteen_bit = true, .name = "sixteen bit with a long name!"}};
    return module;
}

TEST(LoadReport, NamesAndDataWidthsAreRecorded) {
    SongPtr song = load_module(named_module());
    ASSERT_TRUE(song);
    EXPECT_STREQ(song_title(song.get()), "Sunrise over the bay");
    EXPECT_STREQ(song_tracker(song.get()), "tracker 1.0");
    EXPECT_STREQ(song->instruments[0].name, "lead");
    const Sample& eight = *song->instruments[0].samples[0];
    const Sample& sixteen = *song->instruments[0].samples[1];
    EXPECT_STREQ(eight.name, "eight bit");
    EXPECT_STREQ(sixteen.name, "sixteen bit with a lon");
    EXPECT_EQ(eight.file_bits, 8);
    EXPECT_EQ(sixteen.file_bits, 16);
    EXPECT_EQ(eight.bits, 16) << "all data is widened";
}

TEST(LoadReport, NewerVersionsAreReadAsTheirLayoutIsTheSame) {
    XmModule module = named_module();
    module.version = 0x0105;
    SongLoadReport report;
    use_memory_stream(write_xm(module));
    EXPECT_TRUE(SongPtr(song_load_from_stream("newer.xm", nullptr, &report))) << report.reason;
}

TEST(LoadReport, MemoryLoadNeitherUsesNorChangesTheRegisteredCallbacks) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    use_memory_stream({});
    SongLoadReport report;
    SongPtr song(song_load_from_memory(bytes.data(), bytes.size(), &report));
    ASSERT_TRUE(song) << report.reason;
    EXPECT_EQ(report.error, SONG_LOAD_OK);
    EXPECT_EQ(memory_stream_open_count(), 0);
    EXPECT_TRUE(snd_stream_callbacks_registered());
    EXPECT_EQ(song->patterns[0].cells[0].note, 49);
}

TEST(LoadReport, FileLoadGivesTheModuleTheCallbacksGive) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    const fs::path path = fs::temp_directory_path() / ("load_report_" + std::to_string(getpid()) + ".xm");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    SongLoadReport report;
    SongPtr from_file(song_load_from_file(path.c_str(), &report));
    fs::remove(path);
    ASSERT_TRUE(from_file) << report.reason;
    SongPtr through_callbacks = load_song_from_memory(bytes);
    ASSERT_TRUE(through_callbacks);
    const Sample& a = *from_file->instruments[0].samples[1];
    const Sample& b = *through_callbacks->instruments[0].samples[1];
    ASSERT_EQ(a.length, b.length);
    EXPECT_EQ(std::memcmp(a.data, b.data, (a.length + 1) * sizeof(int16_t)), 0);
    EXPECT_STREQ(song_title(from_file.get()), song_title(through_callbacks.get()));
}

int32_t failing_read(void*, int32_t, void*) { return -1; }

struct ReasonCase {
    const char* name;
    std::function<Song*(SongLoadReport*)> load;
    SongLoadError error;
    std::string reason;
};

void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class FailedLoad : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailedLoad, NamesItsReason) {
    SongLoadReport report;
    std::memset(&report, 'x', sizeof report);  // every field is written
    EXPECT_EQ(GetParam().load(&report), nullptr);
    EXPECT_EQ(report.error, GetParam().error);
    EXPECT_EQ(report.reason, GetParam().reason);
    EXPECT_STREQ(report.warning, "");
    EXPECT_EQ(GetParam().load(nullptr), nullptr) << "the report is optional";
}

INSTANTIATE_TEST_SUITE_P(
    EntryPoints, FailedLoad,
    ::testing::Values(ReasonCase{"NullData", [](SongLoadReport* r) { return song_load_from_memory(nullptr, 10, r); },
                                 SONG_LOAD_BAD_ARGUMENT, "no data"},
                      ReasonCase{"EmptyData",
                                 [](SongLoadReport* r) {
                                     static const uint8_t nothing = 0;
                                     return song_load_from_memory(&nothing, 0, r);
                                 },
                                 SONG_LOAD_NOT_XM, "not an XM module"},
                      ReasonCase{"NullPath", [](SongLoadReport* r) { return song_load_from_file(nullptr, r); },
                                 SONG_LOAD_BAD_ARGUMENT, "no path"},
                      ReasonCase{"MissingFile",
                                 [](SongLoadReport* r) { return song_load_from_file("/nonexistent/song.xm", r); },
                                 SONG_LOAD_CANNOT_OPEN, std::string("cannot open: ") + std::strerror(ENOENT)},
                      ReasonCase{"Directory", [](SongLoadReport* r) { return song_load_from_file("/", r); },
                                 SONG_LOAD_READ_ERROR, std::string("read error: ") + std::strerror(EISDIR)},
                      ReasonCase{"NoCallbacks",
                                 [](SongLoadReport* r) {
                                     snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
                                     return song_load_from_stream("song.xm", nullptr, r);
                                 },
                                 SONG_LOAD_BAD_ARGUMENT, "no stream callbacks are registered"},
                      ReasonCase{"OpenRefused",
                                 [](SongLoadReport* r) {
                                     snd_set_stream_callbacks([](const char*) -> void* { return nullptr; },
                                                              [](void*) {}, failing_read,
                                                              [](void*, int32_t, int32_t) {}, [](void*) { return 0; });
                                     return song_load_from_stream("song.xm", nullptr, r);
                                 },
                                 SONG_LOAD_CANNOT_OPEN, "cannot open"},
                      ReasonCase{"ReadFails",
                                 [](SongLoadReport* r) {
                                     static int handle;
                                     snd_set_stream_callbacks([](const char*) -> void* { return &handle; },
                                                              [](void*) {}, failing_read,
                                                              [](void*, int32_t, int32_t) {}, [](void*) { return 0; });
                                     return song_load_from_stream("song.xm", nullptr, r);
                                 },
                                 SONG_LOAD_READ_ERROR, "read error"}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails after the header, where running out of data would only be a warning.
TEST(LoadReport, ReadErrorInTheMiddleFailsTheLoad) {
    static std::vector<uint8_t> bytes;
    static size_t position;
    bytes = write_xm(named_module());
    position = 0;
    snd_set_stream_callbacks(
        [](const char*) -> void* { return &position; }, [](void*) {},
        [](void* buffer, int32_t size, void*) -> int32_t {
            if (position >= 400) {
                errno = EIO;
                return -1;
            }
            const size_t count = std::min(size_t(size), bytes.size() - position);
            std::memcpy(buffer, bytes.data() + position, count);
            position += count;
            return int32_t(count);
        },
        [](void*, int32_t offset, int32_t mode) { position = mode == STREAM_SEEK_SET ? offset : position + offset; },
        [](void*) { return int32_t(position); });
    SongLoadReport report;
    EXPECT_EQ(song_load_from_stream("song.xm", nullptr, &report), nullptr);
    EXPECT_EQ(report.error, SONG_LOAD_READ_ERROR);
    EXPECT_EQ(std::string(report.reason), std::string("read error: ") + std::strerror(EIO));
    snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A pipe or a FIFO cannot seek, and the loader goes back and forth: the file load reads such a
// file whole first, and gets the module a regular file gives.
TEST(LoadReport, FileLoadReadsAPipeOrAFifoWhole) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    SongPtr expected = load_song_from_memory(bytes);
    ASSERT_TRUE(expected);
    const fs::path fifo = fs::temp_directory_path() / ("load_report_" + std::to_string(getpid()) + ".fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(ends[0]);
    for (const std::string& path : {pipe_path, fifo.string()}) {
        // Written beside the load: a FIFO opens for writing once the load opens it for reading.
        std::thread writer([&] {
            const int descriptor = path == pipe_path ? ends[1] : open(fifo.c_str(), O_WRONLY);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t put = write(descriptor, bytes.data() + at, bytes.size() - at);
                if (put <= 0) break;
                at += size_t(put);
            }
            close(descriptor);
        });
        SongLoadReport report;
        SongPtr song(song_load_from_file(path.c_str(), &report));
        writer.join();
        ASSERT_TRUE(song) << path << ": " << report.reason;
        EXPECT_STREQ(report.warning, "") << path;
        EXPECT_STREQ(song_title(song.get()), song_title(expected.get())) << path;
        const Sample& a = *song->instruments[0].samples[1];
        const Sample& b = *expected->instruments[0].samples[1];
        ASSERT_EQ(a.length, b.length) << path;
        EXPECT_EQ(std::memcmp(a.data, b.data, (a.length + 1) * sizeof(int16_t)), 0) << path;
    }
    close(ends[0]);
    fs::remove(fifo);
}

// The file callbacks read a FIFO by name as it comes: a seek there fails, and the load says so
// instead of reading on from the wrong place.
TEST(LoadReport, FailedSeekThroughTheFileCallbacksFailsTheLoad) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    const fs::path fifo = fs::temp_directory_path() / ("load_report_seek_" + std::to_string(getpid()) + ".fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int descriptor = open(fifo.c_str(), O_WRONLY);
        signal(SIGPIPE, SIG_IGN);
        (void)!write(descriptor, bytes.data(), bytes.size());
        close(descriptor);
    });
    snd_use_file_streams();
    SongLoadReport report;
    EXPECT_EQ(song_load_from_stream(fifo.c_str(), nullptr, &report), nullptr);
    writer.join();
    snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr);
    fs::remove(fifo);
    EXPECT_EQ(report.error, SONG_LOAD_READ_ERROR);
    EXPECT_EQ(std::string(report.reason), std::string("read error: ") + std::strerror(ESPIPE));
}

}  // namespace
