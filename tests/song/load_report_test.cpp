// The loading entry points and what they report: names and widths recorded for embedders and
// tools, the reasons a load fails, and the memory and file loads beside the registered callbacks.
#include <gtest/gtest.h>

#include <reel/reel.h>
#include "records/records.h"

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

#include "sound/stream.h"
#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

namespace fs = std::filesystem;

// Builds a two-channel, one-pattern module whose strings are longer than their fields. Loading it
// shows the cuts: the title keeps 20 characters ("Sunrise over the bay") and the second sample's
// name keeps 22 ("sixteen bit with a lon"). It holds one 8-bit and one 16-bit sample, so the
// recorded widths can be compared.
XmModule named_module() {
    XmModule module;
    module.name = "Sunrise over the bay, part two";  // 30 characters: the file holds 20
    // The trailing spaces are trimmed on load, so the tracker reads back as "tracker 1.0".
    module.tracker = "tracker 1.0   ";
    module.channels = 2;
    module.patterns = {XmPattern{.rows = 4}};
    // Note 49 with instrument 1 in the first cell is what the memory-load test reads back from the
    // pattern records.
    module.cell(0, 0, 0) = {.note = 49, .instrument = 1};
    XmInstrument& lead = module.instruments.emplace_back();
    lead.name = "lead";
    lead.samples = {XmSample{.pcm = {1, 2, 3}, .name = "eight bit"},
                    XmSample{.pcm = {100, -100}, .sixteen_bit = true, .name = "sixteen bit with a long name!"}};
    return module;
}

// Title and tracker come through the C calls, names and widths through records_of. file_bits keeps
// the width stored in the file, while bits is 16 for the 8-bit sample too, because its data is
// widened on load.
TEST(LoadReport, NamesAndDataWidthsAreRecorded) {
    SongPtr song = load_module(named_module());
    ASSERT_TRUE(song);
    EXPECT_STREQ(reel_song_title(song.get()), "Sunrise over the bay");
    EXPECT_STREQ(reel_song_tracker(song.get()), "tracker 1.0");
    EXPECT_STREQ(records_of(song).instruments[0].name, "lead");
    const Sample& eight = *records_of(song).instruments[0].samples[0];
    const Sample& sixteen = *records_of(song).instruments[0].samples[1];
    EXPECT_STREQ(eight.name, "eight bit");
    EXPECT_STREQ(sixteen.name, "sixteen bit with a lon");
    EXPECT_EQ(eight.file_bits, 8);
    EXPECT_EQ(sixteen.file_bits, 16);
    EXPECT_EQ(eight.bits, 16) << "all data is widened";
}

TEST(LoadReport, NewerVersionsAreReadAsTheirLayoutIsTheSame) {
    XmModule module = named_module();
    // Version 0x0105 is written into the header and the load must still succeed. If it fails,
    // report.reason is streamed into the failure message so the rejection names its cause.
    module.version = 0x0105;
    reel_load_report report;
    use_memory_stream(write_xm(module));
    EXPECT_TRUE(SongPtr(load_through_memory_stream("newer.xm", &report))) << report.reason;
}

TEST(LoadReport, MemoryLoadUsesNoStreamCallbacks) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    // The memory stream is emptied and its open count is checked afterward. A count of zero shows
    // reel_song_load_from_memory parsed the buffer itself and never used the registered callbacks.
    use_memory_stream({});
    reel_load_report report;
    SongPtr song(reel_song_load_from_memory(bytes.data(), bytes.size(), &report));
    ASSERT_TRUE(song) << report.reason;
    EXPECT_EQ(report.error, REEL_LOAD_OK);
    EXPECT_EQ(memory_stream_open_count(), 0);
    EXPECT_EQ(records_of(song).patterns[0].cells[0].note, 49);
}

TEST(LoadReport, FileLoadGivesTheModuleTheCallbacksGive) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    // The process id in the name keeps concurrent runs from sharing one temporary file.
    const fs::path path = fs::temp_directory_path() / ("load_report_" + std::to_string(getpid()) + ".xm");
    // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes the
    // file before the load opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    reel_load_report report;
    SongPtr from_file(reel_song_load_from_file(path.c_str(), &report));
    // Removed before any assertion, so a failing ASSERT does not leave the file behind.
    fs::remove(path);
    ASSERT_TRUE(from_file) << report.reason;
    SongPtr through_callbacks = load_song_from_memory(bytes);
    ASSERT_TRUE(through_callbacks);
    const Sample& a = *records_of(from_file).instruments[0].samples[1];
    const Sample& b = *records_of(through_callbacks).instruments[0].samples[1];
    ASSERT_EQ(a.length, b.length);
    // Compares length + 1 int16 values, one past the reported length, so both loads must also
    // agree on that extra slot.
    EXPECT_EQ(std::memcmp(a.data, b.data, (a.length + 1) * sizeof(int16_t)), 0);
    EXPECT_STREQ(reel_song_title(from_file.get()), reel_song_title(through_callbacks.get()));
}

