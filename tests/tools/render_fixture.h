// What the renderer's tests share: small songs built with the XM writer, a temporary folder per
// test, a WAV file reader, and a way to run the xmrender executable and see how it ended.
#pragma once

#include <gtest/gtest.h>
#include <reel/reel.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render.h"

namespace fs = std::filesystem;

// Two channels, one pattern per entry of `rows`, played in `orders`; every pattern starts with a
// note of a loud looping square wave on channel 0, so that no stretch of the song is silent.
XmModule square_wave_song(const std::vector<uint16_t>& rows, const std::vector<uint8_t>& orders);

// `module` written with the XM writer and loaded from memory; null when the load fails.
SongPtr load_xm(const XmModule& module);
// A pull player at `rate`; null when it cannot open.
PlayerPtr open_pull_player(int32_t rate);
// The first `blocks` mixing blocks of `module` at `rate` as reel_player_render gives them, the
// song started in a player of its own (without an end rule: it plays on past its end) at order
// `start_order` before the first block.
std::vector<int16_t> pulled_blocks(const XmModule& module, int64_t blocks, int32_t rate = 44100,
                                   int32_t start_order = 0);

// Frames per tick at 44,100 Hz: 2.5 ÷ bpm seconds, rounded down.
int64_t frames_per_tick(int32_t bpm);
// The mixing blocks at `rate` that hold `frames` frames: the last one may be part full.
int64_t blocks_holding(int64_t frames, int32_t rate = 44100);

struct WavFile {
    bool canonical = false;  // the 44-byte header of 16-bit stereo PCM at 44,100 Hz, sizes agreeing
    std::string problem;     // why not, when not
    std::vector<int16_t> samples;
};
WavFile read_wav(const fs::path& path);
// The same from bytes; `rate` is the one the header must name.
WavFile parse_wav(const std::vector<uint8_t>& bytes, uint32_t rate = 44100);

// A fresh folder, removed with everything in it after the test.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const fs::path& path() const { return path_; }
    // Names of everything in the folder, sorted.
    std::vector<std::string> entries() const;
    fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    fs::path path_;
};

struct ToolRun {
    int exit_code = -1;       // the exit status, or -1 when a signal ended it
    int signal = 0;           // the signal that ended it
    std::string error_text;   // all it wrote on standard error
    std::string output_text;  // all it wrote on standard output
};

// Runs the program at `path` with `arguments` and `input` on its standard input; `in_child` runs
// in the child just before the program starts.
ToolRun run_tool(const std::string& path, const std::vector<std::string>& arguments, const std::string& input = "",
                 const std::function<void()>& in_child = {});
// run_tool for xmrender.
ToolRun run_xmrender(const std::vector<std::string>& arguments, const std::function<void()>& in_child = {});

// Makes a FIFO at `fifo`, calls `run` (which reads it) while a thread writes `bytes` into it, and
// returns what `run` returns.
ToolRun with_fifo_fed(const fs::path& fifo, const std::vector<uint8_t>& bytes, const std::function<ToolRun()>& run);

// The bytes of a file.
std::vector<uint8_t> file_bytes(const fs::path& path);

// The number that the first group of the regular expression `pattern` matches in `text`; -1 when
// it matches nothing.
int64_t number_after(const std::string& text, const std::string& pattern);

// Whether any sample of the range is not zero.
bool has_sound(const int16_t* samples, size_t count);
