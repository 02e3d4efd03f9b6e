// Where a render goes. A regular file (or a path where none is yet) is written under a temporary
// name and replaced whole when complete (AtomicFile: its mode kept, nothing left behind after a
// failure; a stop signal that ends the process at once removes it too, see stop_signal.h).
// Standard output ("-"), a character device and a FIFO are written to as streams, as the frames
// come: a WAV header there carries the sizes when the length is known in advance, and
// otherwise the largest sizes (0xFFFFFFFF), unless the stream is a regular file it can go back
// into. Anything else (a folder, a block device, a socket) is refused, and so is the input file
// itself under any name.
//
//     RenderOutput output;
//     if (!output.open("out.wav", "in.xm", {OutputFormat::wav, 44100, REEL_FORMAT_S16_STEREO}, std::nullopt) ||
//         !output.write(frames, count) || !output.finish())
//         report(output.error());
//
// Not thread-safe; one output per object. Samples are written in the host's byte order, which is
// the files' (little-endian).
#pragma once

#include <reel/reel.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/atomic_file/atomic_file.h"
#include "tools/wav/wav_writer.h"

enum class OutputFormat { wav, raw };  // raw: the frames without a header, little-endian

struct OutputSettings {
    OutputFormat format = OutputFormat::wav;
    int32_t rate = 44100;
    reel_format frames = REEL_FORMAT_S16_STEREO;  // a float WAV file for REEL_FORMAT_F32_STEREO
};

class RenderOutput {
public:
    RenderOutput() = default;
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;
    ~RenderOutput() { abandon(); }

    // Opens `path` for frames rendered from the module at `input`; `frames` is the length when
    // it is known in advance. False, with the reason in error(), when `path` cannot be written
    // or names the input.
    bool open(const std::string& path, const std::string& input, OutputSettings settings,
              std::optional<uint64_t> frames);
    // Appends `count` frames of the settings' format. False on a write error, or when a WAV
    // file's sizes could not describe the data.
    bool write(const void* frames, uint64_t count);
    // Completes the output: a file's sizes, flushing, the rename into place. False when any of
    // that fails (a file is then gone; a stream has what it got).
    bool finish();
    // Removes a file not yet complete; a stream is left as it is. Harmless when nothing is open.
    void abandon();

    const std::string& error() const { return error_; }

private:
    bool open_stream(int descriptor);
    WavLayout wav_layout() const;
    bool fail(const char* what);
    bool fail_because(const std::string& reason);

    OutputSettings settings_;
    std::string name_;                       // for messages
    AtomicFile file_;                        // a regular file by name
    FILE* stream_ = nullptr;                 // the file's stream, or the stream written directly
    std::unique_ptr<char[]> stream_buffer_;  // for a stream opened here, made when one is
    bool own_stream_ = false;                // opened here (a device or FIFO by name), closed here
    bool stream_is_file_ = false;            // a stream that is a regular file we can go back into
    int64_t stream_start_ = 0;               // where the output began in such a file
    uint64_t data_bytes_ = 0;
    std::string error_;
};
