// However large the values in a small module's headers, loading it never takes more than a few
// megabytes: the loader allocates nothing that the file cannot hold. Global operator new and
// delete are replaced in this executable by versions that track the bytes held and their peak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#include "tests/song/damaged_support.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

// Prefix stored in front of every block; aligning it to max_align_t keeps the address handed out
// after it as aligned as malloc's own.
struct alignas(std::max_align_t) BlockHeader {
    size_t size;
};

// Bytes held right now through the replaced operators, and the highest count reached since a test
// last reset the peak to the current holding.
size_t held_bytes = 0;
size_t peak_bytes = 0;

// One malloc holds both the header and the block; the size is recorded for delete and the peak is
// raised; a failed malloc throws, as a standard new must.
void* counted_new(size_t size) {
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) throw std::bad_alloc();
    header->size = size;
    held_bytes += size;
    peak_bytes = std::max(peak_bytes, held_bytes);
    return header + 1;
}

// Steps back over the header to find the size recorded at allocation, so every delete form works
// without being told the size.
void counted_delete(void* block) noexcept {
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    held_bytes -= header->size;
    std::free(header);
}

}  // namespace

// The plain, array and nothrow forms all go through counted_new, so every allocation the loader
// makes with them is counted.
void* operator new(size_t size) { return counted_new(size); }
void* operator new[](size_t size) { return counted_new(size); }
// The nothrow form turns a failed allocation into a null result instead of an exception.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { counted_delete(block); }
void operator delete[](void* block) noexcept { counted_delete(block); }
// The size passed to sized delete is ignored; the size recorded in the header is what gets
// subtracted.
void operator delete(void* block, size_t) noexcept { counted_delete(block); }
void operator delete[](void* block, size_t) noexcept { counted_delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { counted_delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { counted_delete(block); }

namespace {

// Each hostile file stays within 4 KiB, while loading it may raise the peak by at most 8 MiB.
constexpr size_t MAX_FILE_BYTES = 4096;
constexpr size_t MAX_LOAD_BYTES = size_t{8} << 20;

// build shapes the module before it is written; patch then edits the written bytes and by default
// leaves them alone.
struct HostileCase {
    const char* name;
    std::function<void(XmModule&)> build;
    std::function<void(std::vector<uint8_t>&)> patch = [](std::vector<uint8_t>&) {};
};

// Header sizes that the writer would pad out to are set in the written bytes instead.
void set_u32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    // Stores the value little-endian; at() throws if the field runs past the bytes instead of
    // writing beyond them.
    for (size_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Offset of the module header's size field.
constexpr size_t MODULE_HEADER_SIZE_OFFSET = 60;
// The module header's 276 bytes, counted from offset 60, end at 336; with no patterns stored, the
// first instrument and its size field start there.
constexpr size_t FIRST_INSTRUMENT_WITHOUT_PATTERNS = 60 + 276;

// Names each parameterized case by its name field in test output.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class SmallHostileModule : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SmallHostileModule, LoadsWithinAFewMegabytes) {
    XmModule module;
    // Every case starts from one order and one enveloped instrument, which build and patch then
    // damage.
    module.orders = {0};
    module.instruments = {enveloped_instrument()};
    GetParam().build(module);
    std::vector<uint8_t> bytes = write_xm(module);
    GetParam().patch(bytes);
    // Keeps each case small, so growth past 8 MiB could only come from what headers claim, not
    // from bytes the file holds.
    ASSERT_LE(bytes.size(), MAX_FILE_BYTES);

    const size_t held_before = held_bytes;
    // Resetting the peak to the current holding makes peak minus held_before the most the load
    // added at any moment.
    peak_bytes = held_bytes;
    SongPtr song = load_song_from_memory(std::move(bytes));
    EXPECT_LE(peak_bytes - held_before, MAX_LOAD_BYTES);
    // A refused file passes on memory alone; a loaded one must also keep the record invariants and
    // play five blocks.
    if (!song) return;
    ASSERT_EQ(song_violation(records_of(song)), "");
    play_blocks(song.get(), 5);
}

XmPattern empty_pattern(uint16_t rows) { return XmPattern{.rows = rows}; }

// A pattern that says it has data and holds one byte of it.
XmPattern pattern_claiming_data(uint16_t rows) { return XmPattern{.rows = rows, .data = std::vector<uint8_t>{0x80}}; }

INSTANTIATE_TEST_SUITE_P(
    Headers, SmallHostileModule,
    ::testing::Values(
        HostileCase{"EmptyPatternsOfAllRowsOnAllChannels",
                    [](XmModule& m) {
                        // 256 patterns of 256 rows on 256 channels would be 16,777,216 cells if
                        // all were allocated, far beyond 8 MiB even at one byte a cell.
                        m.channels = 256;
                        m.patterns.assign(256, empty_pattern(256));
                    }},
        HostileCase{"OrdersNamingEveryMissingPattern",
                    [](XmModule& m) {
                        // The orders name patterns 255 down to 0, and none of them is stored.
                        m.channels = 256;
                        m.orders.clear();
                        for (int p = 255; p >= 0; --p) m.orders.push_back(static_cast<uint8_t>(p));
                    }},
        HostileCase{"RowsAndChannelsBeyondTheirLimits",
                    [](XmModule& m) {
                        // 65535 channels and rows lie past the 256 limits; the case only bounds
                        // memory, whether the load refuses the file or not.
                        m.channels = 65535;
                        m.patterns = {pattern_claiming_data(65535)};
                    }},
        HostileCase{"MostRowsOnMostChannelsClaimingData",
                    [](XmModule& m) {
                        // 200 patterns × 256 rows × 256 channels claim 13,107,200 cells backed by
                        // one byte each.
                        m.channels = 256;
                        m.patterns.assign(200, pattern_claiming_data(256));
                    }},
        // Each stores a note and then too little data for its cells: the loader keeps cells for one
        // such pattern's worth in all, not 200 times 65,536.
        HostileCase{"DamagedPatternsOfAllRowsOnAllChannels",
                    [](XmModule& m) {
                        m.channels = 256;
                        // 0x81 then 49 packs only a note into the first cell, leaving 65,535 cells
                        // of each pattern with no data.
                        m.patterns.assign(200, XmPattern{.rows = 256, .data = std::vector<uint8_t>{0x81, 49}});
                    }},
        HostileCase{"PatternCountBeyondTheFile", [](XmModule& m) { m.pattern_count = 65535; }},
        HostileCase{"HugeSampleLengths",
                    [](XmModule& m) {
                        // Lengths just under 2 GiB each, alternating 8-bit and 16-bit, against a
                        // file of at most 4 KiB.
                        XmInstrument& instrument = m.instruments[0];
                        instrument.samples.resize(16);
                        for (size_t j = 0; j < 16; ++j) {
                            instrument.samples[j].sixteen_bit = j % 2 == 1;
                            instrument.samples[j].length_bytes = 0x7FFFFFFF - static_cast<uint32_t>(j);
                        }
                    }},
        HostileCase{"SampleLengthsSummingBeyondTheFile",
                    [](XmModule& m) {
                        // Sixteen samples claim 2800 bytes each, 44,800 in all, but only the first
                        // stores any.
                        XmInstrument& instrument = m.instruments[0];
                        instrument.samples.assign(16, XmSample{});
                        instrument.samples[0].pcm.assign(2800, 1);
                        for (XmSample& sample : instrument.samples) sample.length_bytes = 2800;
                    }},
        HostileCase{"InstrumentCountBeyondTheFile", [](XmModule& m) { m.instrument_count = 32767; }},
        HostileCase{"InstrumentsRereadingOneHeader",
                    [](XmModule& m) {
                        // A header size of 0 gives the reader nothing to step past between the
                        // 32767 claimed instruments.
                        m.instruments = {XmInstrument{.header_size = 0}};
                        m.instrument_count = 32767;
                    }},
        HostileCase{"InstrumentHeaderSizeBeyondTheFile", [](XmModule&) {},
                    [](std::vector<uint8_t>& bytes) { set_u32(bytes, FIRST_INSTRUMENT_WITHOUT_PATTERNS, 0x7FFFFFFF); }},
        HostileCase{"ModuleHeaderSizeBeyondTheFile", [](XmModule&) {},
                    [](std::vector<uint8_t>& bytes) { set_u32(bytes, MODULE_HEADER_SIZE_OFFSET, 0x7FFFFFF0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Loading a sample holds its 16-bit frames and, while an 8-bit sample is widened to them, its
// data at its own width: three bytes a frame at the peak for 8-bit data, two for 16-bit.
TEST(SampleLoad, StagesTheDataAtItsOwnWidth) {
    // 1 Mi frames take 2 MiB as 16-bit frames, plus 1 MiB staged for 8-bit data; the 64 KiB of
    // slack covers the rest of the song.
    constexpr size_t FRAMES = size_t{1} << 20;
    constexpr size_t REST_OF_THE_SONG = size_t{64} << 10;
    for (bool sixteen_bit : {false, true}) {
        SCOPED_TRACE(sixteen_bit ? "16-bit" : "8-bit");
        XmModule module;
        module.orders = {0};
        module.instruments.emplace_back().samples.push_back(
            XmSample{.pcm = std::vector<int16_t>(FRAMES, 3), .sixteen_bit = sixteen_bit});
        use_memory_stream(write_xm(module));
        const size_t held_before = held_bytes;
        peak_bytes = held_bytes;
        SongPtr song(load_through_memory_stream("sample.xm", nullptr));
        ASSERT_TRUE(song);
        ASSERT_EQ(records_of(song).instruments[0].samples[0]->length, FRAMES);
        // Only 8-bit data needs a staging copy at its own width, one byte a frame; 16-bit data
        // adds nothing to the bound.
        const size_t staged = sixteen_bit ? 0 : FRAMES;
        EXPECT_LE(peak_bytes - held_before, 2 * FRAMES + staged + REST_OF_THE_SONG);
        // The strict lower bound shows the frames and any staged copy are held at the same moment
        // at the peak.
        EXPECT_GT(peak_bytes - held_before, 2 * FRAMES + staged);
    }
}

}  // namespace
