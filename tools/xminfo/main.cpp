// xminfo: loads XM modules with reel's loader and prints what it made of each, as text or as one
// JSON object per line, with the song's length found by running the replay engine without mixing.
#include <reel/records.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/module_text/module_text.h"
#include "tools/song_end/song_end.h"

namespace {

constexpr char TOOL[] = "xminfo";
constexpr char HELP[] =
    "Usage: xminfo [OPTION]... FILE...\n"
    "Show what is in Extended Modules (XM) as reel's loader reads them: the title, the tracker that\n"
    "wrote the file, how long the song plays and where it loops, the channels, song length,\n"
    "restart position, speed and BPM, frequency table, patterns, and the instruments and samples\n"
    "with their names and envelopes. FILE '-' is standard input; a pipe or a FIFO is read whole,\n"
    "up to 512 MiB.\n"
    "\n"
    "Options:\n"
    "      --json     one JSON object per file, one per line, instead of text\n"
    "  -h, --help     display this help and exit\n"
    "      --version  output version information and exit\n"
    "\n"
    "The duration is how long the song plays until it ends (the first row that plays again other\n"
    "than through a pattern loop), as xmrender renders it, found by running the replay engine\n"
    "without mixing. A song that ends by going back to a row other than its first loops: its loop\n"
    "point is shown. A song that has not ended within an hour never does.\n"
    "\n"
    "Exit status: 0 when every file loaded, 1 when one could not be read or is not a loadable\n"
    "module (the others are shown all the same), 2 for bad usage.\n";

constexpr int32_t DURATION_RATE = 44100;

const char* loop_name(uint8_t loop_mode) {
    switch (loop_mode) {
        case LOOP_FORWARD: return "forward";
        case LOOP_PINGPONG: return "ping-pong";
        default: return "off";
    }
}

struct Totals {
    int samples = 0;
    uint64_t sample_frames = 0;
};

Totals totals(const Song& song) {
    Totals result;
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& instrument = song.instruments[i];
        result.samples += instrument.sample_count;
        for (int j = 0; j < instrument.sample_count; ++j) result.sample_frames += instrument.samples[j]->length;
    }
    return result;
}

void print_envelope_text(const char* name, const EnvelopePoint* points, int count, int sustain, int loop_start,
                         int loop_end, int flags) {
    if (!(flags & ENVELOPE_ON)) return;
    std::printf("      %s envelope:", name);
    for (int k = 0; k < count; ++k) std::printf(" (%d,%d)", points[k].position, points[k].value);
    if (flags & ENVELOPE_SUSTAIN) std::printf(", sustain at %d", sustain);
    if (flags & ENVELOPE_LOOP) std::printf(", loop %d..%d", loop_start, loop_end);
    std::printf("\n");
}

std::string duration_text(const SongLength& length) {
    if (length.endless) return "more than an hour (it does not end)";
    std::string text = clock_time(length.frames, DURATION_RATE);
    if (length.loop_order >= 0) {
        text +=
            ", then loops from order " + std::to_string(length.loop_order) + ", row " + std::to_string(length.loop_row);
    }
    return text;
}

void print_text(const char* path, const Song& song, const SongLength& length) {
    Totals sum = totals(song);
    std::printf("%s\n", path);
    std::printf("  title: %s\n", displayed_name(song.title).c_str());
    std::printf("  tracker: %s\n", displayed_name(song.tracker).c_str());
    std::printf("  duration: %s\n", duration_text(length).c_str());
    std::printf("  channels: %d\n", song.channel_count);
    std::printf("  song length: %d, restart position: %d\n", song.song_length, song.restart_position);
    std::printf("  speed: %d, BPM: %d\n", song.default_speed, song.default_bpm);
    std::printf("  frequency table: %s\n", song.flags & SONG_LINEAR_FREQUENCIES ? "linear" : "Amiga");
    std::printf("  order table:");
    for (int k = 0; k < song.song_length; ++k) std::printf(" %d", song.order_table[k]);
    std::printf("\n  patterns: %d\n", song.pattern_count);
    for (int p = 0; p < song.pattern_count; ++p) std::printf("    %3d: %d rows\n", p, song.patterns[p].row_count);
    std::printf("  instruments: %d (%d samples, %llu frames)\n", song.instrument_count, sum.samples,
                static_cast<unsigned long long>(sum.sample_frames));
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& in = song.instruments[i];
        std::printf("    %3d: \"%s\"\n", i + 1, displayed_name(in.name).c_str());
        std::printf("         %d samples, fadeout %d, auto-vibrato type %d sweep %d depth %d rate %d\n",
                    in.sample_count, in.fadeout, in.vibrato_type, in.vibrato_sweep, in.vibrato_depth, in.vibrato_rate);
        print_envelope_text("volume", in.volume_envelope, in.volume_point_count, in.volume_sustain,
                            in.volume_loop_start, in.volume_loop_end, in.volume_envelope_flags);
        print_envelope_text("panning", in.panning_envelope, in.panning_point_count, in.panning_sustain,
                            in.panning_loop_start, in.panning_loop_end, in.panning_envelope_flags);
        for (int j = 0; j < in.sample_count; ++j) {
            const Sample& s = *in.samples[j];
            std::printf("      sample %d: \"%s\"\n", j, displayed_name(s.name).c_str());
            std::printf(
                "        %u frames, %d-bit, loop %s %u+%u, volume %d, finetune %d, relative note %d, panning %d\n",
                s.length, s.file_bits, loop_name(s.loop_mode), s.loop_start, s.loop_length, s.volume, s.finetune,
                s.relative_note, s.panning);
        }
    }
}

