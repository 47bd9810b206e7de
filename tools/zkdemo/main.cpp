// zkdemo: composes the demo song and writes it as a ZKM file
// (zkdemo [--tracks N] [--repeat N] OUT.zkm). With more than six tracks the
// extra ones double the first six an octave up, quieter, and --repeat plays
// the verse and bridge N times before the outro: a wider, longer song for
// measuring.
//
// Six instruments whose samples are synthesised here (kick, snare, hi-hat,
// bass, lead, pad), volume and panning envelopes, fadeout and auto-vibrato,
// and effects in both columns; five positions of 64 rows at tempo 125, speed
// 6: about 38 seconds.
#include "pc/Dos.h"
#include "pc/Machine.h"
#include "sound/Module.h"
#include "sound/SoundDevice.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kvb;

namespace {

// Composes a short song in memory and saves it as a module file. main checks the command line,
// makes a machine current, creates the module and sets its track counts, which makePatterns relies
// on for the size of its event arrays. makeInstruments then synthesises one sample per instrument
// through makeSample, and makePatterns lets the part functions write notes and effects through a
// PatternWriter before it copies the doubling tracks and lays out the order list. A failed
// allocation travels back as false, and main destroys the module. The finished song is written
// under a temporary name and renamed last.
constexpr double kPi = 3.14159265358979323846;
constexpr int kTracks = 6; // the song's own tracks
constexpr int kMaxTracks = 32;
constexpr int kRows = 64;
constexpr u32 kRate = 8363; // the rate a sample plays at its base note

// Instruments, 1-based as the patterns name them.
enum : u8 { KICK = 1, SNARE, HIHAT, BASS, LEAD, PAD, INSTRUMENTS = PAD };
// Tracks.
enum { DRUMS, HATS, BASSLINE, MELODY, CHORDS, CHORDS2 };

// Effect commands of the player.
enum : u8 {
    // Shares its value with an empty command column, so only a nonzero parameter tells an arpeggio
    // from nothing; the doubling loop in makePatterns tests both.
    ARPEGGIO = 0,
    PORTA_UP = 1,
    PORTA_DOWN = 2,
    PORTA_TO = 3,
    VIBRATO = 4,
    TREMOLO = 7,
    FINE_PAN = 8,
    OFFSET = 9,
    VOLUME_SLIDE = 10,
    VOLUME = 12,
    EXTENDED = 14,
    SPEED_TEMPO = 15,
    GLOBAL_SLIDE = 17,
    PAN_SLIDE = 25,
    RETRIGGER = 27,
};
// Subcommands for EXTENDED: the high hex digit selects, and the low one, left 0 here, is OR-ed in
// by the user, as in 0xB0 | 8 = 0xB8.
constexpr u8 NOTE_CUT = 0xC0;      // ECx
constexpr u8 FINE_VOL_DOWN = 0xB0; // EBx

// The seed is fixed and the state is shared by the snare and the hi-hat, so each run gives the
// same samples. Changing the snare's length or the order of the instruments changes the hi-hat's
// noise too.
u32 g_seed = 12345;
// Linear congruential step modulo 2^32; bits 16 to 23 are taken because the low bits of such a
// generator repeat quickly. The result is -128..127: the first call leaves 220 in those bits and
// returns 92.
int noise() {
    g_seed = g_seed * 1103515245u + 12345u;
    return int((g_seed >> 16) & 0xFF) - 128;
}

// Clamps before rounding, so the cast cannot overflow; the range is symmetric and -128 is not
// produced.
i8 clip8(double v) {
    return i8(std::lround(std::fmax(-127.0, std::fmin(127.0, v))));
}
i16 clip16(double v) {
    return i16(std::lround(std::fmax(-32767.0, std::fmin(32767.0, v))));
}

// Recipe for one sample. Sizes and loop points are in frames whatever the sample width; makeSample
// turns them into bytes. It calls the wave once per frame in rising order, which the noise waves
// depend on for repeatable output.
struct SampleShape {
    const char* name;
    u32 frames;
    bool wide;
    u32 loopBegin = 0, loopEnd = 0;  // frames; equal: no loop
    std::function<double(u32)> wave; // -1..1 per frame
};

// Fills the sample's fields, allocates its data and renders the wave into it. Defaults go in first
// so that they don't overwrite what is set here. Returns false when the allocation reports an
// error, before any data is written.
bool makeSample(Sample& s, const SampleShape& shape) {
    setSampleDefaults(s);
    std::snprintf(s.name, sizeof s.name, "%s", shape.name);
    u32 width = shape.wide ? 2 : 1;
    // In bytes: the lead's 8363 frames of 16 bits make 16726. The loop points below are scaled the
    // same way.
    s.length = shape.frames * width;
    s.flags = shape.wide ? SAMPLE_16BIT : 0;
    if (shape.loopEnd > shape.loopBegin) {
        s.loopMode = LOOP_FORWARD;
        s.loopBegin = shape.loopBegin * width;
        s.loopEnd = shape.loopEnd * width;
    }
    if (soundDevice.allocateSample(&s, s.length) != 0) return false;
    for (u32 i = 0; i < shape.frames; ++i) {
        double v = shape.wave(i);
        if (shape.wide) {
            i16 w = clip16(v * 30000);
            // Low byte first, whatever the byte order of the host: -2 is stored as 0xFE, 0xFF.
            s.data[2 * i] = u8(w);
            s.data[2 * i + 1] = u8(u16(w) >> 8);
        } else {
            // A full-scale wave gives 120, a little under the limit. The snare's noise and tone
            // can add up to about 1.19, or 143, which clip8 holds at 127.
            s.data[i] = u8(clip8(v * 120));
        }
    }
    computePitchData(s);
    return true;
}

// Replaces the envelope's points and rebuilds its table, which has to come last, once points,
// flags and sustain are in place. The list must fit the points array, as no bound is checked. The
// sustain point is counted from 0: the lead passes 3 for the last of its four points.
void setEnvelope(Envelope& e, std::initializer_list<std::pair<int, int>> points, u16 flags,
                 int sustain = 0) {
    e.pointCount = 0;
    for (auto [x, y] : points)
        e.points[e.pointCount++] = {x, y};
    e.flags = flags;
    e.sustainPoint = sustain;
    buildEnvelopeTable(e);
}

// Builds all the instruments in the order of the enum, so shapes[k] belongs to instrument k + 1.
// On false the module is left partly filled for the caller to destroy.
bool makeInstruments(Module& m) {
    m.instruments = allocateInstruments(INSTRUMENTS);
    if (!m.instruments) return false;
    m.instrumentCount = INSTRUMENTS;
    const double c4 = 261.63;
    SampleShape shapes[INSTRUMENTS] = {
        {"kick", 3000, false, 0, 0,
         [](u32 i) {
             double t = double(i) / kRate;
             // The bracket is the integral of a falling frequency, 45 + 60 * exp(-30t): the pitch
             // starts at 105 Hz and sinks towards 45 Hz without a jump in phase.
             return std::sin(2 * kPi * (45 * t + 60 * (1 - std::exp(-t * 30)) / 30)) *
                    std::exp(-t * 9);
         }},
        {"snare", 2600, false, 0, 0,
         [](u32 i) {
             double t = double(i) / kRate;
             return (noise() / 128.0 * 0.8 + 0.4 * std::sin(2 * kPi * 190 * t)) * std::exp(-t * 14);
         }},
        {"hihat", 900, false, 0, 0,
         [](u32 i) { return noise() / 128.0 * std::exp(-double(i) / 250); }},
        {"saw bass", 32 * 64, false, 0, 32 * 64,
         [](u32 i) {
             // One cycle is 32 frames and the sample holds 64 whole cycles, so the loop joins
             // without a step.
             return (double(i % 32) / 16.0 - 1.0) * 0.7 + 0.25 * std::sin(2 * kPi * i / 32.0);
         }},
        {"pulse lead", 8363, true, 0, 8363,
         [c4](u32 i) {
             double phase = std::fmod(c4 * i / kRate, 1.0);
             // The width moves between 0.15 and 0.45 and makes one full turn in 8363 frames, the
             // length of the loop, so it ends where it began.
             double width = 0.3 + 0.15 * std::sin(2 * kPi * i / 8363.0); // slow pulse-width sweep
             return phase < width ? 0.6 : -0.6;
         }},
        {"string pad", 16726, true, 0, 16726,
         [c4](u32 i) {
             // Three saws at about 260.8, 261.6 and 262.7 Hz beat slowly against each other. Their
             // sum stays within -3..3, so dividing by 4 leaves headroom.
             double v = 0;
             for (double detune : {0.997, 1.0, 1.004})
                 v += std::fmod(c4 * detune * i / kRate, 1.0) * 2 - 1;
             return v / 4;
         }},
    };
    for (int k = 0; k < INSTRUMENTS; ++k) {
        Instrument& ins = m.instruments[k];
        std::snprintf(ins.name, sizeof ins.name, "%s", shapes[k].name);
        // The order matters: samples[0] exists only once createSamples has succeeded, and || stops
        // before makeSample if it has not.
        if (!createSamples(ins, 1) || !makeSample(ins.samples[0], shapes[k])) return false;
        // Every note of the instrument maps to sample 0, the only one it has.
        std::memset(ins.sampleMap, 0, sizeof ins.sampleMap);
    }
    // Pitched instruments get their loop lengths' pitch at C-4.
    m.instruments[BASS - 1].samples[0].baseFrequency = i32(std::lround(c4 * 32));
    // makeSample already computed this data from the earlier base frequency. The new one,
    // lround(261.63 * 32) = 8372, makes the 32-frame cycle sound at C-4, so the data must be
    // computed again.
    computePitchData(m.instruments[BASS - 1].samples[0]);

    Instrument& hats = m.instruments[HIHAT - 1];
    // Falls to 0 with no sustain point, so a hat dies away without a key off.
    setEnvelope(hats.volumeEnvelope, {{0, 128}, {6, 40}, {14, 0}}, ENV_ON);
    hats.flags |= INSTRUMENT_SAMPLE_PANNING;
    hats.samples[0].panning = 24;

    Instrument& bass = m.instruments[BASS - 1];
    setEnvelope(bass.volumeEnvelope, {{0, 128}, {8, 96}, {30, 80}}, ENV_ON | ENV_SUSTAIN, 2);
    bass.fadeout = 4096;

    Instrument& lead = m.instruments[LEAD - 1];
    setEnvelope(lead.volumeEnvelope, {{0, 0}, {3, 128}, {12, 90}, {40, 70}}, ENV_ON | ENV_SUSTAIN,
                3);
    setEnvelope(lead.panningEnvelope, {{0, -20}, {24, 20}, {48, -20}}, ENV_ON);
    lead.fadeout = 1024;
    lead.vibratoType = 0;
    lead.vibratoDepth = 12;
    lead.vibratoSweep = 20;
    lead.vibratoSpeed = 48;

    Instrument& pad = m.instruments[PAD - 1];
    setEnvelope(pad.volumeEnvelope, {{0, 0}, {30, 100}, {60, 80}}, ENV_ON | ENV_SUSTAIN, 2);
    setEnvelope(pad.panningEnvelope, {{0, -40}, {64, 40}, {128, -40}}, ENV_ON | ENV_SUSTAIN, 2);
    pad.fadeout = 512;
    pad.samples[0].defaultVolume = 40;
    return true;
}

// Writes single cells of one pattern; it holds references and must not outlive the module. Each
// call sets only its own fields, so a note and an effect in both columns can share a cell, while a
// second call of the same kind replaces the first. Rows and tracks are not checked here.
struct PatternWriter {
    Module& m;
    Pattern& p;
    PatternEvent& at(int row, int track) { return eventAt(m, p, u32(row), u32(track)); }
    void note(int row, int track, u8 note, u8 instrument) {
        at(row, track).note = note;
        at(row, track).instrument = instrument;
    }
    void left(int row, int track, u8 command, u8 parameter) {
        at(row, track).leftCommand = command;
        at(row, track).leftParameter = parameter;
    }
    void right(int row, int track, u8 command, u8 parameter) {
        at(row, track).rightCommand = command;
        at(row, track).rightParameter = parameter;
    }
};

// Notes: octave x 12 + semitone, C-4 = 48.
constexpr u8 n(int octave, int semitone) {
    return u8(octave * 12 + semitone);
}
constexpr int C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11;

// A minor, F, C, G: the roots and the chords of the four bars.
const u8 kRoots[4] = {n(2, A), n(2, F), n(3, C), n(2, G)};
// The two upper notes of each bar's chord, in the order of kRoots; the bass supplies the root.
const u8 kChords[4][2] = {
    {n(4, C), n(4, E)}, {n(4, C), n(4, A)}, {n(4, E), n(4, G)}, {n(4, D), n(4, B)}};

void drums(PatternWriter& w, bool full) {
    for (int r = 0; r < kRows; r += 8)
        w.note(r, DRUMS, n(4, C), KICK);
    if (full) {
        for (int r = 4; r < kRows; r += 8)
            w.note(r, DRUMS, n(4, C), SNARE);
        w.right(60, DRUMS, RETRIGGER, 0x83); // a snare roll into the next pattern
        w.note(60, DRUMS, n(4, C), SNARE);
    }
    // Hats fall between the beats, on rows 2, 6, 10 and so on to 62, alternately at volume 48 and
    // 28.
    for (int r = 2; r < kRows; r += 4) {
        w.note(r, HATS, n(5, C), HIHAT);
        w.left(r, HATS, VOLUME, (r % 8 == 2) ? 48 : 28);
    }
}

// Four bars of 16 rows. The busy form plays root, octave, root and fifth, then slides to the next
// root; the other holds the root until row 12 of the bar.
void bassline(PatternWriter& w, bool busy) {
    for (int bar = 0; bar < 4; ++bar) {
        int r0 = bar * 16;
        w.note(r0, BASSLINE, kRoots[bar], BASS);
        if (busy) {
            w.note(r0 + 6, BASSLINE, u8(kRoots[bar] + 12), BASS);
            w.right(r0 + 6, BASSLINE, EXTENDED, NOTE_CUT | 3);
            w.note(r0 + 8, BASSLINE, kRoots[bar], BASS);
            w.note(r0 + 12, BASSLINE, u8(kRoots[bar] + 7), BASS);
            w.right(r0 + 14, BASSLINE, PORTA_TO, 0x20); // glide to the next root
            // Instrument 0 names no new instrument: the note is only the target of the slide. The
            // index wraps, so the last bar leads back to the first root.
            w.note(r0 + 14, BASSLINE, kRoots[(bar + 1) % 4], 0);
        } else {
            w.note(r0 + 12, BASSLINE, 254, 0); // key off: the fadeout
        }
    }
}

// One chord per bar, split over two tracks. Variant 1 adds a tremolo and variant 2 changes the
// panning. Only CHORDS gets a key off, on the bar's last row; CHORDS2 sounds on until its next
// note.
void chords(PatternWriter& w, int variant) {
    for (int bar = 0; bar < 4; ++bar) {
        int r0 = bar * 16;
        w.note(r0, CHORDS, kChords[bar][0], PAD);
        w.note(r0, CHORDS2, kChords[bar][1], PAD);
        w.left(r0, CHORDS2, FINE_PAN, variant == 2 ? 0xA4 : 0xC0); // surround in the bridge
        if (variant == 1) w.right(r0 + 8, CHORDS, TREMOLO, 0x44);
        w.note(r0 + 15, CHORDS, 254, 0);
    }
}

void melody(PatternWriter& w, int variant) {
    static const u8 tune[2][16] = {
        {n(5, E), 0, n(5, D), n(5, C), n(5, D), 0, n(5, E), 0, n(5, C), 0, n(4, A), 0, n(4, B),
         n(5, C), n(5, D), 0},
        {n(5, A), 0, n(5, G), 0, n(5, E), 0, n(5, G), n(5, A), n(5, C), 0, n(5, D), 0, n(5, B), 0,
         n(5, G), 0},
    };
    // Each of the 16 steps spans four rows. A 0 writes nothing, so the note before it keeps
    // sounding. Vibrato goes two rows after a note, clear of the ornaments below, which all sit on
    // multiples of four.
    for (int i = 0; i < 16; ++i) {
        u8 note = tune[variant % 2][i];
        if (!note) continue;
        int row = i * 4;
        w.note(row, MELODY, note, LEAD);
        w.left(row + 2, MELODY, VIBRATO, 0x46);
    }
    // Ornaments in both columns.
    w.right(8, MELODY, PORTA_UP, 0x04);
    w.right(24, MELODY, PORTA_DOWN, 0x03);
    w.left(40, MELODY, ARPEGGIO, 0x37);
    w.right(40, MELODY, PAN_SLIDE, 0x02);
    w.left(44, MELODY, VOLUME_SLIDE, 0x04);
    w.right(48, MELODY, PORTA_TO, 0x10);
    // Overwrites the note the loop put here, so it must follow the loop: in the first tune 59
    // becomes 61, and instrument 0 makes it a slide target. Step 12 must hold a note in both
    // tunes, since a rest would turn into note 2.
    w.note(48, MELODY, u8(tune[variant % 2][12] + 2), 0);
    w.right(56, MELODY, OFFSET, 0x10);
    w.note(56, MELODY, tune[variant % 2][14], LEAD);
}

// Needs patternWidth and trackCount already set in the module. Returns false as soon as an
// allocation fails.
bool makePatterns(Module& m, int repeats) {
    const int patterns = 4;
    m.patterns = allocatePatterns(patterns);
    if (!m.patterns) return false;
    m.patternCount = patterns;
    for (int i = 0; i < patterns; ++i) {
        Pattern& p = m.patterns[i];
        p.lastRow = kRows - 1;
        p.events = allocateEvents(kRows, m.patternWidth);
        if (!p.events) return false;
        PatternWriter w{m, p};
        switch (i) {
        case 0: // intro: pads and a quiet pulse
            std::snprintf(p.name, sizeof p.name, "intro");
            drums(w, false);
            bassline(w, false);
            chords(w, 0);
            break;
        case 1: // the tune
            std::snprintf(p.name, sizeof p.name, "verse");
            drums(w, true);
            bassline(w, true);
            chords(w, 1);
            melody(w, 0);
            break;
        case 2: // bridge: the second half of the tune, pads in surround
            std::snprintf(p.name, sizeof p.name, "bridge");
            drums(w, true);
            bassline(w, true);
            chords(w, 2);
            melody(w, 1);
            break;
        case 3: // outro: the song fades out
            std::snprintf(p.name, sizeof p.name, "outro");
            drums(w, false);
            bassline(w, false);
            chords(w, 0);
            // The melody track has no notes in this pattern, so its right column is free to carry
            // the fade.
            for (int r = 16; r < kRows; r += 4)
                w.right(r, MELODY, GLOBAL_SLIDE, 0x01);
            w.left(32, DRUMS, SPEED_TEMPO, 110); // slowing down
            w.left(56, HATS, EXTENDED, FINE_VOL_DOWN | 8);
            break;
        }
    }
    // Doubling tracks: the same events, melodic ones an octave up and quieter.
    for (int i = 0; i < patterns; ++i) {
        // Runs after all four patterns are complete, since it copies finished cells. Track 6
        // doubles track 0, track 7 doubles track 1, and so on round; with six tracks the inner
        // loop does nothing.
        PatternWriter w{m, m.patterns[i]};
        for (int t = kTracks; t < m.trackCount; ++t) {
            int from = t % kTracks;
            bool drum = from == DRUMS || from == HATS;
            for (int r = 0; r < kRows; ++r) {
                PatternEvent e = w.at(r, from);
                // The limit keeps raised notes at 119 or below and leaves the key off, 254, as it
                // is.
                if (!drum && e.note < 108) e.note = u8(e.note + 12);
                // The lower volume is set only where the left column is empty, so the hats' own
                // volumes and the melody's effects survive the copy. The parameter is tested as
                // well because an arpeggio is command 0.
                if (e.note != NOTE_NONE && e.leftCommand == 0 && e.leftParameter == 0) {
                    e.leftCommand = VOLUME;
                    e.leftParameter = 24;
                }
                w.at(r, t) = e;
            }
        }
    }
    // Intro, then verse, bridge, verse as often as asked, then the outro.
    std::vector<u16> order = {0};
    // Each repeat adds three positions to the intro and outro: one gives 0, 1, 2, 1, 3, and the
    // largest allowed, 80, gives 242.
    for (int k = 0; k < repeats; ++k)
        order.insert(order.end(), {1, 2, 1});
    order.push_back(3);
    m.orders = allocateOrders(u32(order.size()));
    if (!m.orders) return false;
    m.positionCount = u16(order.size());
    for (u32 i = 0; i < m.positionCount; ++i)
        m.orders[i].pattern = order[i];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int tracks = kTracks, repeats = 1;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option given last, without its value, fails these tests and falls through to the
        // unknown options. A lone "-" counts as a path. Clearing the path and jumping to argc ends
        // the loop and leads to the usage text, as a second path does too.
        if (a == "--tracks" && i + 1 < argc)
            tracks = std::atoi(argv[++i]);
        else if (a == "--repeat" && i + 1 < argc)
            repeats = std::atoi(argv[++i]);
        else if (a.size() > 1 && a[0] == '-')
            path = nullptr, i = argc; // an unknown option
        else if (!path)
            path = argv[i];
        else
            path = nullptr, i = argc;
    }
    // Text that is no number becomes 0 in atoi and is turned away here as out of range.
    if (!path || tracks < kTracks || tracks > kMaxTracks || repeats < 1 || repeats > 80) {
        std::fprintf(stderr, "usage: zkdemo [--tracks 6..32] [--repeat 1..80] OUT.zkm\n");
        return 2;
    }
    // Declared before the module and made current before anything is allocated or opened; it lives
    // until main returns, so it outlasts the module.
    pc::Machine machine(pc::ClockMode::Virtual);
    machine.makeCurrent();
    Module* m = createModule();
    if (!m) return 1;
    std::snprintf(m->songName, sizeof m->songName, "ZK demo: four chords");
    std::snprintf(m->composer, sizeof m->composer, "zkdemo");
    m->patternWidth = u8(tracks);
    m->trackCount = tracks;
    m->initialTempo = 125;
    m->initialSpeed = 6;
    m->flags = MODULE_LINEAR_FREQUENCIES;
    const char* names[kTracks] = {"drums", "hi-hat", "bass", "lead", "pad", "pad 2"};
    const i8 pans[kTracks] = {0, 20, -8, 10, -40, 40};
    for (int t = 0; t < tracks; ++t) {
        std::snprintf(m->trackNames[t], TRACK_NAME_SIZE, "%s", names[t % kTracks]);
        // Doubling tracks mirror the panning of their source: track 8 doubles the bass at -8 and
        // gets 8.
        m->initialPanning[t] = i8(t < kTracks ? pans[t] : -pans[t % kTracks]);
    }
    if (!makeInstruments(*m) || !makePatterns(*m, repeats)) {
        std::fprintf(stderr, "zkdemo: not enough memory\n");
        destroyModule(m);
        return 1;
    }
    std::string out = path;
    // Writing to a second name keeps an existing file at the target untouched until the new one is
    // complete.
    std::string temporary = out + ".part";
    pc::dos::Handle h = pc::dos::open(temporary, pc::dos::OpenMode::Create);
    u8 result = h == pc::dos::kInvalidHandle ? u8(kCannotWrite) : writeZkmModule(h, *m);
    // The handle is closed even after a failed write. A failed close turns success into an error,
    // but an earlier error code is kept.
    if (h != pc::dos::kInvalidHandle && !pc::dos::close(h) && result == kFileOk)
        result = kCannotWrite;
    if (result == kFileOk) {
        // A DOS rename does not replace an existing file, so the old one has to go first.
        if (pc::dos::exists(out)) pc::dos::remove(out);
        if (!pc::dos::rename(temporary, out)) result = kCannotWrite;
    }
    destroyModule(m);
    if (result != kFileOk) {
        pc::dos::remove(temporary);
        std::fprintf(stderr, "Error while saving %s :\n%s.\n", out.c_str(),
                     fileErrorMessage(result));
        return 1;
    }
    return 0;
}
