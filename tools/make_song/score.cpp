/*
 * Builds the song as an XM module from a list of Sections, one per pattern. Each Section says
 * which chord plays in each 16-row bar, which parts play, how busy the drums are, and where the
 * pattern breaks or jumps. A PatternWriter turns one Section into the cells of a new 64-row
 * pattern, one part after another on fixed channels. make_song writes the patterns in index order,
 * because each writer appends its pattern and assumes it lands at its own index, then sets the
 * order list that repeats the chorus and loops the outro.
 */
#include "tools/make_song/score.h"

#include <array>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/make_song/instruments.h"

namespace {

// Channel indices: CH_PAD takes channels 7, 8 and 9, so CH_BELL is 10, CH_FX is 11 and CHANNELS
// counts 12.
enum Channel : int {
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_BASS,
    CH_LEAD,
    CH_ECHO,
    CH_ARP,
    CH_PAD,  // three channels, one per chord note
    CH_BELL = CH_PAD + 3,
    CH_FX,
    CHANNELS,
};

// Four bars of 16 rows fill a 64-row pattern, matching the four chords of a Section.
constexpr int BAR_ROWS = 16;
constexpr uint8_t KEY_OFF_NOTE = 97;

// Effect column numbers of the XM format; 0x19 is its panning slide P.
enum Effect : uint8_t {
    ARPEGGIO = 0x0,
    PORTA_UP = 0x1,
    TONE_PORTA = 0x3,
    VIBRATO = 0x4,
    SET_PANNING = 0x8,
    VOLUME_SLIDE = 0xA,
    POSITION_JUMP = 0xB,
    PATTERN_BREAK = 0xD,
    EXTENDED = 0xE,
    SET_TEMPO = 0xF,
    PANNING_SLIDE = 0x19,
};

// Placed in the high nibble of an E parameter; the low nibble sets the retrigger interval in
// ticks.
constexpr uint8_t RETRIGGER = 0x90;  // E9y

// Volume column commands.
constexpr uint8_t set_volume(int v) { return uint8_t(0x10 + v); }
// Volume column commands keep the command in the high nibble and the amount in the low one, as in
// VOL_SLIDE_DOWN | 2.
constexpr uint8_t VOL_SLIDE_DOWN = 0x60;
constexpr uint8_t VOL_SLIDE_UP = 0x70;
constexpr uint8_t VIBRATO_SPEED = 0xA0;
constexpr uint8_t VIBRATO_DEPTH = 0xB0;
constexpr uint8_t PANNING = 0xC0;
constexpr uint8_t PAN_LEFT = 0xD0;
constexpr uint8_t PAN_RIGHT = 0xE0;
constexpr uint8_t TONE_PORTA_COLUMN = 0xF0;

// "A4", "C#5", "Bb3" → XM note (C-4 = 49).
uint8_t note(const std::string& name) {
    // Indexed by the first letter minus 'A', so the name must start with an uppercase A to G.
    // "C#5" gives 0 + 1 = 1 and 12 * 5 + 1 + 1 = 62, and "Bb3" gives 11 - 1 = 10 and 36 + 10 + 1 =
    // 47.
    static constexpr int SEMITONES[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    int semitone = SEMITONES[name.at(0) - 'A'];
    size_t at = 1;
    if (name.at(at) == '#') semitone += 1, ++at;
    if (name.at(at) == 'b') semitone -= 1, ++at;
    // Throws when no octave digits follow the letter and accidental.
    const int octave = std::stoi(name.substr(at));
    return uint8_t(12 * octave + semitone + 1);
}

struct Chord {
    uint8_t root;                // bass note, octave 2
    // The low nibble 7 is the fifth in every chord; the high nibble 3 makes a minor chord and 4 a
    // major one.
    uint8_t arpeggio;            // 0xy: the third and the fifth above the root
    std::array<uint8_t, 3> pad;  // voicing of the strings
};

// A linear search of the fixed table; any other name throws invalid_argument, which ends the
// program.
Chord chord(const std::string& name) {
    struct Named {
        const char* name;
        const char* root;
        uint8_t arpeggio;
        const char* pad[3];
    };
    static const Named CHORDS[] = {
        {"Am", "A2", 0x37, {"A3", "C4", "E4"}}, {"F", "F2", 0x47, {"A3", "C4", "F4"}},
        {"C", "C3", 0x47, {"G3", "C4", "E4"}},  {"G", "G2", 0x47, {"G3", "B3", "D4"}},
        {"E", "E2", 0x47, {"G#3", "B3", "E4"}}, {"Em", "E2", 0x37, {"G3", "B3", "E4"}},
        {"Dm", "D2", 0x37, {"A3", "D4", "F4"}},
    };
    for (const Named& c : CHORDS) {
        if (name == c.name) return {note(c.root), c.arpeggio, {note(c.pad[0]), note(c.pad[1]), note(c.pad[2])}};
    }
    throw std::invalid_argument("unknown chord " + name);
}

// One token of a melody line: "E5:6" a note held 6 rows, "A5~:8" a note reached by tone
// portamento, "r:2" a release (key off), ".:4" rows with nothing.
struct MelodyNote {
    int row;
    int length;
    uint8_t note;  // 0 for nothing, KEY_OFF_NOTE for a release
    bool slide;
};

// Each token starts on the row where the previous one ended, so rows come from summing lengths: in
// LEAD_A1's first bar, "E5:6 A5:2 G5:4 E5:4" start on rows 0, 6, 8 and 12. Every token needs a
// colon and a length.
std::vector<MelodyNote> parse_melody(const char* text, int rows) {
    std::vector<MelodyNote> notes;
    std::istringstream in(text);
    std::string token;
    int row = 0;
    while (in >> token) {
        if (token == "|") continue;
        const size_t colon = token.find(':');
        std::string name = token.substr(0, colon);
        const int length = std::stoi(token.substr(colon + 1));
        MelodyNote n{row, length, 0, false};
        // The tilde is stripped before the name is matched, so "A5~" slides to A5.
        if (name.back() == '~') n.slide = true, name.pop_back();
        if (name == "r")
            n.note = KEY_OFF_NOTE;
        else if (name != ".")
            n.note = note(name);
        notes.push_back(n);
        row += length;
    }
    // The lengths must fill the pattern exactly, or the melody is rejected with logic_error.
    if (row != rows) throw std::logic_error("melody of " + std::to_string(row) + " rows: " + text);
    return notes;
}

// The drum code compares with >=, so this order from quiet to busy carries meaning.
enum class Drums { none, hats, light, full, busy };

struct Section {
    std::array<const char*, 4> chords;
    Drums drums = Drums::none;
    bool bass = false;
    bool bass_slides = false;
    bool arp = false;
    bool pads_fade_in = false;
    const char* lead = nullptr;
    const char* bell = nullptr;
    bool crash = false;
    bool fill = false;
    bool riser = false;
    int break_after_row = -1;  // D00 on this row
    int jump_to_order = -1;    // B on the last row
    // The pads fade over the eight rows before this row and are released on it.
    int pads_release_row = -1;
};

// Writes one Section into a new pattern of the module. It holds references to both, so they must
// outlive the writer; make_song uses it as a temporary.
class PatternWriter {
public:
    // rows_ counts the rows that play. With a break after row 47 it is 48, three bars; otherwise
    // it is 64.
    PatternWriter(XmModule& module, int pattern, const Section& section)
        : module_(module),
          pattern_(pattern),
          section_(section),
          rows_(section.break_after_row >= 0 ? section.break_after_row + 1 : 64) {
        // The pattern always has 64 rows; rows past rows_ stay empty. This writer's pattern index
        // is assumed to equal the pattern count before this push.
        module_.patterns.push_back(XmPattern{.rows = 64});
    }

    void write() {
        // Only the first pattern sets the tempo: F with a parameter under 0x20 sets 6 ticks per
        // row, and 125 sets the BPM, matching make_song's module speed and bpm.
        if (pattern_ == 0) {
            at(0, CH_KICK) = {.effect = SET_TEMPO, .param = 6};
            at(0, CH_SNARE) = {.effect = SET_TEMPO, .param = 125};
        }
        drums();
        if (section_.bass) bass();
        if (section_.lead) lead();
        if (section_.arp) arp();
        // Every section plays pads, so they need no flag. effects runs last, so the break and jump
        // commands on CH_FX replace any riser cell on the same row.
        pads();
        if (section_.bell) bell();
        effects();
    }

private:
    XmCell& at(int row, int channel) { return module_.cell(pattern_, row, channel); }
    Chord chord_at(int row) const { return chord(section_.chords[size_t(row / BAR_ROWS)]); }
    // Rounds up: 48 rows give 3 bars and 64 give 4.
    int bars() const { return (rows_ + BAR_ROWS - 1) / BAR_ROWS; }
    // The last half bar, rows 56 to 63 in a full pattern; snare_fill writes those rows instead of
    // the regular kick and snare.
    bool fill_row(int row) const { return section_.fill && row >= rows_ - BAR_ROWS / 2; }

    // Replaces the whole cell. Drums sound their sample unchanged at C4.
    void hit(int row, int channel, uint8_t instrument, int volume) {
        at(row, channel) = {.note = note("C4"), .instrument = instrument, .volume = set_volume(volume)};
    }

    void drums() {
        for (int row = 0; row < rows_; ++row) {
            const int in_bar = row % BAR_ROWS;
            const bool odd_bar = (row / BAR_ROWS) % 2 == 1;
            // Light and heavier drums kick on rows 0 and 8 of each bar. full and busy add a kick
            // on row 10 of even bars and row 6 of odd bars.
            if (section_.drums >= Drums::light && !fill_row(row)) {
                const bool kick = in_bar == 0 || in_bar == 8 ||
                                  (section_.drums >= Drums::full && (odd_bar ? in_bar == 6 : in_bar == 10));
                if (kick) hit(row, CH_KICK, KICK, in_bar == 0 ? 64 : 58);
            }
            if (section_.drums >= Drums::full && !fill_row(row)) {
                if (in_bar == 4 || in_bar == 12) hit(row, CH_SNARE, SNARE, 64);
                // busy adds a quiet ghost snare on the bar's last row.
                if (section_.drums == Drums::busy && in_bar == 15) hit(row, CH_SNARE, SNARE, 14);
            }
            hats(row, in_bar, odd_bar);
        }
        if (section_.fill) snare_fill();
    }

    void hats(int row, int in_bar, bool odd_bar) {
        switch (section_.drums) {
            case Drums::none: return;
            case Drums::hats:
            case Drums::light:
                // hats and light drums play a closed hat on the offbeats only: rows 2, 6, 10 and
                // 14.
                if (in_bar % 4 == 2) hit(row, CH_HAT, CLOSED_HAT, 36);
                return;
            case Drums::full:
            case Drums::busy:
                // Full drums play closed hats on even rows, accented on the offbeats. Odd bars end
                // with an open hat, and busy fills the odd rows softly.
                if (odd_bar && in_bar == 14) {
                    hit(row, CH_HAT, OPEN_HAT, 48);
                } else if (in_bar % 2 == 0) {
                    hit(row, CH_HAT, CLOSED_HAT, in_bar % 4 == 2 ? 52 : 32);
                } else if (section_.drums == Drums::busy) {
                    hit(row, CH_HAT, CLOSED_HAT, 16);
                }
                return;
        }
    }

    // The last half bar: snare hits closing in, louder, ending in retriggered rolls.
    void snare_fill() {
        // With 64 rows this starts at row 56, and the hits on offsets 0, 2, 4, 5, 6 and 7 rise
        // from volume 30 to 60 in steps of 6.
        const int start = rows_ - BAR_ROWS / 2;
        const int pattern[] = {0, 2, 4, 5, 6, 7};
        int volume = 30;
        for (int offset : pattern) {
            const int row = start + offset;
            hit(row, CH_SNARE, SNARE, volume);
            // The last two hits retrigger every 3 ticks, so each of their rows sounds twice.
            if (offset >= 6) at(row, CH_SNARE).effect = EXTENDED, at(row, CH_SNARE).param = RETRIGGER | 3;
            volume += 6;
        }
        hit(start, CH_KICK, KICK, 60);
        hit(start + 4, CH_KICK, KICK, 60);
    }

    void bass() {
        struct Step {
            int row;
            int interval;  // semitones above the root
            int volume;
            bool staccato;
        };
        // Rows within the bar: interval 12 is the octave and 7 the fifth. Staccato steps are cut
        // by a key-off on the next row.
        static constexpr Step GROOVE[] = {{0, 0, 54, false}, {3, 0, 40, true},    {6, 12, 45, false}, {8, 0, 50, false},
                                          {10, 0, 38, true}, {12, 12, 45, false}, {14, 7, 42, false}};
        for (int bar = 0; bar < bars(); ++bar) {
            const Chord c = chord(section_.chords[size_t(bar)]);
            const bool last_bar = bar + 1 == bars();
            for (const Step& step : GROOVE) {
                const int row = bar * BAR_ROWS + step.row;
                // A pattern cut short by a break drops the steps past its end.
                if (row >= rows_) break;
                at(row, CH_BASS) = {
                    .note = uint8_t(c.root + step.interval), .instrument = BASS, .volume = set_volume(step.volume)};
                if (step.staccato) at(row + 1, CH_BASS) = {.note = KEY_OFF_NOTE};
            }
            // Glide into the next bar's root instead of the fifth.
            if (section_.bass_slides && !last_bar) {
                const Chord next = chord(section_.chords[size_t(bar + 1)]);
                // Replaces the fifth on row 14 with the next root an octave up, reached by tone
                // portamento; the volume column keeps the slide going on row 15.
                at(bar * BAR_ROWS + 14, CH_BASS) = {
                    .note = uint8_t(next.root + 12), .effect = TONE_PORTA, .param = 0x0C};
                at(bar * BAR_ROWS + 15, CH_BASS) = {.volume = TONE_PORTA_COLUMN};
            }
        }
    }

    // The lead, and its echo three rows later at a lower volume, wandering across the stereo field.
    void lead() {
        const std::vector<MelodyNote> notes = parse_melody(section_.lead, rows_);
        for (size_t k = 0; k < notes.size(); ++k) {
            const MelodyNote& n = notes[k];
            // Rest tokens leave the cell empty; a release writes only the key-off.
            if (n.note == 0) continue;
            const bool next_slides = k + 1 < notes.size() && notes[k + 1].slide;
            XmCell& cell = at(n.row, CH_LEAD);
            cell.note = n.note;
            if (n.note == KEY_OFF_NOTE) continue;
            // A slide names no instrument, so the note keeps sounding and glides to the new pitch
            // at speed 0x0A.
            if (n.slide) {
                cell.effect = TONE_PORTA;
                cell.param = 0x0A;
                if (n.length > 1) at(n.row + 1, CH_LEAD).volume = TONE_PORTA_COLUMN;
            } else {
                cell.instrument = LEAD;
            }
            // Notes of six rows or more get vibrato from their third row. The first row sets speed
            // 6 and depth 3, and later rows reuse them with 0x00.
            if (n.length >= 6) {
                for (int row = n.row + 2; row < n.row + n.length; ++row) {
                    at(row, CH_LEAD).effect = VIBRATO;
                    at(row, CH_LEAD).param = row == n.row + 2 ? 0x63 : 0x00;
                }
            }
            // Long notes die down before the next one, unless it slides out of them.
            if (n.length >= 8 && !next_slides) {
                at(n.row + n.length - 2, CH_LEAD).volume = VOL_SLIDE_DOWN | 2;
                at(n.row + n.length - 1, CH_LEAD).volume = VOL_SLIDE_DOWN | 2;
            }
        }
        echo();
    }

    // Copies each lead cell three rows later into CH_ECHO. It tracks its own panning in `pan`,
    // starting at the centre 128, and moves it 10 per row between 48 and 208.
    void echo() {
        constexpr int DELAY = 3;
        constexpr int LOW = 48, HIGH = 208, STEP = 10;  // STEP: P with 2 per tick over 5 ticks
        int pan = 128;
        int direction = 1;
        // A release too late to echo within the pattern still ends the echo on its last row.
        for (int row = rows_ - DELAY; row < rows_; ++row) {
            // Also guards the copy below, which never clears a note, so this key-off survives.
            if (at(row, CH_LEAD).note == KEY_OFF_NOTE) at(rows_ - 1, CH_ECHO).note = KEY_OFF_NOTE;
        }
        for (int row = DELAY; row < rows_; ++row) {
            const XmCell source = at(row - DELAY, CH_LEAD);
            XmCell& cell = at(row, CH_ECHO);
            if (source.note != 0) cell.note = source.note;
            cell.instrument = source.instrument;
            // Gliding rows copy the portamento and skip the panning slide, so `pan` does not move
            // on them.
            if (source.effect == TONE_PORTA) {
                cell.effect = TONE_PORTA;
                cell.param = source.param;
                continue;
            }
            if (source.volume == TONE_PORTA_COLUMN) cell.volume = TONE_PORTA_COLUMN;
            // Only cells that start a new note at the lead's instrument reach this branch, so each
            // echo note is set to volume 25.
            if (source.instrument != 0) {
                // The instrument number resets the panning; put the wandering position back.
                cell.volume = set_volume(25);
                cell.effect = SET_PANNING;
                cell.param = uint8_t(pan);
                continue;
            }
            // Reverses before crossing a bound: from 208, the next step to 218 is over HIGH, so
            // the pan turns back to 198.
            if (pan + direction * STEP > HIGH || pan + direction * STEP < LOW) direction = -direction;
            cell.effect = PANNING_SLIDE;
            cell.param = direction > 0 ? 0x20 : 0x02;
            pan += direction * STEP;
        }
    }

    // Every fourth row the chord's root, arpeggiated to its third and fifth on every tick, and
    // swept across the stereo field with the volume column's panning slides.
    void arp() {
        for (int row = 0; row < rows_; ++row) {
            const Chord c = chord_at(row);
            const int in_bar = row % BAR_ROWS;
            const bool odd_bar = (row / BAR_ROWS) % 2 == 1;
            XmCell& cell = at(row, CH_ARP);
            cell.effect = ARPEGGIO;
            cell.param = c.arpeggio;
            // The root sits in octave 2, so adding 24 plays it two octaves up.
            if (in_bar % 4 == 0) cell.note = uint8_t(c.root + 24);
            if (in_bar == 0) {
                cell.instrument = ARP;
                // Even bars start at panning 5 and slide right; odd bars start at 10 and slide
                // left.
                cell.volume = PANNING | (odd_bar ? 10 : 5);
            } else {
                cell.volume = (odd_bar ? PAN_LEFT : PAN_RIGHT) | 1;
            }
        }
    }

    void pads() {
        for (int bar = 0; bar < bars(); ++bar) {
            const Chord c = chord(section_.chords[size_t(bar)]);
            for (int voice = 0; voice < 3; ++voice) {
                const int channel = CH_PAD + voice;
                // Spread left, centre, right; the panning envelope swings them around those places.
                at(bar * BAR_ROWS, channel) = {
                    .note = c.pad[size_t(voice)], .instrument = PAD, .volume = uint8_t(PANNING | (5 + 3 * voice))};
                if (section_.pads_fade_in && bar == 0) {
                    at(0, channel).volume = set_volume(0);
                    // Slides of 6 (1 on each of the row's 6 ticks) reach about the sample's 32.
                    for (int row = 4; row <= 12; row += 2) at(row, channel).volume = VOL_SLIDE_UP | 1;
                }
            }
        }
        if (section_.pads_release_row < 0) return;
        const int release = section_.pads_release_row;
        for (int voice = 0; voice < 3; ++voice) {
            const int channel = CH_PAD + voice;
            // With a release on row 44, rows 36, 38, 40 and 42 slide the volume down. A01 sets the
            // slide and A00 repeats it.
            for (int row = release - 8; row < release; row += 2) {
                at(row, channel).effect = VOLUME_SLIDE;
                at(row, channel).param = row == release - 8 ? 0x01 : 0x00;
            }
            at(release, channel).note = KEY_OFF_NOTE;
        }
    }

    // The bell rings with the volume column's vibrato: speed on the note, depth after it.
    void bell() {
        // Uses the same token format as the lead; a melody row count that doesn't match rows_
        // throws.
        for (const MelodyNote& n : parse_melody(section_.bell, rows_)) {
            if (n.note == 0) continue;
            XmCell& cell = at(n.row, CH_BELL);
            cell.note = n.note;
            if (n.note == KEY_OFF_NOTE) continue;
            cell.instrument = BELL;
            cell.volume = VIBRATO_SPEED | 5;
            // Vibrato depth starts on the note's third row, so the note begins without wobble.
            for (int row = n.row + 2; row < n.row + n.length; ++row) at(row, CH_BELL).volume = VIBRATO_DEPTH | 3;
        }
    }

    void effects() {
        if (section_.crash) hit(0, CH_FX, CRASH, 52);
        // A noise sweep that rises in pitch and volume into the next section.
        if (section_.riser) {
            // The riser fills the last bar. It starts at volume 2, and the pitch climbs with 104
            // and then 100, which repeats the slide.
            const int start = rows_ - BAR_ROWS;
            hit(start, CH_FX, SWEEP, 2);
            for (int row = start; row < rows_; ++row) {
                at(row, CH_FX).effect = PORTA_UP;
                at(row, CH_FX).param = row == start ? 0x04 : 0x00;
                // Every other row after the start nudges the volume up through the volume column.
                if (row > start && row % 2 == 0) at(row, CH_FX).volume = VOL_SLIDE_UP | 1;
            }
            // With a break, the riser's last row carries D00 instead of a key-off.
            if (section_.break_after_row < 0) at(rows_ - 1, CH_FX).note = KEY_OFF_NOTE;
        }
        if (section_.break_after_row >= 0) {
            at(section_.break_after_row, CH_FX).effect = PATTERN_BREAK;
            at(section_.break_after_row, CH_FX).param = 0;
        }
        if (section_.jump_to_order >= 0) {
            // Jumps to the given order index at the end of the pattern; the outro uses 2, the
            // first verse.
            at(rows_ - 1, CH_FX).effect = POSITION_JUMP;
            at(rows_ - 1, CH_FX).param = uint8_t(section_.jump_to_order);
        }
    }

    XmModule& module_;
    int pattern_;
    const Section& section_;
    int rows_;
};

// Melodies: one token per note, bars separated by "|" for the reader.
constexpr const char* LEAD_A1 = "E5:6 A5:2 G5:4 E5:4 | F5:6 E5:2 C5:4 A4:4 | G4:4 C5:4 E5:4 G5:4 | F5:6 E5:2 D5:6 r:2";
constexpr const char* LEAD_A2 = "E5:6 A5:2 G5:4 E5:4 | F5:6 E5:2 C5:4 A5:4 | G5:4 F5:4 E5:4 D5:4 | D5:6 C5:2 B4:6 r:2";
constexpr const char* LEAD_B1 = "A5:6 G5:2 F5:4 C5:4 | D5:6 E5:2 F5:4 G5:4 | G5:6 B5~:2 A5:2 G5:2 E5:4 | A5~:12 r:4";
constexpr const char* LEAD_B2 = "F5:6 E5:2 D5:4 A5:4 | G5:6 F5:2 D5:4 B4:4 | C5:4 E5:4 G5:4 C6:4 | B5:8 G#5:4 E5:2 r:2";
constexpr const char* LEAD_OUTRO = "A5:12 E5:4 | F5:8 A5:4 C6:4 | B5:6 G5:2 D5:8 | E5:4 G#5~:4 B5:6 r:2";

constexpr const char* BELL_INTRO1 = "E6:12 r:4 | C6:12 r:4 | G5:8 E6:8 | D6:8 B5:6 r:2";
constexpr const char* BELL_INTRO2 = "A5:4 C6:4 E6:8 | A5:4 C6:4 F6:8 | G5:4 C6:4 E6:8 | B5:4 D6:4 G6:8";
constexpr const char* BELL_BREAK = "F6:8 A6:8 | F6:4 C6:4 A5:8 | G#5:8 B5:6 r:2";
constexpr const char* BELL_A1 = ".:8 C6:8 | .:8 A5:8 | .:8 G5:8 | .:8 B5:6 r:2";
constexpr const char* BELL_A2 = ".:8 E6:8 | .:8 C6:8 | .:8 D6:8 | .:8 G#5:6 r:2";

// Index in this list is the pattern number, which the order list in make_song relies on.
std::vector<Section> sections() {
    constexpr std::array<const char*, 4> VERSE{"Am", "F", "C", "G"};
    constexpr std::array<const char*, 4> VERSE_TURN{"Am", "F", "G", "E"};
    constexpr std::array<const char*, 4> CHORUS{"F", "G", "Em", "Am"};
    constexpr std::array<const char*, 4> CHORUS_TURN{"Dm", "G", "C", "E"};
    return {
        {.chords = VERSE, .pads_fade_in = true, .bell = BELL_INTRO1},
        {.chords = VERSE, .drums = Drums::light, .bass = true, .arp = true, .bell = BELL_INTRO2, .riser = true},
        {.chords = VERSE, .drums = Drums::full, .bass = true, .arp = true, .lead = LEAD_A1, .crash = true},
        {.chords = VERSE_TURN, .drums = Drums::full, .bass = true, .arp = true, .lead = LEAD_A2, .fill = true},
        {.chords = CHORUS,
         .drums = Drums::full,
         .bass = true,
         .bass_slides = true,
         .arp = true,
         .lead = LEAD_B1,
         .crash = true},
        {.chords = CHORUS_TURN,
         .drums = Drums::busy,
         .bass = true,
         .bass_slides = true,
         .arp = true,
         .lead = LEAD_B2,
         .fill = true},
        // Three bars: the pattern break cuts off the fourth.
        {.chords = {"Dm", "F", "E", "E"},
         .drums = Drums::hats,
         .arp = true,
         .bell = BELL_BREAK,
         .riser = true,
         .break_after_row = 47,
         .pads_release_row = 44},
        {.chords = VERSE,
         .drums = Drums::busy,
         .bass = true,
         .arp = true,
         .lead = LEAD_A1,
         .bell = BELL_A1,
         .crash = true},
        {.chords = VERSE_TURN,
         .drums = Drums::busy,
         .bass = true,
         .arp = true,
         .lead = LEAD_A2,
         .bell = BELL_A2,
         .fill = true},
        {.chords = VERSE_TURN,
         .drums = Drums::busy,
         .bass = true,
         .bass_slides = true,
         .arp = true,
         .lead = LEAD_OUTRO,
         .crash = true,
         .fill = true,
         .jump_to_order = 2},
    };
}

}  // namespace

// Speed and BPM match the tempo commands at the start of pattern 0.
XmModule make_song() {
    XmModule module;
    module.name = "sunset grid";
    module.tracker = "make-song";
    module.channels = CHANNELS;
    module.speed = 6;
    module.bpm = 125;
    module.instruments = make_instruments();
    const std::vector<Section> all = sections();
    // Written in index order so each pattern lands at the index its writer assumes.
    for (size_t p = 0; p < all.size(); ++p) PatternWriter(module, int(p), all[p]).write();
    // Intro, verse, chorus, break, verse again, chorus again, outro; the outro jumps back to the verse.
    module.orders = {0, 1, 2, 3, 4, 5, 6, 7, 8, 4, 5, 9};
    // Order 2 is pattern 2, the same place the outro's position jump returns to.
    module.restart_position = 2;
    return module;
}