// The library's file callbacks read a path, and leave the user pointer to a sample source that
// a copy of them adds.
TEST(LoadReport, TheFileStreamReadsAPathAndLeavesTheUserPointerToTheSampleSource) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    const fs::path path = fs::temp_directory_path() / ("file_stream_" + std::to_string(getpid()) + ".xm");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Copying the library's stream lets read_sample and user be changed without touching the
    // stream reel_file_stream returns.
    reel_stream stream = *reel_file_stream();
    reel_load_report report;
    SongPtr plain(reel_song_load(&stream, path.c_str(), &report));
    ASSERT_TRUE(plain) << report.reason;

    struct Source {
        int calls = 0;
    } source;
    // Fills every requested buffer with 0x11 bytes and counts the calls through the user pointer.
    // Its last three int32 arguments are ignored.
    stream.read_sample = [](void* user, void* buffer, int32_t byte_count, int32_t, int32_t, int32_t) {
        ++static_cast<Source*>(user)->calls;
        std::memset(buffer, 0x11, size_t(byte_count));
    };
    stream.user = &source;
    // The path is still opened and read through the file callbacks, so the header and title match
    // the plain load. Only the sample data comes from the source.
    SongPtr sourced(reel_song_load(&stream, path.c_str(), &report));
    fs::remove(path);
    ASSERT_TRUE(sourced) << report.reason;
    EXPECT_GT(source.calls, 0);
    const Sample& from_file = *records_of(plain).instruments[0].samples[1];
    const Sample& from_source = *records_of(sourced).instruments[0].samples[1];
    ASSERT_GT(from_source.length, 0u);
    EXPECT_NE(from_file.data[0], from_source.data[0]);
    // 0x11 bytes read as 16-bit data give 0x1111. For 8-bit data the byte ends up in the high half
    // after widening, giving 0x1100.
    EXPECT_EQ(from_source.data[0], from_source.file_bits == 16 ? 0x1111 : 0x1100);
    EXPECT_STREQ(reel_song_title(plain.get()), reel_song_title(sourced.get()));
}

// Its address serves only as the non-null handle the ReadFails case returns from open. Its value
// is not read.
int handle_storage;

// A stream whose open gives `open_result` and whose reads all fail.
reel_stream failing_stream(void* (*open)(void*, const char*)) {
    // The initializer follows reel_stream's field order: size, open, close, a read returning -1, a
    // seek that does nothing, a tell returning 0, then the two null trailing fields.
    return reel_stream{sizeof(reel_stream),
                       open,
                       [](void*, void*) {},
                       [](void*, void*, void*, int32_t) { return int32_t{-1}; },
                       [](void*, void*, int32_t, int32_t) {},
                       [](void*, void*) { return int32_t{0}; },
                       nullptr,
                       nullptr};
}

// One failing load: the name labels the instance, load calls an entry point with the given report,
// and error and reason are what that report must hold.
struct ReasonCase {
    const char* name;
    std::function<reel_song*(reel_load_report*)> load;
    reel_load_error error;
    std::string reason;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const ReasonCase& c, std::ostream* out) { *out << c.name; }

class FailedLoad : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FailedLoad, NamesItsReason) {
    reel_load_report report;
    std::memset(&report, 'x', sizeof report);  // every field is written
    // Each case loads twice: once with a report, and once with a null report below.
    EXPECT_EQ(GetParam().load(&report), nullptr);
    EXPECT_EQ(report.error, GetParam().error);
    EXPECT_EQ(report.reason, GetParam().reason);
    // A failed load leaves the warning empty rather than untouched.
    EXPECT_STREQ(report.warning, "");
    EXPECT_EQ(GetParam().load(nullptr), nullptr) << "the report is optional";
}