void print_json_envelope(const char* name, const EnvelopePoint* points, int count, int sustain, int loop_start,
                         int loop_end, int flags) {
    std::printf(", \"%s\": {\"flags\": %d, \"sustain\": %d, \"loop_start\": %d, \"loop_end\": %d, \"points\": [", name,
                flags, sustain, loop_start, loop_end);
    for (int k = 0; k < count; ++k) std::printf("%s[%d, %d]", k ? ", " : "", points[k].position, points[k].value);
    std::printf("]}");
}

void print_json(const Song& song, const SongLength& length) {
    Totals sum = totals(song);
    std::printf("{\"title\": %s, \"tracker\": %s", json_string(song.title).c_str(), json_string(song.tracker).c_str());
    if (length.endless) {
        std::printf(", \"duration_seconds\": null, \"loops\": true, \"loop_order\": null, \"loop_row\": null");
    } else if (length.loop_order >= 0) {
        std::printf(", \"duration_seconds\": %.3f, \"loops\": true, \"loop_order\": %d, \"loop_row\": %d",
                    double(length.frames) / DURATION_RATE, length.loop_order, length.loop_row);
    } else {
        std::printf(", \"duration_seconds\": %.3f, \"loops\": false, \"loop_order\": null, \"loop_row\": null",
                    double(length.frames) / DURATION_RATE);
    }
    std::printf(
        ", \"channels\": %d, \"song_length\": %d, \"restart_position\": %d, \"patterns\": %d, "
        "\"instruments\": %d, \"samples\": %d, \"sample_frames\": %llu, \"linear_frequencies\": %s, "
        "\"default_speed\": %d, \"default_bpm\": %d",
        song.channel_count, song.song_length, song.restart_position, song.pattern_count, song.instrument_count,
        sum.samples, static_cast<unsigned long long>(sum.sample_frames),
        song.flags & SONG_LINEAR_FREQUENCIES ? "true" : "false", song.default_speed, song.default_bpm);
    std::printf(", \"order_table\": [");
    for (int k = 0; k < song.song_length; ++k) std::printf("%s%d", k ? ", " : "", song.order_table[k]);
    std::printf("], \"pattern_rows\": [");
    for (int p = 0; p < song.pattern_count; ++p) std::printf("%s%d", p ? ", " : "", song.patterns[p].row_count);
    std::printf("], \"instrument_list\": [");
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& in = song.instruments[i];
        std::printf("%s{\"name\": %s, \"fadeout\": %d, \"vibrato\": [%d, %d, %d, %d]", i ? ", " : "",
                    json_string(in.name).c_str(), in.fadeout, in.vibrato_type, in.vibrato_sweep, in.vibrato_depth,
                    in.vibrato_rate);
        print_json_envelope("volume_envelope", in.volume_envelope, in.volume_point_count, in.volume_sustain,
                            in.volume_loop_start, in.volume_loop_end, in.volume_envelope_flags);
        print_json_envelope("panning_envelope", in.panning_envelope, in.panning_point_count, in.panning_sustain,
                            in.panning_loop_start, in.panning_loop_end, in.panning_envelope_flags);
        std::printf(", \"samples\": [");
        for (int j = 0; j < in.sample_count; ++j) {
            const Sample& s = *in.samples[j];
            std::printf(
                "%s{\"name\": %s, \"length\": %u, \"bits\": %d, \"loop\": \"%s\", \"loop_start\": %u, \"loop_length\": "
                "%u, "
                "\"volume\": %d, \"finetune\": %d, \"relative_note\": %d, \"panning\": %d}",
                j ? ", " : "", json_string(s.name).c_str(), s.length, s.file_bits, loop_name(s.loop_mode), s.loop_start,
                s.loop_length, s.volume, s.finetune, s.relative_note, s.panning);
        }
        std::printf("]}");
    }
    std::printf("]}\n");
}

// "xminfo: PATH: MESSAGE" on standard error, after what standard output holds.
void report_problem(const std::string& path, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", TOOL, path.c_str(), message.c_str());
}

// Shows the module at `path` ("-": standard input); false when it could not (reported).
bool show(const std::string& path, bool json) {
    SongLoadReport report;
    Song* song = nullptr;
    if (path == "-") {
        std::string reason;
        const std::optional<std::vector<uint8_t>> bytes = read_input(path, &reason);
        if (bytes)
            song = song_load_from_memory(bytes->data(), bytes->size(), &report);
        else
            std::snprintf(report.reason, sizeof report.reason, "%s", reason.c_str());
    } else {
        song = song_load_from_file(path.c_str(), &report);
    }
    if (!song) {
        report_problem(path, report.reason);
        return false;
    }
    if (report.warning[0] != '\0') report_problem(path, std::string("warning: ") + report.warning);
    // A fresh Sound system of its own: xminfo mixes nothing else. The song's length is part of
    // what is shown: without it nothing is.
    const std::optional<SongLength> length = measure_song(song, DURATION_RATE, 0, SongEndRule{});
    if (!length) {
        song_free(song);
        report_problem(path, "cannot play the song to find its length");
        return false;
    }
    if (json) {
        print_json(*song, *length);
    } else {
        print_text(path == "-" ? "standard input" : path.c_str(), *song, *length);
    }
    song_free(song);
    return true;
}

int run(int argc, char** argv) {
    CommandLine line;
    if (const int status = parse_command_line(argc, argv, {TOOL, HELP, {{"json", 0, false}}}, &line); status >= 0)
        return status;
    if (line.operands.empty()) return usage_error(TOOL, "no file given");
    const bool json = line.flag("json");
    int status = 0;
    for (const std::string& path : line.operands) {
        if (!show(path, json)) status = 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return run_tool(TOOL, argc, argv, run); }
