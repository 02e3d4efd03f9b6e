// The modules that Debian's game packages install: each loads, and what the loader made of it
// matches the file, read here with an independent walk over its headers (patterns found by their
// packed sizes, instruments by their header and sample sizes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include <reel/reel.h>
#include "records/records.h"
#include "sound/stream.h"
#include "tests/song/damaged_support.h"
#include "tests/support/installed_modules.h"
#include "tests/support/memory_stream.h"

namespace {

using namespace reel;

namespace fs = std::filesystem;

// Reads the whole file into memory. A file that cannot be opened gives an empty vector, which the
// size assertion in LoadsAsTheFileSays rejects.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Little-endian reader over borrowed bytes: bytes 0x34 0x12 at an offset give u16 0x1234. Every
// access goes through at(), so an offset past the end throws std::out_of_range and fails the test
// instead of reading beyond the vector. It holds a reference, so the vector must outlive the view.
struct FileView {
    const std::vector<uint8_t>& bytes;
    uint32_t u8(size_t offset) const { return bytes.at(offset); }
    uint32_t u16(size_t offset) const { return u8(offset) | u8(offset + 1) << 8; }
    uint32_t u32(size_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
};

// One sample header as the independent walk sees it, counted in frames rather than the bytes the
// file stores.
struct SampleFacts {
    uint32_t frames;
    int32_t loop_mode;  // as reel_sample_info has it: 0 none, 1 forward, 2 ping-pong
    // 16 when type bit 0x10 is set, else 8.
    int32_t file_bits;
};

// Header fields copied as stored, with each stored pattern's row count and each instrument's
// samples in file order.
struct ModuleFacts {
    int song_length, restart_position, channels, file_patterns, instruments, flags, speed, bpm;
    std::vector<uint8_t> orders;
    std::vector<int> rows;
    std::vector<std::vector<SampleFacts>> samples;
};

// Walks the file without the loader: fixed fields from offset 64, the order table from 80, then
// patterns and instruments back to back, starting at 60 plus the header size stored at 60. Each
// size read moves every later offset, so a misread shows as failed comparisons or an out_of_range
// throw.
ModuleFacts read_facts(const std::vector<uint8_t>& bytes) {
    FileView file{bytes};
    ModuleFacts facts{};
    facts.song_length = static_cast<int>(file.u16(64));
    facts.restart_position = static_cast<int>(file.u16(66));
    facts.channels = static_cast<int>(file.u16(68));
    facts.file_patterns = static_cast<int>(file.u16(70));
    facts.instruments = static_cast<int>(file.u16(72));
    facts.flags = static_cast<int>(file.u16(74));
    facts.speed = static_cast<int>(file.u16(76));
    facts.bpm = static_cast<int>(file.u16(78));
    // All 256 entries are copied whatever song_length is; later checks look only at the first
    // song_length. The caller must have at least 336 bytes.
    facts.orders.assign(bytes.begin() + 80, bytes.begin() + 80 + 256);
    size_t offset = 60 + file.u32(60);
    for (int p = 0; p < facts.file_patterns; ++p) {
        facts.rows.push_back(static_cast<int>(file.u16(offset + 5)));
        // The pattern header's own length (at +0) plus its packed data size (at +7) reaches the
        // next pattern: a 9-byte header with 0 packed bytes moves 9, an empty pattern.
        offset += file.u32(offset) + file.u16(offset + 7);
    }
    for (int i = 0; i < facts.instruments; ++i) {
        // The sample count is at +27; the sample headers start header_size bytes into the
        // instrument, 40 bytes each, and all their data follows the last header.
        uint32_t sample_count = file.u16(offset + 27);
        uint32_t header_size = file.u32(offset);
        size_t headers = offset + header_size;
        std::vector<SampleFacts>& samples = facts.samples.emplace_back();
        size_t data_bytes = 0;
        for (uint32_t j = 0; j < sample_count; ++j) {
            size_t header = headers + 40 * j;
            uint32_t length = file.u32(header);
            uint32_t loop_length = file.u32(header + 8);
            uint32_t type = file.u8(header + 14);
            // Bit 2 wins over bit 1: type 3 gives ping-pong, mode 2.
            int32_t mode = (type & 2) ? 2 : (type & 1) ? 1 : 0;
            // A 16-bit sample stores its length in bytes: 1000 bytes is 500 frames.
            uint32_t frames = (type & 0x10) ? length / 2 : length;
            // A loop of zero frames is expected as loop mode 0 whatever the type bits say.
            if ((type & 0x10 ? loop_length / 2 : loop_length) == 0) mode = 0;
            samples.push_back({frames, mode, (type & 0x10) ? 16 : 8});
            // Summed in bytes, because the data of all of this instrument's samples follows its
            // headers.
            data_bytes += length;
        }
        offset = headers + 40 * sample_count + data_bytes;
    }
    return facts;
}

class RealModule : public ::testing::TestWithParam<std::string> {};

TEST_P(RealModule, LoadsAsTheFileSays) {
    std::vector<uint8_t> bytes = file_bytes(GetParam());
    // 336 is 80 plus 256, the end of the order table read_facts copies.
    ASSERT_GT(bytes.size(), 336u);
    // Checked before read_facts, so a file of another kind stops here instead of being walked as
    // XM.
    ASSERT_EQ(std::memcmp(bytes.data(), "Extended Module: ", 17), 0) << "not a plain (uncompressed) module";
    ModuleFacts facts = read_facts(bytes);

    reel_load_report report;
    SongPtr song(reel_song_load_from_file(GetParam().c_str(), &report));
    ASSERT_TRUE(song) << report.reason;
    // An empty warning means the loader found nothing damaged.
    EXPECT_STREQ(report.warning, "") << "a complete module";

    reel_song* loaded = song.get();
    reel_module_info info{};
    ASSERT_EQ(reel_song_module_info(loaded, &info), REEL_OK);
    EXPECT_EQ(reel_song_order_count(loaded), facts.song_length);
    EXPECT_EQ(info.restart_position, facts.restart_position);
    EXPECT_EQ(reel_song_channel_count(loaded), facts.channels);
    EXPECT_EQ(reel_song_instrument_count(loaded), facts.instruments);
    // Bit 0 of the flags is what the info reports as linear frequencies; the next line checks the
    // whole word is kept.
    EXPECT_EQ(info.linear_frequencies, (facts.flags & 1) != 0);
    EXPECT_EQ(records_of(song).flags, facts.flags) << "every flag as stored";
    EXPECT_EQ(info.speed, facts.speed);
    EXPECT_EQ(info.bpm, facts.bpm);
    for (int order = 0; order < facts.song_length; ++order) {
        EXPECT_EQ(reel_song_order_pattern(loaded, order), facts.orders[size_t(order)]) << order;
    }
    // The loader's count is the larger of the stored count and one past the highest pattern the
    // orders use: orders {0, 5} with 3 stored patterns give 6.
    int used = *std::max_element(facts.orders.begin(), facts.orders.begin() + facts.song_length) + 1;
    EXPECT_EQ(reel_song_pattern_count(loaded), std::max(used, facts.file_patterns));
    // Only stored patterns have rows in the file; ones added for order entries beyond them are not
    // checked.
    for (int p = 0; p < facts.file_patterns; ++p) EXPECT_EQ(reel_song_pattern_rows(loaded, p), facts.rows[p]) << p;
    for (int i = 0; i < facts.instruments; ++i) {
        const int sample_count = reel_song_sample_count(loaded, i);
        // Asserted, since the inner loop indexes facts.samples[i] by the loader's count.
        ASSERT_EQ(sample_count, static_cast<int>(facts.samples[i].size())) << i;
        for (int j = 0; j < sample_count; ++j) {
            reel_sample_info sample{};
            ASSERT_EQ(reel_song_sample_info(loaded, i, j, &sample), REEL_OK);
            EXPECT_EQ(sample.length, facts.samples[i][j].frames) << i << "/" << j;
            EXPECT_EQ(sample.loop_mode, facts.samples[i][j].loop_mode) << i << "/" << j;
            EXPECT_EQ(sample.file_bits, facts.samples[i][j].file_bits) << i << "/" << j;
            // Widened to 64 bits before adding, so a large start plus length cannot wrap.
            EXPECT_LE(uint64_t{sample.loop_start} + sample.loop_length, sample.length);
        }
    }

    // The same bytes through the in-memory stream give the same module.
    SongPtr from_memory = load_song_from_memory(bytes);
    ASSERT_TRUE(from_memory);
    const Song& from_file = records_of(song);
    const Song& through_memory = records_of(from_memory);
    EXPECT_EQ(through_memory.pattern_count, from_file.pattern_count);
    for (int p = 0; p < from_file.pattern_count; ++p) {
        // Row count times channel count NoteCells per pattern: 64 rows of 8 channels compare 512
        // cells byte for byte.
        size_t cells = static_cast<size_t>(from_file.patterns[p].row_count) * from_file.channel_count;
        ASSERT_EQ(std::memcmp(through_memory.patterns[p].cells, from_file.patterns[p].cells, cells * sizeof(NoteCell)),
                  0);
    }
}

// One damaged byte at the start of a pattern's packed data (a cell claiming all five fields) costs
// that pattern's cells and nothing else: the load succeeds, the warning names the pattern as xminfo
// lists it, and every other pattern and sample is as in the whole file.
TEST_P(RealModule, ADamagedPatternCostsOnlyItsOwnCells) {
    const std::vector<uint8_t> whole = file_bytes(GetParam());
    const ModuleFacts facts = read_facts(whole);
    // Two or more, so the damaged pattern (file_patterns / 2, pattern 1 of 2) is never the only
    // one checked.
    ASSERT_GE(facts.file_patterns, 2);
    const int damaged = facts.file_patterns / 2;
    FileView file{whole};
    size_t offset = 60 + file.u32(60);
    // The same walk as read_facts skips the patterns before the damaged one.
    for (int p = 0; p < damaged; ++p) offset += file.u32(offset) + file.u16(offset + 7);
    // An empty pattern has no packed byte to damage.
    ASSERT_GT(file.u16(offset + 7), 0u) << "pattern " << damaged << " has packed data";
    std::vector<uint8_t> bytes = whole;
    // Header length past the pattern's start is its first packed byte; only the copy changes, so
    // whole stays the reference.
    bytes.at(offset + file.u32(offset)) = 0x9F;

    // The intact load gives the cells and samples every undamaged part must match.
    SongPtr intact = load_song_from_memory(whole);
    ASSERT_TRUE(intact);
    use_memory_stream(bytes);
    reel_load_report report;
    SongPtr song(load_through_memory_stream("damaged.xm", &report));
    ASSERT_TRUE(song) << report.reason;
    const std::string named =
        "pattern " + std::to_string(damaged) + " of " + std::to_string(facts.file_patterns) + " is damaged";
    // rfind at position 0 checks that the warning begins with the phrase; more text may follow.
    EXPECT_EQ(std::string(report.warning).rfind(named, 0), 0u) << report.warning;
    const Song& damaged_song = records_of(song);
    const Song& whole_song = records_of(intact);
    // Asserted, since the loop indexes both songs' patterns.
    ASSERT_EQ(damaged_song.pattern_count, whole_song.pattern_count);
    for (int p = 0; p < damaged_song.pattern_count; ++p) {
        // The damaged pattern's cells are the one permitted loss.
        if (p == damaged) continue;
        ASSERT_EQ(damaged_song.patterns[p].row_count, whole_song.patterns[p].row_count) << p;
        const size_t cells = static_cast<size_t>(damaged_song.patterns[p].row_count) * damaged_song.channel_count;
        EXPECT_EQ(std::memcmp(damaged_song.patterns[p].cells, whole_song.patterns[p].cells, cells * sizeof(NoteCell)),
                  0)
            << p;
    }
    for (int i = 0; i < facts.instruments; ++i) {
        // Asserted first so the inner loop may index the intact song's samples too.
        ASSERT_EQ(damaged_song.instruments[i].sample_count, whole_song.instruments[i].sample_count) << i;
        for (int j = 0; j < damaged_song.instruments[i].sample_count; ++j) {
            const Sample& sample = *damaged_song.instruments[i].samples[j];
            const Sample& expected = *whole_song.instruments[i].samples[j];
            ASSERT_EQ(sample.length, expected.length) << i << "/" << j;
            EXPECT_TRUE(std::equal(sample.data, sample.data + sample.length, expected.data)) << i << "/" << j;
        }
    }
}

// One instance per installed module, named by installed_module_test_name.
INSTANTIATE_TEST_SUITE_P(Installed, RealModule, ::testing::ValuesIn(installed_modules()),
                         [](const auto& info) { return installed_module_test_name(info.param); });

// With no modules installed the parameterized suite has no instances, so this test is what fails.
TEST(RealModules, AreInstalled) {
    EXPECT_FALSE(installed_modules().empty()) << "scripts/install-deps.sh --tests installs the game packages";
}

// xminfo --json on one of them: its numbers are the file's.
TEST(Xminfo, JsonMatchesTheFile) {
    std::vector<std::string> modules = installed_modules();
    ASSERT_FALSE(modules.empty());
    const std::string& path = modules.front();
    ModuleFacts facts = read_facts(file_bytes(path));

    // The path is single-quoted for the shell that popen runs.
    std::string command = std::string(XMINFO_PATH) + " --json '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
    // pclose gives the tool's exit status; 0 means it succeeded.
    EXPECT_EQ(pclose(pipe), 0);

    // Returns the first integer, possibly negative, or boolean after "name": in the output, and
    // "missing" when there is none, so an absent field fails against any expected number.
    auto field = [&](const char* name) {
        std::smatch match;
        std::regex pattern(std::string("\"") + name + "\": (-?[0-9]+|true|false)");
        return std::regex_search(output, match, pattern) ? match[1].str() : std::string("missing");
    };
    EXPECT_EQ(field("channels"), std::to_string(facts.channels));
    EXPECT_EQ(field("song_length"), std::to_string(facts.song_length));
    EXPECT_EQ(field("restart_position"), std::to_string(facts.restart_position));
    EXPECT_EQ(field("instruments"), std::to_string(facts.instruments));
    EXPECT_EQ(field("default_speed"), std::to_string(facts.speed));
    EXPECT_EQ(field("default_bpm"), std::to_string(facts.bpm));
    EXPECT_EQ(field("linear_frequencies"), facts.flags & 1 ? "true" : "false");
    size_t samples = 0;
    uint64_t frames = 0;
    // Totals over every instrument, frames in 64 bits.
    for (const auto& instrument : facts.samples) {
        samples += instrument.size();
        for (const SampleFacts& sample : instrument) frames += sample.frames;
    }
    EXPECT_EQ(field("samples"), std::to_string(samples));
    EXPECT_EQ(field("sample_frames"), std::to_string(frames));
    // Exactly one newline: the JSON arrives as a single line.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
}

TEST(Xminfo, RefusesWhatIsNotAModule) {
    fs::path path = fs::temp_directory_path() / "xminfo_not_a_module.xm";
    std::ofstream(path) << "MThd, not a module";
    // 2>&1 routes the tool's error message into the pipe.
    std::string command = std::string(XMINFO_PATH) + " --json '" + path.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512]{};
    // One read of at most 511 bytes into a zeroed buffer.
    size_t got = std::fread(line, 1, sizeof line - 1, pipe);
    int status = pclose(pipe);
    fs::remove(path);
    // WEXITSTATUS takes the exit code out of pclose's status; the tool must exit with 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string message(line, got);
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    EXPECT_NE(message.find("not an XM module"), std::string::npos) << message;
    // The message is a single line.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
}

}  // namespace