INSTANTIATE_TEST_SUITE_P(
    EntryPoints, FailedLoad,
    ::testing::Values(
        ReasonCase{"NullData", [](reel_load_report* r) { return reel_song_load_from_memory(nullptr, 10, r); },
                   REEL_LOAD_BAD_ARGUMENT, "no data"},
        ReasonCase{"EmptyData",
                   [](reel_load_report* r) {
                       // A one-byte object gives a non-null pointer, so only the zero size decides
                       // this case. Zero bytes is reported as not an XM module, not as a bad
                       // argument.
                       static const uint8_t nothing = 0;
                       return reel_song_load_from_memory(&nothing, 0, r);
                   },
                   REEL_LOAD_NOT_XM, "not an XM module"},
        ReasonCase{"NullPath", [](reel_load_report* r) { return reel_song_load_from_file(nullptr, r); },
                   REEL_LOAD_BAD_ARGUMENT, "no path"},
        ReasonCase{"MissingFile",
                   [](reel_load_report* r) { return reel_song_load_from_file("/nonexistent/song.xm", r); },
                   REEL_LOAD_CANNOT_OPEN, std::string("cannot open: ") + std::strerror(ENOENT)},
        ReasonCase{"Directory", [](reel_load_report* r) { return reel_song_load_from_file("/", r); },
                   REEL_LOAD_READ_ERROR, std::string("read error: ") + std::strerror(EISDIR)},
        ReasonCase{"NullStream", [](reel_load_report* r) { return reel_song_load(nullptr, "song.xm", r); },
                   REEL_LOAD_BAD_ARGUMENT, "no stream"},
        ReasonCase{"StreamWithoutACallback",
                   [](reel_load_report* r) {
                       // This stream has every callback but tell. Because it is rejected as a bad
                       // argument and not as cannot-open, the callback check must come before open
                       // is called.
                       reel_stream stream = failing_stream([](void*, const char*) -> void* { return nullptr; });
                       stream.tell = nullptr;
                       return reel_song_load(&stream, "song.xm", r);
                   },
                   REEL_LOAD_BAD_ARGUMENT, "the stream lacks a callback"},
        ReasonCase{"NullName",
                   [](reel_load_report* r) {
                       // A null name is likewise rejected before the open callback could refuse
                       // it.
                       const reel_stream stream = failing_stream([](void*, const char*) -> void* { return nullptr; });
                       return reel_song_load(&stream, nullptr, r);
                   },
                   REEL_LOAD_BAD_ARGUMENT, "no name"},
        ReasonCase{"OpenRefused",
                   [](reel_load_report* r) {
                       // A refused open through a stream gives a bare "cannot open" with no errno
                       // text, unlike the file entry point.
                       const reel_stream stream = failing_stream([](void*, const char*) -> void* { return nullptr; });
                       return reel_song_load(&stream, "song.xm", r);
                   },
                   REEL_LOAD_CANNOT_OPEN, "cannot open"},
        ReasonCase{"ReadFails",
                   [](reel_load_report* r) {
                       // open returns a non-null handle, so the first read's -1 becomes a read
                       // error, again with no errno text.
                       const reel_stream stream =
                           failing_stream([](void*, const char*) -> void* { return &handle_storage; });
                       return reel_song_load(&stream, "song.xm", r);
                   },
                   REEL_LOAD_READ_ERROR, "read error"}),
    [](const auto& info) { return std::string(info.param.name); });

// A read that fails after the header, where running out of data would only be a warning. The
// stream's state comes through its user pointer.
TEST(LoadReport, ReadErrorInTheMiddleFailsTheLoad) {
    // Holds the written bytes and a read position. Every callback reaches it through user, and
    // open also returns it as the handle.
    struct Source {
        std::vector<uint8_t> bytes;
        size_t position;
    } source{write_xm(named_module()), 0};
    const reel_stream stream{sizeof(reel_stream),
                             [](void* user, const char*) -> void* { return user; },
                             [](void*, void*) {},
                             [](void* user, void*, void* buffer, int32_t size) -> int32_t {
                                 auto& data = *static_cast<Source*>(user);
                                 // Any read starting at offset 400 or later fails with errno EIO,
                                 // so the load stops partway instead of meeting a short end.
                                 if (data.position >= 400) {
                                     errno = EIO;
                                     return -1;
                                 }
                                 // Clamped to the bytes left, so a request past the end returns a
                                 // short count.
                                 const size_t count = std::min(size_t(size), data.bytes.size() - data.position);
                                 std::memcpy(buffer, data.bytes.data() + data.position, count);
                                 data.position += count;
                                 return int32_t(count);
                             },
                             [](void* user, void*, int32_t offset, int32_t mode) {
                                 auto& data = *static_cast<Source*>(user);
                                 // Only REEL_SEEK_SET is told apart; every other mode is treated
                                 // as relative to the current position.
                                 data.position =
                                     mode == REEL_SEEK_SET ? size_t(offset) : data.position + size_t(offset);
                             },
                             [](void* user, void*) { return int32_t(static_cast<Source*>(user)->position); },
                             nullptr,
                             &source};
    reel_load_report report;
    EXPECT_EQ(reel_song_load(&stream, "song.xm", &report), nullptr);
    // Shows the loader really reached offset 400, so the failure came from the injected error.
    EXPECT_GE(source.position, 400u);
    EXPECT_EQ(report.error, REEL_LOAD_READ_ERROR);
    // The reason joins "read error: " with the text for the errno the read callback set.
    EXPECT_EQ(std::string(report.reason), std::string("read error: ") + std::strerror(EIO));
}

