// The stream layer over a caller's reel_stream: every callback gets the stream's user pointer and
// its own arguments, the layer keeps a copy of the record, and reel_song_load refuses a stream
// that lacks a callback before calling any.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include <reel/reel.h>
#include "sound/stream.h"

namespace {

using namespace reel;

// Holds the arguments of the latest call to each fake callback, so a test can check what the
// stream layer passed on. It is a single global, so SetUp clears it before every test.
struct Calls {
    void* user = nullptr;  // the last user pointer any callback got
    // Counts every call whose user pointer was not USER. A wrong pointer in an early call still
    // shows here even after a later call overwrites `user`.
    int user_mismatches = 0;
    const char* opened_name = nullptr;
    void* closed = nullptr;
    void* read_buffer = nullptr;
    int32_t read_size = 0;
    void* read_handle = nullptr;
    void* seek_handle = nullptr;
    int32_t seek_offset = 0;
    int32_t seek_mode = 0;
    void* told = nullptr;
    void* sample_buffer = nullptr;
    int32_t sample_bytes = 0, sample_bits = 0, sample_instrument = 0, sample_index = 0;
} calls;

// USER and HANDLE are the addresses of two distinct globals, so they are non-null, differ from
// each other and can only reach a callback if the layer passed them on.
int user_storage;
void* const USER = &user_storage;
int handle_storage;
void* const HANDLE = &handle_storage;

void note_user(void* user) {
    calls.user = user;
    calls.user_mismatches += user != USER;
}

// Returns HANDLE so the later calls can be checked to receive exactly the handle that open gave.
void* fake_open(void* user, const char* name) {
    note_user(user);
    calls.opened_name = name;
    return HANDLE;
}
// Stands for an open that fails: it records the user pointer and returns no handle.
void* failing_open(void* user, const char*) {
    note_user(user);
    return nullptr;
}
void fake_close(void* user, void* handle) {
    note_user(user);
    calls.closed = handle;
}
// Returns a fixed 7 whatever size is asked, so a result of 7 shows that the layer returns the
// callback's count rather than the requested size.
int32_t fake_read(void* user, void* handle, void* buffer, int32_t size) {
    note_user(user);
    calls.read_buffer = buffer;
    calls.read_size = size;
    calls.read_handle = handle;
    return 7;
}
void fake_seek(void* user, void* handle, int32_t offset, int32_t mode) {
    note_user(user);
    calls.seek_handle = handle;
    calls.seek_offset = offset;
    calls.seek_mode = mode;
}
// The fixed 1234 shows that tell's result comes straight from the callback.
int32_t fake_tell(void* user, void* handle) {
    note_user(user);
    calls.told = handle;
    return 1234;
}
void fake_read_sample(void* user, void* buffer, int32_t byte_count, int32_t bits, int32_t instrument_index,
                      int32_t sample_index) {
    note_user(user);
    calls.sample_buffer = buffer;
    calls.sample_bytes = byte_count;
    calls.sample_bits = bits;
    calls.sample_instrument = instrument_index;
    calls.sample_index = sample_index;
}

// Builds a complete record whose size covers every member. Initialization is positional, so the
// order here (size, open, close, read, seek, tell, read_sample, user) has to follow the
// declaration of reel_stream.
reel_stream fakes() {
    return reel_stream{sizeof(reel_stream), fake_open, fake_close,       fake_read,
                       fake_seek,           fake_tell, fake_read_sample, USER};
}

class StreamCallbacks : public ::testing::Test {
protected:
    void SetUp() override { calls = {}; }
};

// One load goes through open, seek, read and close on the same handle. It still closes the stream
// after rejecting the content.
TEST_F(StreamCallbacks, ALoadReadsThroughTheFiveWithTheUserPointer) {
    const reel_stream stream = fakes();
    reel_load_report report;
    // Seven bytes of whatever the fake read leaves in the buffer are not a module.
    EXPECT_EQ(reel_song_load(&stream, "song.xm", &report), nullptr);
    EXPECT_EQ(report.error, REEL_LOAD_NOT_XM);
    EXPECT_STREQ(calls.opened_name, "song.xm");
    EXPECT_EQ(calls.seek_handle, HANDLE);
    EXPECT_EQ(calls.read_handle, HANDLE);
    EXPECT_EQ(calls.closed, HANDLE);
    EXPECT_EQ(calls.user, USER);
    EXPECT_EQ(calls.user_mismatches, 0);
}

// One way of breaking a complete record: the name becomes the test's name and damage clears one
// member or shrinks size.
struct IncompleteCase {
    const char* name;
    void (*damage)(reel_stream&);
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const IncompleteCase& c, std::ostream* out) { *out << c.name; }

// Derives from StreamCallbacks so each parameterized case also starts with `calls` cleared.
class IncompleteStream : public StreamCallbacks, public ::testing::WithParamInterface<IncompleteCase> {};

// Not even the callbacks that were given are used.
TEST_P(IncompleteStream, IsABadArgumentWithAReason) {
    reel_stream stream = fakes();
    GetParam().damage(stream);
    EXPECT_FALSE(stream_complete(&stream));
    reel_load_report report;
    EXPECT_EQ(reel_song_load(&stream, "song.xm", &report), nullptr);
    EXPECT_EQ(report.error, REEL_LOAD_BAD_ARGUMENT);
    EXPECT_STRNE(report.reason, "");
    // Every fake sets `calls.user`, so a null here after SetUp proves that no callback ran at all.
    EXPECT_EQ(calls.opened_name, nullptr);
    EXPECT_EQ(calls.user, nullptr);
}

// read_sample is left out because a null one is allowed. For the size cases, the member offset of
// tell makes the record end before tell, and sizeof minus one falls just short of the whole
// record, so size has to cover every member.
INSTANTIATE_TEST_SUITE_P(
    EachMember, IncompleteStream,
    ::testing::Values(IncompleteCase{"open", [](reel_stream& s) { s.open = nullptr; }},
                      IncompleteCase{"close", [](reel_stream& s) { s.close = nullptr; }},
                      IncompleteCase{"read", [](reel_stream& s) { s.read = nullptr; }},
                      IncompleteCase{"seek", [](reel_stream& s) { s.seek = nullptr; }},
                      IncompleteCase{"tell", [](reel_stream& s) { s.tell = nullptr; }},
                      IncompleteCase{"size_0", [](reel_stream& s) { s.size = 0; }},
                      IncompleteCase{"size_short_of_the_callbacks",
                                     [](reel_stream& s) { s.size = uint32_t(offsetof(reel_stream, tell)); }},
                      IncompleteCase{"size_one_short", [](reel_stream& s) { s.size = sizeof(reel_stream) - 1; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamCallbacks, ANullStreamOrNameIsABadArgument) {
    EXPECT_FALSE(stream_complete(nullptr));
    reel_load_report report;
    EXPECT_EQ(reel_song_load(nullptr, "song.xm", &report), nullptr);
    EXPECT_EQ(report.error, REEL_LOAD_BAD_ARGUMENT);
    EXPECT_STRNE(report.reason, "");
    // The report pointer may be null; the load still fails without writing one.
    EXPECT_EQ(reel_song_load(nullptr, "song.xm", nullptr), nullptr) << "without a report";
    const reel_stream stream = fakes();
    EXPECT_TRUE(stream_complete(&stream));
    // Cleared so that the second failure has to write its own error and reason rather than leave
    // the first one's.
    report = {};
    EXPECT_EQ(reel_song_load(&stream, nullptr, &report), nullptr);
    EXPECT_EQ(report.error, REEL_LOAD_BAD_ARGUMENT);
    EXPECT_STRNE(report.reason, "");
    // A complete stream with a null name fails before open is called.
    EXPECT_EQ(calls.opened_name, nullptr);
}

TEST_F(StreamCallbacks, OperationsPassTheirArgumentsToTheCallbacks) {
    StreamFile* file;
    {
        // The caller's record need only live during the open.
        reel_stream stream = fakes();
        file = stream_open(&stream, "song.xm");
        // Zeroing the caller's record after the open must not matter: the calls below still reach
        // the fakes with USER, so the StreamFile holds its own copy.
        std::memset(&stream, 0, sizeof stream);
    }
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(calls.opened_name, "song.xm");
    EXPECT_EQ(file->handle, HANDLE);

    char buffer[16];
    // The callback's 7 comes back, not the 16 asked for.
    EXPECT_EQ(stream_read(buffer, 16, file), 7);
    EXPECT_EQ(calls.read_buffer, buffer);
    EXPECT_EQ(calls.read_size, 16);
    EXPECT_EQ(calls.read_handle, HANDLE);

    // A negative offset relative to the current position reaches the callback unchanged.
    stream_seek(file, -3, REEL_SEEK_CUR);
    EXPECT_EQ(calls.seek_handle, HANDLE);
    EXPECT_EQ(calls.seek_offset, -3);
    EXPECT_EQ(calls.seek_mode, REEL_SEEK_CUR);

    EXPECT_EQ(stream_tell(file), 1234);
    EXPECT_EQ(calls.told, HANDLE);

    int16_t pcm[8];
    // The arguments reach the callback in the order buffer, byte count, bits, instrument index,
    // sample index. A true result means a read_sample callback was present and called.
    EXPECT_TRUE(stream_read_sample(file, pcm, 16, 16, 3, 2));
    EXPECT_EQ(calls.sample_buffer, pcm);
    EXPECT_EQ(calls.sample_bytes, 16);
    EXPECT_EQ(calls.sample_bits, 16);
    EXPECT_EQ(calls.sample_instrument, 3);
    EXPECT_EQ(calls.sample_index, 2);

    stream_close(file);
    EXPECT_EQ(calls.closed, HANDLE);
    EXPECT_EQ(calls.user, USER);
    EXPECT_EQ(calls.user_mismatches, 0);
}

// A missing read_sample does not block the open; only the sample read reports false, and the
// callback is never reached.
TEST_F(StreamCallbacks, WithoutASampleSourceTheSampleReadSaysSo) {
    reel_stream stream = fakes();
    stream.read_sample = nullptr;
    StreamFile* file = stream_open(&stream, "song.xm");
    ASSERT_NE(file, nullptr);
    int16_t pcm[8] = {};
    EXPECT_FALSE(stream_read_sample(file, pcm, 16, 16, 0, 0));
    EXPECT_EQ(calls.sample_buffer, nullptr);
    stream_close(file);
}

// Every operation takes a null StreamFile without calling anything: read gives 0 and leaves the
// buffer untouched (buffer[0] stays 1), tell gives 0, read_sample gives false, and seek and close
// do nothing.
TEST_F(StreamCallbacks, NullStreamFileIsTolerated) {
    char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream_read(buffer, 4, nullptr), 0);
    EXPECT_EQ(stream_tell(nullptr), 0);
    EXPECT_FALSE(stream_read_sample(nullptr, buffer, 4, 8, 0, 0));
    stream_seek(nullptr, 10, REEL_SEEK_SET);
    stream_close(nullptr);
    EXPECT_EQ(calls.read_handle, nullptr);
    EXPECT_EQ(calls.told, nullptr);
    EXPECT_EQ(calls.seek_handle, nullptr);
    EXPECT_EQ(calls.closed, nullptr);
    EXPECT_EQ(calls.sample_buffer, nullptr);
    EXPECT_EQ(buffer[0], 1);
}

// When the open callback returns no handle, stream_open gives no StreamFile and does not call
// close. The user pointer still reached open.
TEST_F(StreamCallbacks, FailedOpenGivesNoStreamFile) {
    reel_stream stream = fakes();
    stream.open = failing_open;
    EXPECT_EQ(stream_open(&stream, "song.xm"), nullptr);
    EXPECT_EQ(calls.closed, nullptr);
    EXPECT_EQ(calls.user, USER);
}

}  // namespace
