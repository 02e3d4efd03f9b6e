/*
 * Writes rendered frames to one output, either through an AtomicFile (a regular or
 * not-yet-existing path) or straight to a stdio stream (standard output, a character device or a
 * FIFO). open() writes a provisional WAV header, and write() appends frames while counting
 * data_bytes_. finish() then writes the header again with the final count, by seeking in the
 * AtomicFile or with write_at at stream_start_ when the stream is a regular file, and commits or
 * closes. Every failure passes through fail_because(), which records the message and calls
 * abandon(), so stream_ is null afterwards and later write() or finish() calls return false.
 */
#include "tools/xmrender/output.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/atomic_file/file_system.h"
#include "tools/stop_signal/stop_signal.h"
#include "tools/xmrender/render.h"

// fwrite copies samples in host byte order, so only little-endian hosts compile.
static_assert(std::endian::native == std::endian::little, "samples are written as they lie in memory");

namespace {

// stdio uses a setvbuf buffer until stdout is closed at exit, so this buffer lives for the
// program, not for one RenderOutput.
char standard_output_buffer[AtomicFile::BUFFER_BYTES];

}  // namespace

bool RenderOutput::open(const std::string& path, const std::string& input, OutputSettings settings,
                        std::optional<uint64_t> frames) {
    // A second open() on the same object first drops any incomplete earlier output.
    abandon();
    error_.clear();
    settings_ = settings;
    data_bytes_ = 0;
    stream_is_file_ = false;
    name_ = path == "-" ? "standard output" : path;
    // Cleared so fail() reports an error from the calls below, or EIO when none set errno.
    errno = 0;
    if (path.empty()) return fail_because("no output name");

    const std::optional<FileStatus> input_status = status_of_path(input);
    const std::optional<FileStatus> status = path == "-" ? status_of_descriptor(STDOUT_FILENO) : status_of_path(path);
    // Comparing file statuses catches the input under another name. When the output does not exist
    // yet its status is empty, and the check is skipped.
    if (status && input_status && same_file(*status, *input_status)) return fail_because("is the input file");

    if (path == "-") {
        set_binary(STDOUT_FILENO);
        if (!open_stream(STDOUT_FILENO)) return false;
    } else if (status && (status->kind == FileKind::character_device || status->kind == FileKind::fifo)) {
        // A FIFO's open waits for its reader, as any writer's does.
        const int descriptor = open_for_writing(path);
        if (descriptor < 0) return fail("cannot open");
        own_stream_ = true;
        if (!open_stream(descriptor)) return false;
    } else {
        // A stop signal between the two would leave the temporary file behind.
        const StopSignalsHeld held;
        if (!file_.open(path)) {
            error_ = file_.error();
            return false;
        }
        remove_at_stop_signal(file_.temporary_path());
        stream_ = file_.stream();
    }
    if (settings_.format == OutputFormat::raw) return true;

    // A file gets its sizes when complete; a stream only now.
    const bool sizes_later = file_.stream() != nullptr || stream_is_file_;
    std::optional<uint64_t> data_bytes;
    if (sizes_later)
        data_bytes = 0;
    else if (frames)
        data_bytes = *frames * uint64_t(frame_bytes(settings_.frames));
    const std::vector<uint8_t> header = wav_header(wav_layout(), data_bytes);
    if (std::fwrite(header.data(), 1, header.size(), stream_) != header.size()) return fail("cannot write");
    return true;
}

