// xminfo: loads an XM module the way the intro does (through the stream callbacks and
// song_load) and prints what the loader made of it, as text or as one JSON object.
#include <reel/records.h>

#include <cstdio>
#include <string>

namespace {

constexpr char USAGE[] =
    "usage: xminfo FILE.xm [--json]\n"
    "Loads an Extended Module and prints its channels, song length, restart position, speed and\n"
    "BPM, frequency table, patterns, instruments, samples and envelopes as the loader reads them.\n"
    "  --json   one JSON object instead of text\n"
    "Exit status: 0 loaded, 1 the file cannot be opened or is not a loadable module, 2 bad usage.\n";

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

void print_text(const char* path, const Song& song) {
    Totals sum = totals(song);
    std::printf("%s\n", path);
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
        std::printf("    %3d: %d samples, fadeout %d, auto-vibrato type %d sweep %d depth %d rate %d\n", i + 1,
                    in.sample_count, in.fadeout, in.vibrato_type, in.vibrato_sweep, in.vibrato_depth, in.vibrato_rate);
        print_envelope_text("volume", in.volume_envelope, in.volume_point_count, in.volume_sustain,
                            in.volume_loop_start, in.volume_loop_end, in.volume_envelope_flags);
        print_envelope_text("panning", in.panning_envelope, in.panning_point_count, in.panning_sustain,
                            in.panning_loop_start, in.panning_loop_end, in.panning_envelope_flags);
        for (int j = 0; j < in.sample_count; ++j) {
            const Sample& s = *in.samples[j];
            std::printf("      sample %d: %u frames, %d-bit, loop %s %u+%u, volume %d, finetune %d, "
                        "relative note %d, panning %d\n",
                        j, s.length, s.file_bits, loop_name(s.loop_mode), s.loop_start, s.loop_length,
                        s.volume, s.finetune, s.relative_note, s.panning);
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

void print_json(const Song& song) {
    Totals sum = totals(song);
    std::printf("{\"channels\": %d, \"song_length\": %d, \"restart_position\": %d, \"patterns\": %d, "
                "\"instruments\": %d, \"samples\": %d, \"sample_frames\": %llu, \"linear_frequencies\": %s, "
                "\"default_speed\": %d, \"default_bpm\": %d",
                song.channel_count, song.song_length, song.restart_position, song.pattern_count,
                song.instrument_count, sum.samples, static_cast<unsigned long long>(sum.sample_frames),
                song.flags & SONG_LINEAR_FREQUENCIES ? "true" : "false", song.default_speed, song.default_bpm);
    std::printf(", \"order_table\": [");
    for (int k = 0; k < song.song_length; ++k) std::printf("%s%d", k ? ", " : "", song.order_table[k]);
    std::printf("], \"pattern_rows\": [");
    for (int p = 0; p < song.pattern_count; ++p) std::printf("%s%d", p ? ", " : "", song.patterns[p].row_count);
    std::printf("], \"instrument_list\": [");
    for (int i = 0; i < song.instrument_count; ++i) {
        const Instrument& in = song.instruments[i];
        std::printf("%s{\"fadeout\": %d, \"vibrato\": [%d, %d, %d, %d]", i ? ", " : "", in.fadeout, in.vibrato_type,
                    in.vibrato_sweep, in.vibrato_depth, in.vibrato_rate);
        print_json_envelope("volume_envelope", in.volume_envelope, in.volume_point_count, in.volume_sustain,
                            in.volume_loop_start, in.volume_loop_end, in.volume_envelope_flags);
        print_json_envelope("panning_envelope", in.panning_envelope, in.panning_point_count, in.panning_sustain,
                            in.panning_loop_start, in.panning_loop_end, in.panning_envelope_flags);
        std::printf(", \"samples\": [");
        for (int j = 0; j < in.sample_count; ++j) {
            const Sample& s = *in.samples[j];
            std::printf("%s{\"length\": %u, \"bits\": %d, \"loop\": \"%s\", \"loop_start\": %u, \"loop_length\": %u, "
                        "\"volume\": %d, \"finetune\": %d, \"relative_note\": %d, \"panning\": %d}",
                        j ? ", " : "", s.length, s.file_bits, loop_name(s.loop_mode), s.loop_start,
                        s.loop_length, s.volume, s.finetune, s.relative_note, s.panning);
        }
        std::printf("]}");
    }
    std::printf("]}\n");
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool json = false;
    for (int k = 1; k < argc; ++k) {
        std::string argument = argv[k];
        if (argument == "--version") {
            std::printf("xminfo %s\n", REEL_VERSION_STRING);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (argument == "--json") {
            json = true;
        } else if (!argument.empty() && argument[0] == '-' && argument != "-") {
            std::fprintf(stderr, "xminfo: unknown option %s\n%s", argv[k], USAGE);
            return 2;
        } else if (!path) {
            path = argv[k];
        } else {
            std::fprintf(stderr, "xminfo: more than one file given\n%s", USAGE);
            return 2;
        }
    }
    if (!path) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    SongLoadReport report;
    Song* song = song_load_from_file(path, &report);
    if (!song) {
        std::fprintf(stderr, "xminfo: %s: %s\n", path, report.reason);
        return 1;
    }
    if (report.warning[0] != '\0') std::fprintf(stderr, "xminfo: %s: warning: %s\n", path, report.warning);
    if (json) {
        print_json(*song);
    } else {
        print_text(path, *song);
    }
    song_free(song);
    return 0;
}
