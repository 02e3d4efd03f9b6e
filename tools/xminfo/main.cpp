// xminfo: loads XM modules with reel's loader and prints what it made of each, as text or as one
// JSON object per line, with the song's length found by running the replay engine without mixing.
#include <reel/reel.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/cli/cli.h"
#include "tools/module_text/module_text.h"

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
    "than through a pattern loop), found by running the replay engine without mixing: in frames\n"
    "at 44100 Hz, exactly as many as xmrender renders, and in seconds. A song that ends by going\n"
    "back to a row other than its first loops: its loop point is shown. A song that has not ended\n"
    "within an hour never does, and has no duration.\n"
    "\n"
    "Exit status: 0 when every file loaded, 1 when one could not be read or is not a loadable\n"
    "module (the others are shown all the same), 2 for bad usage.\n";

// Both the rate at which reel_song_measure runs the song and the unit of the frame counts shown;
// seconds are frames divided by it, so 88200 frames print as 2.000 in JSON.
constexpr int32_t DURATION_RATE = 44100;

// Shared by the text and JSON output; mode 1 and 2 get names, and every other value, 0 included,
// shows as "off".
const char* loop_name(int32_t loop_mode) {
    switch (loop_mode) {
        case 1: return "forward";
        case 2: return "ping-pong";
        default: return "off";
    }
}

// What is shown of a module, gathered through the library's information calls.
struct ModuleListing {
    // Borrowed, not owned: show keeps the song in its unique_ptr, which must outlive the listing.
    const reel_song* song;
    reel_module_info module;
    std::vector<reel_instrument_info> instruments;
    std::vector<std::vector<reel_sample_info>> samples;  // by instrument
    // Sum of every instrument's sample count, shown beside the instrument count.
    int samples_in_all = 0;
    // Sum of every sample's length in frames, 64-bit so that adding many 32-bit lengths cannot
    // wrap.
    uint64_t sample_frames = 0;
};

// Instrument info is fetched before its samples because the instrument's sample_count sizes the
// sample vector that reel_song_sample_info then fills by index.
ModuleListing list_module(const reel_song* song) {
    // The aggregate leaves samples_in_all and sample_frames at their zero defaults, so the sums
    // below start from nothing.
    ModuleListing listing{song, {}, {}, {}};
    reel_song_module_info(song, &listing.module);
    const int32_t instruments = reel_song_instrument_count(song);
    listing.instruments.resize(size_t(instruments));
    listing.samples.resize(size_t(instruments));
    for (int32_t i = 0; i < instruments; ++i) {
        reel_song_instrument_info(song, i, &listing.instruments[size_t(i)]);
        std::vector<reel_sample_info>& samples = listing.samples[size_t(i)];
        samples.resize(size_t(listing.instruments[size_t(i)].sample_count));
        for (size_t j = 0; j < samples.size(); ++j) {
            reel_song_sample_info(song, i, int32_t(j), &samples[j]);
            listing.sample_frames += samples[j].length;
        }
        listing.samples_in_all += int(samples.size());
    }
    return listing;
}

// An envelope without REEL_ENVELOPE_ON prints nothing; sustain and loop are shown only when their
// own flags are set, e.g. points (0,64) and (10,0) with sustain on at 1 print "volume envelope:
// (0,64) (10,0), sustain at 1".
void print_envelope_text(const char* name, const reel_envelope_info& envelope) {
    if (!(envelope.flags & REEL_ENVELOPE_ON)) return;
    std::printf("      %s envelope:", name);
    for (int k = 0; k < envelope.point_count; ++k) std::printf(" (%d,%d)", envelope.position[k], envelope.value[k]);
    if (envelope.flags & REEL_ENVELOPE_SUSTAIN) std::printf(", sustain at %d", envelope.sustain);
    if (envelope.flags & REEL_ENVELOPE_LOOP) std::printf(", loop %d..%d", envelope.loop_start, envelope.loop_end);
    std::printf("\n");
}

// An endless song gets fixed text and no numbers; otherwise the clock time, then the exact frame
// count, then the loop point only when loop_order is not negative.
std::string duration_text(const reel_song_length& length) {
    if (length.endless) return "more than an hour (it does not end)";
    std::string text = clock_time(length.frames, DURATION_RATE) + " (" + std::to_string(length.frames) + " frames at " +
                       std::to_string(DURATION_RATE) + " Hz)";
    if (length.loop_order >= 0) {
        text +=
            ", then loops from order " + std::to_string(length.loop_order) + ", row " + std::to_string(length.loop_row);
    }
    return text;
}

