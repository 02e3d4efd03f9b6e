#include "tools/wav/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/tools/render_fixture.h"

namespace {

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(WavWriter, WritesACanonicalFileUnderItsNameWhenFinished) {
    TemporaryFolder folder;
    const fs::path path = folder.path() / "out.wav";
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
    for (const fs::path& path : {folder.path() / "missing" / "out.wav", not_a_folder / "out.wav"}) {
        WavWriter wav;
        EXPECT_FALSE(wav.open(path.string(), 44100, 2));
        EXPECT_EQ(wav.error().rfind(path.string() + ": cannot create: ", 0), 0u) << wav.error();
        EXPECT_FALSE(wav.finish());
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"plain"});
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
