// The writer's bytes, read at the offsets of the file format (not through the loader).
#include <gtest/gtest.h>

#include <cstring>

#include "tools/xm_writer/xm_writer.h"

namespace {

// Reads a little-endian 16-bit value; at() throws std::out_of_range on an offset past the end, so
// a short file fails the test instead of being read beyond its bytes. For example, bytes 0x14,
// 0x01 give 0x0114 = 276.
uint16_t le16(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

// The low half comes first, so offset 60 holding 14 01 00 00 reads as 276.
uint32_t le32(const std::vector<uint8_t>& bytes, size_t offset) {
    return le16(bytes, offset) | static_cast<uint32_t>(le16(bytes, offset + 2)) << 16;
}

TEST(XmWriter, ModuleHeaderAndPackedPattern) {
    XmModule module;
    module.channels = 2;
    module.orders = {1, 0, 1};
    module.restart_position = 1;
    module.speed = 3;
    module.bpm = 140;
    module.patterns = {XmPattern{.rows = 2}, XmPattern{.rows = 1}};
    // Pattern 1, row 0, channel 1, the same argument order as the loops below, which go over rows
    // with cell(0, row, channel); channel 0 of that row stays empty.
    module.cell(1, 0, 1) = {.note = 49};
    std::vector<uint8_t> bytes = write_xm(module);

    EXPECT_EQ(std::memcmp(bytes.data(), "Extended Module: ", 17), 0);
    EXPECT_EQ(bytes[37], 0x1A);
    // The header size counts from offset 60, so the first pattern starts at 60 + 276 = 336, the
    // offset used below.
    EXPECT_EQ(le32(bytes, 60), 276u);
    EXPECT_EQ(le16(bytes, 64), 3);  // song length
    EXPECT_EQ(le16(bytes, 66), 1);  // restart
    EXPECT_EQ(le16(bytes, 68), 2);  // channels
    EXPECT_EQ(le16(bytes, 70), 2);  // patterns
    EXPECT_EQ(le16(bytes, 72), 0);  // instruments
    EXPECT_EQ(le16(bytes, 74), 1);  // linear
    EXPECT_EQ(le16(bytes, 76), 3);
    EXPECT_EQ(le16(bytes, 78), 140);
    // The order table starts at 80 and holds 1, 0, 1; byte 83 lies past the song length of 3 and
    // must be zero.
    EXPECT_EQ(bytes[80], 1);
    EXPECT_EQ(bytes[82], 1);
    EXPECT_EQ(bytes[83], 0);

    size_t first = 336;  // pattern 0: no cells given, stored without data
    // Each pattern header is 9 bytes: its length, a packing byte at +4, the row count at +5 and
    // the packed size at +7; a size of 0 means no data follows.
    EXPECT_EQ(le32(bytes, first), 9u);
    EXPECT_EQ(le16(bytes, first + 5), 2);
    EXPECT_EQ(le16(bytes, first + 7), 0);
    // Pattern 0 has no data, so pattern 1's header starts right after pattern 0's 9 header bytes.
    size_t second = first + 9;
    EXPECT_EQ(le16(bytes, second + 5), 1);
    EXPECT_EQ(le16(bytes, second + 7), 3);  // an empty cell, then a note-only cell
    // 0x80 alone packs an empty cell; 0x81 adds the note bit, so one note byte (49) follows it.
    EXPECT_EQ(bytes[second + 9], 0x80);
    EXPECT_EQ(bytes[second + 10], 0x81);
    EXPECT_EQ(bytes[second + 11], 49);
    EXPECT_EQ(bytes.size(), second + 12);
}

TEST(XmWriter, InstrumentHeaderAndDeltaCodedSamples) {
    XmModule module;
    module.patterns = {XmPattern{.rows = 1}};
    XmInstrument& instrument = module.instruments.emplace_back();
    instrument.fadeout = 300;
    instrument.volume_envelope = {.points = {{0, 64}, {10, 0}}, .sustain = 1, .flags = XM_ENVELOPE_ON};
    instrument.samples.push_back(XmSample{.pcm = {10, 0, 5}});
    instrument.samples.push_back(XmSample{
        .pcm = {1000, -1000}, .sixteen_bit = true, .loop = XmLoop::pingpong, .loop_start = 1, .loop_length = 1});
    std::vector<uint8_t> bytes = write_xm(module);

    // The file header, then pattern 0's 9-byte header with no data, so the instrument header
    // starts at offset 345.
    size_t start = 336 + 9;
    EXPECT_EQ(le32(bytes, start), 263u);
    EXPECT_EQ(le16(bytes, start + 27), 2);
    // Volume points start at +129, each as two 16-bit values (position, value), so the second
    // point's position is at +133.
    EXPECT_EQ(le16(bytes, start + 129 + 4), 10);  // second volume point's position
    EXPECT_EQ(bytes[start + 225], 2);             // volume points
    EXPECT_EQ(bytes[start + 227], 1);             // volume sustain
    EXPECT_EQ(bytes[start + 233], XM_ENVELOPE_ON);
    EXPECT_EQ(le16(bytes, start + 239), 300);

    // The sample headers follow the instrument header, 40 bytes each; the first sample is 8-bit,
    // so its length of 3 frames is 3 bytes and its type byte at +14 is 0.
    size_t header = start + 263;
    EXPECT_EQ(le32(bytes, header), 3u);
    EXPECT_EQ(bytes[header + 14], 0);
    // Lengths and loop points are in bytes: 2 sixteen-bit frames make 4 bytes, and a loop start of
    // frame 1 becomes byte 2.
    EXPECT_EQ(le32(bytes, header + 40), 4u);      // 16-bit length in bytes
    EXPECT_EQ(le32(bytes, header + 40 + 4), 2u);  // loop start in bytes
    EXPECT_EQ(bytes[header + 40 + 14], 0x12);
    // The sample data follows both 80 bytes of headers, in sample order.
    size_t data = header + 80;
    // Each value is stored as the difference from the previous one: 10, then 0 - 10 = -10 (246 as
    // a byte), then 5 - 0 = 5.
    EXPECT_EQ(bytes[data], 10);
    EXPECT_EQ(bytes[data + 1], 246);
    EXPECT_EQ(bytes[data + 2], 5);
    // The 16-bit sample restarts from zero: 1000, then -1000 - 1000 = -2000.
    EXPECT_EQ(static_cast<int16_t>(le16(bytes, data + 3)), 1000);
    EXPECT_EQ(static_cast<int16_t>(le16(bytes, data + 5)), -2000);
    EXPECT_EQ(bytes.size(), data + 7);
}

}  // namespace