// Order and pattern counts come straight from the song rather than the listing; the path printed
// is what the caller chose, which for "-" is "standard input".
void print_text(const char* path, const ModuleListing& listing, const reel_song_length& length) {
    const reel_song* song = listing.song;
    const reel_module_info& module = listing.module;
    const int32_t orders = reel_song_order_count(song);
    const int32_t patterns = reel_song_pattern_count(song);
    std::printf("%s\n", path);
    std::printf("  title: %s\n", displayed_name(reel_song_title(song)).c_str());
    std::printf("  tracker: %s\n", displayed_name(reel_song_tracker(song)).c_str());
    std::printf("  duration: %s\n", duration_text(length).c_str());
    std::printf("  channels: %d\n", reel_song_channel_count(song));
    std::printf("  song length: %d, restart position: %d\n", orders, module.restart_position);
    std::printf("  speed: %d, BPM: %d\n", module.speed, module.bpm);
    std::printf("  frequency table: %s\n", module.linear_frequencies ? "linear" : "Amiga");
    std::printf("  order table:");
    for (int k = 0; k < orders; ++k) std::printf(" %d", reel_song_order_pattern(song, k));
    std::printf("\n  patterns: %d\n", patterns);
    for (int p = 0; p < patterns; ++p) std::printf("    %3d: %d rows\n", p, reel_song_pattern_rows(song, p));
    std::printf("  instruments: %d (%d samples, %llu frames)\n", int(listing.instruments.size()),
                listing.samples_in_all, static_cast<unsigned long long>(listing.sample_frames));
    for (size_t i = 0; i < listing.instruments.size(); ++i) {
        const reel_instrument_info& in = listing.instruments[i];
        // Instruments are numbered from 1 here, while samples below are numbered from 0.
        std::printf("    %3d: \"%s\"\n", int(i + 1), displayed_name(in.name).c_str());
        std::printf("         %d samples, fadeout %d, auto-vibrato type %d sweep %d depth %d rate %d\n",
                    in.sample_count, in.fadeout, in.vibrato_type, in.vibrato_sweep, in.vibrato_depth, in.vibrato_rate);
        print_envelope_text("volume", in.volume_envelope);
        print_envelope_text("panning", in.panning_envelope);
        for (size_t j = 0; j < listing.samples[i].size(); ++j) {
            const reel_sample_info& s = listing.samples[i][j];
            std::printf("      sample %d: \"%s\"\n", int(j), displayed_name(s.name).c_str());
            std::printf(
                "        %u frames, %d-bit, loop %s %u+%u, volume %d, finetune %d, relative note %d, panning %d\n",
                s.length, s.file_bits, loop_name(s.loop_mode), s.loop_start, s.loop_length, s.volume, s.finetune,
                s.relative_note, s.panning);
        }
    }
}

// Unlike the text form, the envelope is always written, flags included as a raw number, so the
// JSON keeps its shape whether or not the envelope is on; it begins with ", " and so must follow
// an earlier key.
void print_json_envelope(const char* name, const reel_envelope_info& envelope) {
    std::printf(", \"%s\": {\"flags\": %d, \"sustain\": %d, \"loop_start\": %d, \"loop_end\": %d, \"points\": [", name,
                envelope.flags, envelope.sustain, envelope.loop_start, envelope.loop_end);
    for (int k = 0; k < envelope.point_count; ++k)
        std::printf("%s[%d, %d]", k ? ", " : "", envelope.position[k], envelope.value[k]);
    std::printf("]}");
}