bool RenderOutput::open_stream(int descriptor) {
    // stdout is used as it is, with own_stream_ false, so finish() never closes it.
    stream_ = descriptor == STDOUT_FILENO ? stdout : fdopen(descriptor, "wb");
    if (stream_ == nullptr) {
        ::close(descriptor);
        own_stream_ = false;
        return fail("cannot open");
    }
    // Large writes, as AtomicFile's: a block of a few kilobytes at a time would be a system call
    // each. Standard output outlives this object, and so must its buffer.
    if (stream_ != stdout && !stream_buffer_)
        stream_buffer_ = std::make_unique_for_overwrite<char[]>(AtomicFile::BUFFER_BYTES);
    char* buffer = stream_ == stdout ? standard_output_buffer : stream_buffer_.get();
    if (std::setvbuf(stream_, buffer, _IOFBF, AtomicFile::BUFFER_BYTES) != 0) return fail("cannot open");
    const std::optional<FileStatus> status = status_of_descriptor(descriptor);
    const int64_t start = position_of(descriptor);
    // Append-mode and unseekable descriptors (start < 0) are excluded, so finish() rewrites a
    // header only where this output began.
    stream_is_file_ = status && status->kind == FileKind::regular && !appends(descriptor) && start >= 0;
    stream_start_ = stream_is_file_ ? start : 0;
    return true;
}

WavLayout RenderOutput::wav_layout() const {
    return {settings_.rate, frame_channels(settings_.frames),
            settings_.frames == REEL_FORMAT_F32_STEREO ? WavSamples::float32 : WavSamples::pcm16};
}

bool RenderOutput::write(const void* frames, uint64_t count) {
    if (stream_ == nullptr) return false;
    const uint64_t bytes = count * uint64_t(frame_bytes(settings_.frames));
    // The total is checked before writing, so a WAV never holds more data than its sizes can
    // state.
    if (settings_.format == OutputFormat::wav && !wav_data_fits(data_bytes_ + bytes, wav_layout().samples)) {
        return fail_because("too long for a WAV file");
    }
    errno = 0;
    if (std::fwrite(frames, 1, bytes, stream_) != bytes) return fail("cannot write");
    data_bytes_ += bytes;
    return true;
}

bool RenderOutput::finish() {
    if (stream_ == nullptr) return false;
    const std::vector<uint8_t> header = wav_header(wav_layout(), data_bytes_);
    errno = 0;
    // The header is rewritten at offset 0, where open() put it. stream_ belongs to file_, so it is
    // cleared before commit().
    if (file_.stream() != nullptr) {
        if (settings_.format == OutputFormat::wav &&
            (std::fseek(stream_, 0, SEEK_SET) != 0 ||
             std::fwrite(header.data(), 1, header.size(), stream_) != header.size())) {
            return fail("cannot write");
        }
        stream_ = nullptr;
        const bool committed = file_.commit();
        // The temporary file is renamed or gone by now, so a stop signal no longer needs to remove
        // it.
        remove_at_stop_signal("");
        if (!committed) {
            error_ = file_.error();
            return false;
        }
        return true;
    }
    // Flushing first pushes buffered frames to the descriptor, and reports their errors, before
    // the header is written at stream_start_.
    if (std::fflush(stream_) != 0) return fail("cannot write");
    const int descriptor = fileno(stream_);
    if (stream_is_file_ && settings_.format == OutputFormat::wav &&
        !write_at(descriptor, header.data(), header.size(), stream_start_)) {
        return fail("cannot write");
    }
    FILE* stream = stream_;
    stream_ = nullptr;
    if (own_stream_) {
        own_stream_ = false;
        if (std::fclose(stream) != 0) return fail("cannot write");
    }
    return true;
}

void RenderOutput::abandon() {
    if (file_.stream() != nullptr) {
        file_.abandon();
        remove_at_stop_signal("");
    }
    if (own_stream_ && stream_ != nullptr) std::fclose(stream_);
    own_stream_ = false;
    stream_ = nullptr;
}

bool RenderOutput::fail(const char* what) {
    // Uses EIO when the failing call left errno at 0, as a short fwrite may.
    return fail_because(std::string(what) + ": " + std::strerror(errno != 0 ? errno : EIO));
}

bool RenderOutput::fail_because(const std::string& reason) {
    error_ = name_ + ": " + reason;
    abandon();
    return false;
}
