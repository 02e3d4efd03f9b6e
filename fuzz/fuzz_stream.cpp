// libFuzzer target: the resource stream, driven by a byte string of reads, seeks, tells and
// reopens on two handles at once, one called directly and one through the StreamFile operations
// over a reel_stream of its callbacks, whose user pointer each callback checks. A model position checks every result:
// the position stays within 0..size, a read returns exactly the bytes at the position, and a seek lands where its mode
// says. The data and every read buffer are allocated to their exact size, so a copy from or to outside them is an
// address-sanitizer finding.
//
// Input: a 16-bit little-endian data length (taken modulo what the input holds), the data, then
// operations of one opcode byte each with their operands.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "app/resource_stream.h"
#include "fuzz/fuzz_input.h"
#include "platform/resources.h"
#include "sound/stream.h"

namespace {

using namespace reel;

// What every callback of the stream must get back.
int user_storage;
void* const USER = &user_storage;

void expect_user(void* user) { expect(user == USER, "a stream callback did not get the stream's user pointer"); }

// The resource stream's callbacks as a reel_stream: what the intro hands the engine.
reel_stream resource_stream() {
    return reel_stream{sizeof(reel_stream),
                       [](void* user, const char* name) {
                           expect_user(user);
                           return res_open(name);
                       },
                       [](void* user, void* handle) {
                           expect_user(user);
                           res_close(handle);
                       },
                       [](void* user, void* handle, void* buffer, int32_t count) {
                           expect_user(user);
                           return res_read(buffer, count, handle);
                       },
                       [](void* user, void* handle, int32_t offset, int32_t mode) {
                           expect_user(user);
                           res_seek(handle, offset, mode);
                       },
                       [](void* user, void* handle) {
                           expect_user(user);
                           return res_tell(handle);
                       },
                       nullptr,
                       USER};
}

// One open stream, reached either directly through the callbacks or through a StreamFile.
struct Handle {
    bool through_stream_file;
    void* handle = nullptr;
    StreamFile* file = nullptr;
    int64_t model_position = 0;

    void open() {
        if (through_stream_file) {
            // The record need only live during the open.
            const reel_stream callbacks = resource_stream();
            file = stream_open(&callbacks, "fuzz.xm");
            expect(file != nullptr);
        } else {
            handle = res_open("");
            expect(handle != nullptr);
        }
        model_position = 0;
    }
    void close() {
        if (through_stream_file) {
            stream_close(file);
        } else {
            res_close(handle);
        }
    }
    int32_t read(void* buffer, int32_t count) {
        return through_stream_file ? stream_read(buffer, count, file) : res_read(buffer, count, handle);
    }
    void seek(int32_t offset, int32_t mode) {
        if (through_stream_file) {
            stream_seek(file, offset, mode);
        } else {
            res_seek(handle, offset, mode);
        }
    }
    int32_t tell() { return through_stream_file ? stream_tell(file) : res_tell(handle); }
};

void check_read(Handle& stream, const uint8_t* data, int32_t size, int32_t count) {
    // Exactly as large as what the read may copy, so that copying more overflows it.
    const int64_t expected = std::clamp<int64_t>(count, 0, size - stream.model_position);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(expected)]);
    const int32_t n = stream.read(buffer.get(), count);
    expect(n == expected);
    expect(n == 0 || std::memcmp(buffer.get(), data + stream.model_position, static_cast<size_t>(n)) == 0);
    stream.model_position += n;
}

void check_seek(Handle& stream, int32_t size, int32_t offset, int32_t mode) {
    stream.seek(offset, mode);
    int64_t position = stream.model_position;
    switch (mode & 0xFF) {
        case REEL_SEEK_SET: position = offset; break;
        case REEL_SEEK_CUR: position += offset; break;
        case REEL_SEEK_END: position = size; break;
        default: break;
    }
    stream.model_position = std::clamp<int64_t>(position, 0, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t byte_count) {
    FuzzInput input{bytes, byte_count};
    const uint32_t wanted = input.take(2);
    const auto size = static_cast<int32_t>(wanted % (input.size - input.at + 1));
    std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(data.get(), bytes + input.at, static_cast<size_t>(size));
    input.at += static_cast<size_t>(size);

    const EmbeddedResource table[] = {
        {"BITMAP", nullptr, 101, nullptr, 0},
        {"XM", "TRACK", 0, data.get(), static_cast<size_t>(size)},
    };
    platform::set_resource_table(table, std::size(table));

    Handle streams[2] = {{false}, {true}};
    for (Handle& stream : streams) stream.open();
    while (!input.empty()) {
        const uint8_t op = input.take(1);
        Handle& stream = streams[op >> 7];
        switch (op & 7) {
            case 0: check_read(stream, data.get(), size, static_cast<int32_t>(input.take(4))); break;
            case 1: check_read(stream, data.get(), size, static_cast<int8_t>(input.take(1))); break;
            case 2: check_read(stream, data.get(), size, 1); break;
            case 3: {
                const auto offset = static_cast<int32_t>(input.take(4));
                // Modes above 255 test that only the low 8 bits count.
                const int32_t mode = input.take(1) | (op & 0x40 ? 0x100 : 0) | (op & 0x20 ? INT32_MIN : 0);
                check_seek(stream, size, offset, mode);
                break;
            }
            case 4: check_seek(stream, size, static_cast<int8_t>(input.take(1)), REEL_SEEK_CUR); break;
            case 5: check_seek(stream, size, static_cast<int8_t>(input.take(1)), REEL_SEEK_SET); break;
            case 6:
                stream.close();
                stream.open();
                break;
            default: break;
        }
        expect(stream.tell() == stream.model_position);
        expect(stream.model_position >= 0 && stream.model_position <= size);
    }
    for (Handle& stream : streams) stream.close();
    platform::set_resource_table(nullptr, 0);
    return 0;
}
