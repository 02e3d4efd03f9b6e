#include <gtest/gtest.h>

#include <cstring>

#include "sound/sound_system.h"
#include "sound/stream.h"

namespace {

struct Calls {
    const char* opened_name = nullptr;
    void* closed = nullptr;
    void* read_buffer = nullptr;
    int32_t read_size = 0;
    void* read_handle = nullptr;
    void* seek_handle = nullptr;
    int32_t seek_offset = 0;
    int32_t seek_mode = 0;
    void* told = nullptr;
} calls;

int handle_storage;
void* const HANDLE = &handle_storage;

void* fake_open(const char* name) {
    calls.opened_name = name;
    return HANDLE;
}
void* failing_open(const char*) { return nullptr; }
void fake_close(void* handle) { calls.closed = handle; }
int32_t fake_read(void* buffer, int32_t size, void* handle) {
    calls.read_buffer = buffer;
    calls.read_size = size;
    calls.read_handle = handle;
    return 7;
}
void fake_seek(void* handle, int32_t offset, int32_t mode) {
    calls.seek_handle = handle;
    calls.seek_offset = offset;
    calls.seek_mode = mode;
}
int32_t fake_tell(void* handle) {
    calls.told = handle;
    return 1234;
}

void register_fakes() { snd_set_stream_callbacks(fake_open, fake_close, fake_read, fake_seek, fake_tell); }

class StreamCallbacksTest : public ::testing::Test {
protected:
    void SetUp() override { calls = {}; }
    void TearDown() override { snd_set_stream_callbacks(nullptr, nullptr, nullptr, nullptr, nullptr); }
};

TEST_F(StreamCallbacksTest, ALoadReadsThroughTheRegisteredFive) {
    register_fakes();
    EXPECT_TRUE(snd_stream_callbacks_registered());
    SongLoadReport report;
    // Seven bytes of whatever the fake read leaves in the buffer are not a module.
    EXPECT_EQ(song_load_from_stream("song.xm", nullptr, &report), nullptr);
    EXPECT_EQ(report.error, SONG_LOAD_NOT_XM);
    EXPECT_STREQ(calls.opened_name, "song.xm");
    EXPECT_EQ(calls.seek_handle, HANDLE);
    EXPECT_EQ(calls.read_handle, HANDLE);
    EXPECT_EQ(calls.closed, HANDLE);
}

class OneNullCallback : public StreamCallbacksTest, public ::testing::WithParamInterface<int> {};

TEST_P(OneNullCallback, ClearsAllFiveAfterACompleteRegistration) {
    register_fakes();
    int missing = GetParam();
    snd_set_stream_callbacks(missing == 0 ? nullptr : fake_open, missing == 1 ? nullptr : fake_close,
                             missing == 2 ? nullptr : fake_read, missing == 3 ? nullptr : fake_seek,
                             missing == 4 ? nullptr : fake_tell);
    EXPECT_FALSE(snd_stream_callbacks_registered());
    // Not even the callbacks that were given are used.
    SongLoadReport report;
    EXPECT_EQ(song_load_from_stream("song.xm", nullptr, &report), nullptr);
    EXPECT_EQ(report.error, SONG_LOAD_BAD_ARGUMENT);
    EXPECT_EQ(calls.opened_name, nullptr);
    EXPECT_FALSE(snd_init(44100, 0));
}

INSTANTIATE_TEST_SUITE_P(EachMember, OneNullCallback, ::testing::Range(0, 5));

TEST_F(StreamCallbacksTest, OperationsPassTheirArgumentsToTheCallbacks) {
    register_fakes();
    StreamFile* file = stream_open("song.xm");
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(calls.opened_name, "song.xm");
    EXPECT_EQ(file->handle, HANDLE);

    char buffer[16];
    EXPECT_EQ(stream_read(buffer, 16, file), 7);
    EXPECT_EQ(calls.read_buffer, buffer);
    EXPECT_EQ(calls.read_size, 16);
    EXPECT_EQ(calls.read_handle, HANDLE);

    stream_seek(file, -3, STREAM_SEEK_CUR);
    EXPECT_EQ(calls.seek_handle, HANDLE);
    EXPECT_EQ(calls.seek_offset, -3);
    EXPECT_EQ(calls.seek_mode, STREAM_SEEK_CUR);

    EXPECT_EQ(stream_tell(file), 1234);
    EXPECT_EQ(calls.told, HANDLE);

    stream_close(file);
    EXPECT_EQ(calls.closed, HANDLE);
}

TEST_F(StreamCallbacksTest, NullStreamFileIsTolerated) {
    register_fakes();
    char buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(stream_read(buffer, 4, nullptr), 0);
    EXPECT_EQ(stream_tell(nullptr), 0);
    stream_seek(nullptr, 10, STREAM_SEEK_SET);
    stream_close(nullptr);
    EXPECT_EQ(calls.read_handle, nullptr);
    EXPECT_EQ(calls.told, nullptr);
    EXPECT_EQ(calls.seek_handle, nullptr);
    EXPECT_EQ(calls.closed, nullptr);
}

TEST_F(StreamCallbacksTest, FailedOpenGivesNoStreamFile) {
    snd_set_stream_callbacks(failing_open, fake_close, fake_read, fake_seek, fake_tell);
    EXPECT_EQ(stream_open("song.xm"), nullptr);
    EXPECT_EQ(calls.closed, nullptr);
}

TEST_F(StreamCallbacksTest, NothingOpensWithoutARegistration) { EXPECT_EQ(stream_open("song.xm"), nullptr); }

}  // namespace