// A pipe or a FIFO cannot seek, and the loader goes back and forth: the file load reads such a
// file whole first, and gets the module a regular file gives.
TEST(LoadReport, FileLoadReadsAPipeOrAFifoWhole) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    SongPtr expected = load_song_from_memory(bytes);
    ASSERT_TRUE(expected);
    const fs::path fifo = fs::temp_directory_path() / ("load_report_" + std::to_string(getpid()) + ".fifo");
    // The FIFO and an anonymous pipe, reached through its /proc/self/fd path, both go through
    // reel_song_load_from_file.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string pipe_path = "/proc/self/fd/" + std::to_string(ends[0]);
    for (const std::string& path : {pipe_path, fifo.string()}) {
        // Written beside the load: a FIFO opens for writing once the load opens it for reading.
        std::thread writer([&] {
            // The pipe's write end already exists. Opening the FIFO for writing blocks until the
            // load opens it for reading.
            const int descriptor = path == pipe_path ? ends[1] : open(fifo.c_str(), O_WRONLY);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t put = write(descriptor, bytes.data() + at, bytes.size() - at);
                // Stops on a failed or empty write instead of looping forever.
                if (put <= 0) break;
                at += size_t(put);
            }
            // Closing the write end gives the reader end-of-file, which ends the whole-file read.
            close(descriptor);
        });
        reel_load_report report;
        SongPtr song(reel_song_load_from_file(path.c_str(), &report));
        // Joined before any ASSERT can return, since leaving a joinable std::thread to be
        // destroyed calls std::terminate.
        writer.join();
        ASSERT_TRUE(song) << path << ": " << report.reason;
        // An empty warning shows the whole module arrived without a short read.
        EXPECT_STREQ(report.warning, "") << path;
        EXPECT_STREQ(reel_song_title(song.get()), reel_song_title(expected.get())) << path;
        const Sample& a = *records_of(song).instruments[0].samples[1];
        const Sample& b = *records_of(expected).instruments[0].samples[1];
        ASSERT_EQ(a.length, b.length) << path;
        EXPECT_EQ(std::memcmp(a.data, b.data, (a.length + 1) * sizeof(int16_t)), 0) << path;
    }
    // Only the read end is closed here; each writer closed its own end.
    close(ends[0]);
    fs::remove(fifo);
}

// A file stream whose seek failed reads from nowhere it was asked to: every read after it fails
// with the seek's reason, even after a later seek that works.
TEST(LoadReport, EveryReadAfterAFailedSeekOfAFileFails) {
    const std::vector<uint8_t> bytes = write_xm(named_module());
    const fs::path path = fs::temp_directory_path() / ("load_report_seek_" + std::to_string(getpid()) + ".xm");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The file is unlinked right after it is opened. On POSIX systems the open handle still reads
    // its data.
    StreamFile* file = stream_open_file(path.c_str());
    fs::remove(path);
    ASSERT_NE(file, nullptr);
    uint8_t buffer[17] = {};
    ASSERT_EQ(stream_read(buffer, 17, file), 17);
    // The first 17 bytes are the XM signature.
    EXPECT_EQ(std::memcmp(buffer, "Extended Module: ", 17), 0);
    stream_seek(file, -5, REEL_SEEK_SET);
    // errno is cleared, so the EINVAL seen next can only come from the failure the stream kept
    // from the seek to -5.
    errno = 0;
    EXPECT_EQ(stream_read(buffer, 1, file), -1);
    EXPECT_EQ(errno, EINVAL);
    stream_seek(file, 0, REEL_SEEK_SET);
    // The seek to 0 leaves the kept failure in place, so this read fails with the same reason.
    EXPECT_EQ(stream_read(buffer, 1, file), -1);
    EXPECT_EQ(errno, EINVAL);
    stream_close(file);
}

}  // namespace
