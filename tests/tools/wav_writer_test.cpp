/*
 * Tests WavWriter and the free WAV header functions. Each writer is used in the order open, then
 * any number of writes, then finish or abandon. Until finish, the frames go to a hidden file in
 * the target's folder; finish moves that file to the target name, while abandon or destruction
 * removes it and leaves any existing file alone. The header tests decode wav_header's bytes field
 * by field, checking sizes, format tags and the limit in wav_data_fits. TemporaryFolder and
 * read_wav come from the shared render fixture.
 */
#include "tools/wav/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/tools/render_fixture.h"

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(WavWriter, WritesACanonicalFileUnderItsNameWhenFinished) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "out.wav";
    // With 2 channels, write counts frames, so first is written as 2 frames and second as 1.
    const int16_t first[] = {1, -2, 3, -4};
    const int16_t second[] = {32767, -32768};
    WavWriter wav;
    ASSERT_TRUE(wav.open(path.string(), 44100, 2)) << wav.error();
    ASSERT_TRUE(wav.write(first, 2));
    ASSERT_TRUE(wav.write(second, 1));

    // Until then the frames are in a hidden file of the same folder.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::path(wav.temporary_path()).parent_path(), folder.path());
    EXPECT_EQ(folder.entries().size(), 1u);
    // rfind with position 0 is a prefix test: the hidden name must start with ".out.wav.".
    EXPECT_EQ(folder.entries().front().rfind(".out.wav.", 0), 0u) << folder.entries().front();

    ASSERT_TRUE(wav.finish()) << wav.error();
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.wav"});
    EXPECT_TRUE(wav.temporary_path().empty());
    const WavFile file = read_wav(path);
    ASSERT_TRUE(file.canonical) << file.problem;
    EXPECT_EQ(file.samples, (std::vector<int16_t>{1, -2, 3, -4, 32767, -32768}));
}