// Writes one whole object on one line, its keys in a fixed order, ending with a newline so that
// each file is one line of output.
void print_json(const ModuleListing& listing, const reel_song_length& length) {
    const reel_song* song = listing.song;
    const reel_module_info& module = listing.module;
    const int32_t orders = reel_song_order_count(song);
    const int32_t patterns = reel_song_pattern_count(song);
    std::printf("{\"title\": %s, \"tracker\": %s", json_string(reel_song_title(song)).c_str(),
                json_string(reel_song_tracker(song)).c_str());
    // An endless song has neither duration, and is written with null for both instead of a number.
    if (length.endless) {
        std::printf(", \"duration_seconds\": null, \"duration_frames\": null");
    } else {
        std::printf(", \"duration_seconds\": %.3f, \"duration_frames\": %lld", double(length.frames) / DURATION_RATE,
                    static_cast<long long>(length.frames));
    }
    // An endless song counts as looping, but with no loop point to give, so its order and row are
    // null.
    if (length.endless) {
        std::printf(", \"loops\": true, \"loop_order\": null, \"loop_row\": null");
    } else if (length.loop_order >= 0) {
        std::printf(", \"loops\": true, \"loop_order\": %d, \"loop_row\": %d", length.loop_order, length.loop_row);
    } else {
        std::printf(", \"loops\": false, \"loop_order\": null, \"loop_row\": null");
    }
    std::printf(
        ", \"channels\": %d, \"song_length\": %d, \"restart_position\": %d, \"patterns\": %d, "
        "\"instruments\": %d, \"samples\": %d, \"sample_frames\": %llu, \"linear_frequencies\": %s, "
        "\"default_speed\": %d, \"default_bpm\": %d",
        reel_song_channel_count(song), orders, module.restart_position, patterns, int(listing.instruments.size()),
        listing.samples_in_all, static_cast<unsigned long long>(listing.sample_frames),
        module.linear_frequencies ? "true" : "false", module.speed, module.bpm);
    std::printf(", \"order_table\": [");
    // The same first-element test as in the envelope points keeps each array free of a leading
    // comma.
    for (int k = 0; k < orders; ++k) std::printf("%s%d", k ? ", " : "", reel_song_order_pattern(song, k));
    std::printf("], \"pattern_rows\": [");
    for (int p = 0; p < patterns; ++p) std::printf("%s%d", p ? ", " : "", reel_song_pattern_rows(song, p));
    std::printf("], \"instrument_list\": [");
    for (size_t i = 0; i < listing.instruments.size(); ++i) {
        const reel_instrument_info& in = listing.instruments[i];
        std::printf("%s{\"name\": %s, \"fadeout\": %d, \"vibrato\": [%d, %d, %d, %d]", i ? ", " : "",
                    json_string(in.name).c_str(), in.fadeout, in.vibrato_type, in.vibrato_sweep, in.vibrato_depth,
                    in.vibrato_rate);
        print_json_envelope("volume_envelope", in.volume_envelope);
        print_json_envelope("panning_envelope", in.panning_envelope);
        std::printf(", \"samples\": [");
        for (size_t j = 0; j < listing.samples[i].size(); ++j) {
            const reel_sample_info& s = listing.samples[i][j];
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
    // Flushing first keeps the message after the lines already printed when both streams end up in
    // the same place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s: %s\n", TOOL, path.c_str(), message.c_str());
}

// Shows the module at `path` ("-": standard input); false when it could not (reported).
bool show(const std::string& path, bool json) {
    // Zeroed so that warning stays empty unless the loader fills it, and reason has room for a
    // read failure on standard input.
    reel_load_report report{};
    // Frees the song on every return below, including the failed measure.
    std::unique_ptr<reel_song, decltype(&reel_song_free)> song(nullptr, reel_song_free);
    if (path == "-") {
        std::string reason;
        // Only "-" goes through read_input; any other path is handed to the loader to open itself.
        const std::optional<std::vector<uint8_t>> bytes = read_input(path, &reason);
        if (bytes)
            song.reset(reel_song_load_from_memory(bytes->data(), bytes->size(), &report));
        else
            std::snprintf(report.reason, sizeof report.reason, "%s", reason.c_str());
    } else {
        song.reset(reel_song_load_from_file(path.c_str(), &report));
    }
    if (!song) {
        report_problem(path, report.reason);
        return false;
    }
    // A warning is reported, but the file still counts as loaded and is shown.
    if (report.warning[0] != '\0') report_problem(path, std::string("warning: ") + report.warning);
    // The song's length is part of what is shown: without it nothing is.
    const ModuleListing listing = list_module(song.get());
    // The third field is the frame limit, left at 0 so that only the song's own end stops the
    // measure.
    const reel_end_rule once{sizeof(reel_end_rule), 1, 0};
    reel_song_length length{};
    // Measured from order 0 at DURATION_RATE; a failure here shows nothing of the file and counts
    // it as failed.
    if (reel_song_measure(song.get(), DURATION_RATE, 0, &once, &length) != REEL_OK) {
        report_problem(path, "cannot play the song to find its length");
        return false;
    }
    if (json) {
        print_json(listing, length);
    } else {
        // A file shown as JSON carries no path, so the caller must keep the order of the lines.
        print_text(path == "-" ? "standard input" : path.c_str(), listing, length);
    }
    return true;
}

int run(int argc, char** argv) {
    CommandLine line;
    // A status of 0 or more means stop with it (help, version or a bad option); "json" takes no
    // value.
    if (const int status = parse_command_line(argc, argv, {TOOL, HELP, {{"json", 0, false}}}, &line); status >= 0)
        return status;
    // With no files there is nothing to do: this is bad usage, exit status 2.
    if (line.operands.empty()) return usage_error(TOOL, "no file given");
    const bool json = line.flag("json");
    int status = 0;
    // Every file is tried even after a failure; one failed file makes the exit status 1.
    for (const std::string& path : line.operands) {
        if (!show(path, json)) status = 1;
    }
    return status;
}

}  // namespace

// run_tool runs run under the tool's name and returns its status as the exit status.
int main(int argc, char** argv) { return run_tool(TOOL, argc, argv, run); }