TEST(WavWriter, FileGetsTheModeAPlainCreateWouldGive) {
    TemporaryFolder folder;
    // A umask of 027 turns the default 0666 of a plain create into 0640. The mask is restored
    // before any assertion, so a failure cannot leave it changed.
    const mode_t old_mask = umask(027);
    WavWriter wav;
    const bool written = wav.open((folder.path() / "out.wav").string(), 44100, 2) && wav.finish();
    umask(old_mask);
    ASSERT_TRUE(written) << wav.error();
    struct stat status {};
    ASSERT_EQ(stat((folder.path() / "out.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(WavWriter, AbandonedOrDroppedLeavesAnEarlierFileAsItWas) {
    TemporaryFolder folder;
    const fs::path path = folder.write("out.wav", {'o', 'l', 'd'});
    const int16_t frame[] = {5, 5};
    {
        WavWriter wav;
        ASSERT_TRUE(wav.open(path.string(), 44100, 2));
        ASSERT_TRUE(wav.write(frame, 1));
        wav.abandon();
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.wav"});
        ASSERT_TRUE(wav.open(path.string(), 44100, 2));
        ASSERT_TRUE(wav.write(frame, 1));
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(contents(path), "old");
}

TEST(WavWriter, FolderThatCannotTakeTheFileIsReportedWithThePath) {
    TemporaryFolder folder;
    const fs::path not_a_folder = folder.write("plain", {1});
    // Covers two failures: the parent folder does not exist, and the parent is a regular file.
    for (const fs::path& path : {folder.path() / "missing" / "out.wav", not_a_folder / "out.wav"}) {
        WavWriter wav;
        EXPECT_FALSE(wav.open(path.string(), 44100, 2));
        EXPECT_EQ(wav.error().rfind(path.string() + ": cannot create: ", 0), 0u) << wav.error();
        // After a failed open, finish also fails and nothing is created.
        EXPECT_FALSE(wav.finish());
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"plain"});
}

// Little-endian readers; u32_at joins two 16-bit halves.
uint32_t u16_at(const std::vector<uint8_t>& bytes, size_t at) { return bytes[at] | uint32_t(bytes[at + 1]) << 8; }
uint32_t u32_at(const std::vector<uint8_t>& bytes, size_t at) {
    return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}
std::string tag_at(const std::vector<uint8_t>& bytes, size_t at) {
    return {bytes.begin() + long(at), bytes.begin() + long(at) + 4};
}

// A float file's header: format tag 3 with an empty extension, and the "fact" chunk with the
// frames, as a format other than PCM has it; the largest sizes when the length is not known.
TEST(WavHeader, FloatFramesHaveTheirFormatTagAndFrameCount) {
    const std::vector<uint8_t> header = wav_header({48000, 2, WavSamples::float32}, 800);
    // 58 bytes = 12 for RIFF/WAVE + 26 for fmt with an 18-byte body + 12 for fact + 8 for the data
    // chunk header. The RIFF size is 58 − 8 + 800 = 850.
    ASSERT_EQ(header.size(), 58u);
    ASSERT_EQ(int32_t(header.size()), wav_header_bytes(WavSamples::float32));
    EXPECT_EQ(tag_at(header, 0), "RIFF");
    EXPECT_EQ(u32_at(header, 4), 50u + 800u);
    EXPECT_EQ(tag_at(header, 8), "WAVE");
    EXPECT_EQ(tag_at(header, 12), "fmt ");
    EXPECT_EQ(u32_at(header, 16), 18u);
    EXPECT_EQ(u16_at(header, 20), 3u);  // IEEE float
    EXPECT_EQ(u16_at(header, 22), 2u);
    EXPECT_EQ(u32_at(header, 24), 48000u);
    EXPECT_EQ(u32_at(header, 28), 48000u * 8);
    EXPECT_EQ(u16_at(header, 32), 8u);
    EXPECT_EQ(u16_at(header, 34), 32u);
    EXPECT_EQ(u16_at(header, 36), 0u);
    EXPECT_EQ(tag_at(header, 38), "fact");
    EXPECT_EQ(u32_at(header, 42), 4u);
    // 800 data bytes divided by 8 bytes a frame (2 channels × 4 bytes) gives 100 frames.
    EXPECT_EQ(u32_at(header, 46), 100u);
    EXPECT_EQ(tag_at(header, 50), "data");
    EXPECT_EQ(u32_at(header, 54), 800u);

    const std::vector<uint8_t> streamed = wav_header({48000, 2, WavSamples::float32}, std::nullopt);
    // Offsets 4, 46 and 54 hold the RIFF size, the fact frame count and the data size.
    for (size_t at : {4u, 46u, 54u}) EXPECT_EQ(u32_at(streamed, at), 0xFFFFFFFFu) << at;
    // 50 header bytes counted in the RIFF size plus the data must stay within 32 bits, so
    // 0xFFFFFFFF − 50 fits and one byte more does not.
    EXPECT_TRUE(wav_data_fits(0xFFFFFFFFull - 50, WavSamples::float32));
    EXPECT_FALSE(wav_data_fits(0xFFFFFFFFull - 49, WavSamples::float32));
}

// A mono PCM header: one channel, two bytes a frame.
TEST(WavHeader, MonoPcmHasOneChannel) {
    const std::vector<uint8_t> header = wav_header({22050, 1}, 10);
    // 44 bytes = 12 + 24 for fmt with a 16-byte body + 8 for data; a PCM header has no fact chunk.
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(u16_at(header, 20), 1u);
    EXPECT_EQ(u16_at(header, 22), 1u);
    EXPECT_EQ(u32_at(header, 28), 22050u * 2);
    EXPECT_EQ(u16_at(header, 32), 2u);
    EXPECT_EQ(u16_at(header, 34), 16u);
    EXPECT_EQ(u32_at(header, 40), 10u);
}

TEST(WavWriter, DataBeyondWhatTheSizesCanSayIsRefused) {
    TemporaryFolder folder;
    const int16_t frame[] = {0, 0};
    WavWriter wav;
    ASSERT_TRUE(wav.open((folder.path() / "out.wav").string(), 44100, 2));
    ASSERT_TRUE(wav.write(frame, 1));
    // Checked before anything is read from the samples.
    EXPECT_FALSE(wav.write(frame, WavWriter::MAX_DATA_BYTES / 4));
    EXPECT_NE(wav.error().find("too long for a WAV file"), std::string::npos) << wav.error();
    EXPECT_TRUE(folder.entries().empty());
    EXPECT_FALSE(wav.finish());
}

}  // namespace
