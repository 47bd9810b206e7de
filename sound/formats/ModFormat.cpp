#include "sound/formats/ModFormat.h"

#include "sound/Effects.h"
#include "sound/FileIo.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace kvb {

namespace {

// 20 bytes of title, 31 sample headers of 30, the song length and one more byte, 128 orders and
// the 4-byte tag: 20 + 930 + 2 + 128 + 4 = 1084.
constexpr u32 kHeaderSize = 1084;
constexpr u32 kTagOffset = 1080;
constexpr u32 kSampleHeaderSize = 30;
constexpr u32 kSampleNameSize = 22;
constexpr u32 kRows = 64;
constexpr u32 kEventSize = 4;
constexpr u32 kMaxPositions = 128;
constexpr u32 kMaxSamples = 31;
constexpr u32 kOldSamples = 15;
// The same layout with 15 sample headers and no tag: 20 + 450 + 2 + 128 = 600.
constexpr u32 kOldPatternStart = 600;
// Lengths are 16-bit word counts.
constexpr u32 kMaxSampleBytes = 131070;
constexpr u16 kMaxPeriod = 0xFFF;

// MOD effect numbers that need care when read.
constexpr u8 kPortaUp = 0x1;
constexpr u8 kPortaDown = 0x2;
constexpr u8 kTonePorta = 0x3;
constexpr u8 kVibrato = 0x4;
constexpr u8 kTonePortaSlide = 0x5;
constexpr u8 kVibratoSlide = 0x6;
constexpr u8 kVolumeSlide = 0xA;
constexpr u8 kExtended = 0xE;

constexpr u16 kPeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
// MOD periods count cycles of the PAL Amiga's clock (3546895 Hz), so period
// 428 (note 48) plays at 8287 Hz, not 8363; each finetune step is an eighth
// of a semitone (0..7 up, 8..15 are -8..-1).
constexpr i32 kFinetuneRates[16] = {
    8287, 8347, 8408, 8469, 8530, 8592, 8654, 8717, 7822, 7879, 7936, 7993, 8051, 8110, 8168, 8228,
};

bool isDigit(u8 c) {
    return c >= '0' && c <= '9';
}

// Channel count and sample count from the tag; channels 0 for a tag that
// names a count the model cannot hold. `split` for FLT8, whose 8-channel
// patterns lie in the file as two 4-channel halves.
void decodeTag(const u8* tag, u32& channels, u32& samples, bool& split) {
    samples = kMaxSamples;
    split = false;
    auto is = [&](const char* t) { return std::memcmp(tag, t, 4) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("N.T.") || is("FEST") || is("LARD") ||
        is("NSMS")) {
        channels = 4;
    } else if (isDigit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0) {
        channels = u32(tag[0] - '0');
    } else if (isDigit(tag[0]) && isDigit(tag[1]) && tag[2] == 'C' && tag[3] == 'H') {
        channels = u32((tag[0] - '0') * 10 + (tag[1] - '0'));
    } else if (std::memcmp(tag, "FLT", 3) == 0 && isDigit(tag[3])) {
        channels = u32(tag[3] - '0');
        split = channels == 8;
    } else if ((std::memcmp(tag, "TDZ", 3) == 0 || std::memcmp(tag, "EXO", 3) == 0) &&
               isDigit(tag[3])) {
        channels = u32(tag[3] - '0');
    } else if (is("OKTA") || is("OCTA") || is("CD81")) {
        channels = 8;
    } else if (is("CD61")) {
        channels = 6;
    } else if (std::memcmp(tag, "FA0", 3) == 0 &&
               (tag[3] == '4' || tag[3] == '6' || tag[3] == '8')) {
        channels = u32(tag[3] - '0');
    } else {
        channels = 4;
        samples = kOldSamples;
    }
}

// The patterns a header names when it reads as a module's of `samples`
// samples (names of text, volumes and loops in range, lengths up to
// `maxWords`, a song length and orders below `patternLimit` that a tracker
// could write), else 0.
u32 headerPatterns(const u8* h, u32 samples, u32 maxWords, u32 patternLimit) {
    auto text = [](const u8* p, u32 n) {
        for (u32 i = 0; i < n; ++i)
            if (p[i] != 0 && p[i] < 32) return false;
        return true;
    };
    if (!text(h, 20)) return 0;
    for (u32 i = 0; i < samples; ++i) {
        const u8* sh = h + 20 + i * kSampleHeaderSize;
        u32 words = getU16be(sh + 22), repeat = getU16be(sh + 26), repeatLength = getU16be(sh + 28);
        if (!text(sh, kSampleNameSize) || sh[24] > 15 || sh[25] > 64 || words > maxWords) return 0;
        // The oldest trackers counted the repeat offset in bytes.
        if (words && repeatLength > 1 && (repeat > words * 2 || repeatLength > words + 1)) return 0;
    }
    const u8* song = h + 20 + samples * kSampleHeaderSize;
    if (song[0] == 0 || song[0] > kMaxPositions) return 0;
    u32 patterns = 0;
    for (u32 i = 0; i < kMaxPositions; ++i) {
        if (song[2 + i] >= patternLimit) return 0;
        if (song[2 + i] + 1u > patterns) patterns = song[2 + i] + 1u;
    }
    return patterns;
}

// The old 15-sample form: at most 64 patterns, samples of 64 KB.
u32 oldModulePatterns(const u8* h) {
    return headerPatterns(h, kOldSamples, 32768, 64);
}

// Whether a file without a tag is an old 15-sample module: its header reads
// as one and every pattern it names is in the file. Any file of 600 bytes
// would pass a weaker test (a WAV, a text).
bool oldModuleHeader(const u8* h, u32 fileLength) {
    u32 patterns = oldModulePatterns(h);
    return patterns && fileLength >= kOldPatternStart + patterns * kRows * 4 * kEventSize;
}

// Whether a file too short for its tag shows a module in what it holds:
// the old form's header, or the whole header before a tag.
bool cutInHeader(const u8* h, u32 length) {
    if (length >= kOldPatternStart && oldModulePatterns(h)) return true;
    return length >= kTagOffset && headerPatterns(h, kMaxSamples, 65535, kMaxPositions);
}

// Bytes of sample data the headers announce.
u32 announcedSampleBytes(const u8* h, u32 samples) {
    u32 total = 0;
    for (u32 i = 0; i < samples; ++i)
        total += u32(getU16be(h + 20 + i * kSampleHeaderSize + 22)) * 2;
    return total;
}

// Returns null so that a reader can leave with one statement; the module must not be used after
// this call.
Module* fail(Module* m, u8 code) {
    FileError = code;
    destroyModule(m);
    return nullptr;
}

void convertEffect(u8 effect, u8 parameter, PatternEvent& e) {
    if (parameter == 0) {
        // Without a parameter these either do nothing or repeat the last
        // slide, which the library's tone portamento and vibrato do.
        if (effect == kPortaUp || effect == kPortaDown || effect == kVolumeSlide) effect = 0;
        if (effect == kTonePortaSlide) effect = kTonePorta;
        if (effect == kVibratoSlide) effect = kVibrato;
    }
    if (effect == kExtended &&
        (parameter == 0x10 || parameter == 0x20 || parameter == 0xA0 || parameter == 0xB0)) {
        effect = 0;
        parameter = 0;
    }
    e.rightCommand = effect;
    e.rightParameter = parameter;
}

// The MOD effect for a command of the library's right column. The library's
// numbers 0x0..0xF are the MOD effects; the others are written as the MOD
// effect that does the same where there is one, and dropped otherwise:
// their low four bits alone would name an unrelated effect (R83 would become
// a position jump, Hxy a portamento).
void toModEffect(u8 command, u8 parameter, u8& effect, u8& modParameter) {
    effect = 0;
    modParameter = 0;
    u8 x = parameter >> 4, y = parameter & 0x0F;
    auto set = [&](u8 e, u8 p) {
        effect = e;
        modParameter = p;
    };
    auto extended = [&](u8 sub, u8 value) { set(FX_EXTENDED, u8(sub << 4 | value)); };
    switch (command) {
    case FX_RETRIG_VOLUME:
        // The retrigger survives; MOD has no volume change with it.
        if (y) extended(EX_RETRIG, y);
        break;
    case FX_S3M_VOLUME_SLIDE:
        // Zero repeats the last slide from a memory MOD does not share.
        if (y == 0x0F && x)
            extended(EX_FINE_VOLUME_UP, x);
        else if (x == 0x0F && y)
            extended(EX_FINE_VOLUME_DOWN, y);
        else if (parameter)
            set(FX_VOLUME_SLIDE, y ? y : u8(x << 4));
        break;
    case FX_S3M_PORTA_UP:
    case FX_S3M_PORTA_DOWN: {
        bool up = command == FX_S3M_PORTA_UP;
        // Extra-fine slides (Ex) are finer than anything MOD holds.
        if (x == 0x0F) {
            if (y) extended(up ? EX_FINE_PORTA_UP : EX_FINE_PORTA_DOWN, y);
        } else if (x != 0x0E && parameter) {
            set(up ? FX_PORTA_UP : FX_PORTA_DOWN, parameter);
        }
        break;
    }
    case FX_S3M_VIBRATO_VOLUME:
        // A fine slide has no MOD form beside a vibrato; the vibrato goes on.
        if (parameter && !((y == 0x0F && x) || (x == 0x0F && y)))
            set(FX_VIBRATO_VOLUME, y ? y : u8(x << 4));
        else
            set(FX_VIBRATO, 0);
        break;
    case FX_S3M_SPEED:
        // Above 32 the MOD command would set the tempo instead.
        if (parameter >= 1 && parameter <= 32) set(FX_SPEED_TEMPO, parameter);
        break;
    default:
        if (command <= FX_SPEED_TEMPO) set(command, parameter);
        break;
    }
}

// Linear offset of a finetune's rate from the rate of finetune 0, in 64ths
// of a semitone (larger is lower), as the pitch data computes it.
i32 finetuneOffset(int finetune) {
    // A temporary sample goes through computePitchData so that modFinetune compares two offsets
    // made by the same formula.
    Sample s;
    s.baseNote = DEFAULT_BASE_NOTE;
    s.baseFrequency = kFinetuneRates[finetune];
    computePitchData(s);
    return i32(s.linearBase) - (DEFAULT_BASE_NOTE * 64 + 4608);
}

} // namespace

i32 modFinetuneFrequency(int finetune) {
    return kFinetuneRates[finetune & 15];
}

// Shifts the period by octaves into the table's span, counts the shift in base, then takes the
// nearest entry. 1712 halves once to 856, giving base 24 and note 24; 107 doubles to 214, giving
// base 48 plus entry 24, note 72.
u8 modPeriodToNote(u32 period) {
    if (period == 0) return NOTE_NONE;
    i32 base = 36;
    // Halving ends at base 0, so a period still above 856 then matches entry 0 and plays note 0.
    while (period > kPeriods[0] && base > 0) {
        period /= 2;
        base -= 12;
    }
    // Zero has to be handled before this loop, since doubling it would never end it.
    while (period < kPeriods[35]) {
        period *= 2;
        base += 12;
    }
    int best = 0;
    u32 bestDistance = 0xFFFFFFFF;
    for (int i = 0; i < 36; ++i) {
        u32 d = u32(std::abs(i32(period) - kPeriods[i]));
        // The strict comparison gives a tie to the earlier entry, the lower note: 832 lies 24 from
        // both 856 and 808 and takes 856.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    i32 note = base + best;
    // Periods shorter than any note the model holds play its highest note.
    return u8(note > NOTE_COUNT - 1 ? NOTE_COUNT - 1 : note);
}

u16 modNoteToPeriod(u8 note) {
    if (note >= NOTE_COUNT) return 0;
    // l becomes a table index and m the octave shift, with 4 meaning the table's own octaves. Note
    // 24 gives l = 0, m = 3 and 856 * 16 >> 3 = 1712; note 72 gives l = 24, m = 5 and 107.
    int l = int(note) - 36, m = 4;
    while (l < 0) {
        l += 12;
        --m;
    }
    while (l > 35) {
        l -= 12;
        ++m;
    }
    u32 period = (u32(kPeriods[l]) * 16) >> m;
    // The event has 12 bits for the period; the lowest notes are held at
    // the longest period it can store rather than spilling into the sample.
    return u16(period > kMaxPeriod ? kMaxPeriod : period);
}

u8 modFinetune(const Sample& sample) {
    i32 n = i32(sample.linearBase) - (sample.baseNote * 64 + 4608);
    // Whole semitones stay with the notes; fold into the span the 16
    // finetunes cover (from +7/8 semitone above finetune 0 to one below).
    const i32 low = finetuneOffset(7) - 4;
    while (n < low)
        n += 64;
    while (n >= low + 128)
        n -= 64;
    int best = 0;
    i32 bestDistance = 0x7FFFFFFF;
    for (int f = 0; f < 16; ++f) {
        i32 d = std::abs(n - finetuneOffset(f));
        if (d < bestDistance) {
            bestDistance = d;
            best = f;
        }
    }
    return u8(best);
}

namespace {
// The check the reader and the probe share: the header, its tag and, for
// a file without one, the stricter look at the old layout.
struct ModHeader {
    u8 bytes[kHeaderSize];
    u32 channels = 0, sampleCount = 0;
    bool split = false;
};
u8 readHeader(FileReader& in, ModHeader& header) {
    // A file too short for the tag is a MOD cut short only when what it
    // holds reads as a MOD's header; otherwise it is none.
    u32 got = in.readSome(header.bytes, kHeaderSize);
    if (got < kHeaderSize) return cutInHeader(header.bytes, got) ? kHeaderTruncated : kBadFormat;
    decodeTag(header.bytes + kTagOffset, header.channels, header.sampleCount, header.split);
    if (header.channels == 0 || header.channels > MAX_TRACKS) return kBadFormat;
    if (header.sampleCount == kOldSamples && !oldModuleHeader(header.bytes, in.length()))
        return kBadFormat;
    return kFileOk;
}
} // namespace

u8 probeModModule(ByteSource& file) {
    FileReader in(file);
    ModHeader header;
    return readHeader(in, header);
}

Module* readModModule(ByteSource& file) {
    FileReader in(file);
    Module* m = createModule();
    if (!m) {
        FileError = kNoConventionalMemory;
        return nullptr;
    }
    ModHeader header;
    if (u8 e = readHeader(in, header)) return fail(m, e);
    const u8* h = header.bytes;
    getName(m->songName, h, 20);
    m->flags |= MODULE_FORMAT_RULES | MODULE_FROM_MOD;
    u32 channels = header.channels, sampleCount = header.sampleCount;
    const bool split = header.split;
    if (sampleCount == kOldSamples && !in.seek(kOldPatternStart)) return fail(m, kHeaderTruncated);
    m->patternWidth = u8(channels);
    m->trackCount = i32(channels);
    if (channels == 4) {
        const i8 pan[4] = {-48, 48, 48, -48};
        for (int t = 0; t < 4; ++t)
            m->initialPanning[t] = pan[t];
    }

    m->instruments = allocateInstruments(sampleCount);
    if (!m->instruments) return fail(m, kNoConventionalMemory);
    m->instrumentCount = u8(sampleCount);
    for (u32 i = 0; i < sampleCount; ++i) {
        const u8* sh = h + 20 + i * kSampleHeaderSize;
        Instrument& ins = m->instruments[i];
        getName(ins.name, sh, kSampleNameSize);
        u32 length = u32(getU16be(sh + 22)) * 2;
        u8 finetune = sh[24];
        u8 volume = sh[25];
        u32 repeat = u32(getU16be(sh + 26)) * 2;
        u32 repeatLength = u32(getU16be(sh + 28));
        // A 15-sample module of the oldest trackers counts the repeat offset
        // in bytes: read so where words would put the loop past the end.
        if (sampleCount == kOldSamples && repeat + repeatLength * 2 > length &&
            repeat / 2 + repeatLength * 2 <= length)
            repeat /= 2;
        if (length == 0) continue;
        if (volume > 64 || finetune > 15) return fail(m, kBadFormat);
        if (!createSamples(ins, 1)) return fail(m, kNoConventionalMemory);
        Sample& s = ins.samples[0];
        std::memcpy(s.name, ins.name, sizeof s.name);
        s.defaultVolume = volume;
        s.length = length;
        s.loopBegin = repeat;
        s.loopEnd = repeat + repeatLength * 2;
        s.loopMode = repeatLength > 1 ? LOOP_FORWARD : LOOP_OFF;
        s.baseFrequency = kFinetuneRates[finetune];
        s.baseNote = DEFAULT_BASE_NOTE;
        settleSample(s);
    }

    const u8* positions = h + (sampleCount == kOldSamples ? 470 : 950);
    u32 songLength = positions[0];
    if (songLength > kMaxPositions) return fail(m, kBadFormat);
    const u8* order = positions + 2;
    u32 patterns = 0;
    for (u32 i = 0; i < kMaxPositions; ++i)
        if (order[i] + 1u > patterns) patterns = order[i] + 1u;
    // FLT8 orders name the 4-channel halves, always the first of a pair.
    if (split) patterns = (patterns + 1) / 2;
    // An M.K. file whose size is that of 8 channels (and not of 4) holds 8:
    // some 8-channel trackers wrote the 4-channel tag.
    if (channels == 4 && sampleCount == kMaxSamples) {
        u64 samples = announcedSampleBytes(h, sampleCount);
        u64 as8 = kHeaderSize + u64(patterns) * kRows * 8 * kEventSize + samples;
        u64 length = in.length();
        if (length >= as8 && length < as8 + 1024) {
            channels = 8;
            m->patternWidth = 8;
            m->trackCount = 8;
            setDefaultTracks(*m);
        }
    }
    if (songLength) {
        m->orders = allocateOrders(songLength);
        if (!m->orders) return fail(m, kNoConventionalMemory);
        m->positionCount = u16(songLength);
        for (u32 i = 0; i < songLength; ++i)
            m->orders[i].pattern = split ? order[i] / 2 : order[i];
    }

    m->patterns = allocatePatterns(patterns);
    if (!m->patterns) return fail(m, kNoConventionalMemory);
    m->patternCount = u16(patterns);
    u32 patternBytes = kRows * channels * kEventSize;
    auto buf = tryAllocate<u8>(patternBytes);
    if (!buf) return fail(m, kNoConventionalMemory);
    // A file cut short keeps the events it holds; the rest stays empty.
    bool cut = false;
    for (u32 p = 0; p < patterns && !cut; ++p) {
        u32 got = in.readSome(buf.get(), patternBytes);
        if (got < patternBytes) cut = true;
        u32 events = got / kEventSize;
        if (events == 0) break;
        Pattern& pat = m->patterns[p];
        pat.lastRow = kRows - 1;
        pat.events = allocateEvents(kRows, channels);
        if (!pat.events) return fail(m, kNoConventionalMemory);
        for (u32 i = 0; i < events; ++i) {
            const u8* b = buf.get() + i * kEventSize;
            // FLT8: the first 64 rows of 4 channels, then the other four.
            u32 at = i;
            if (split) at = (i / (kRows * 4)) * 4 + (i % (kRows * 4)) / 4 * channels + i % 4;
            PatternEvent& e = pat.events[at];
            e.instrument = u8((b[0] & 0xF0) | (b[2] >> 4));
            e.note = modPeriodToNote(u32((b[0] & 0x0F) << 8) | b[1]);
            convertEffect(b[2] & 0x0F, b[3], e);
        }
        shareIfEmpty(*m, pat);
    }

    u8 result = cut ? kSamplesTruncated : kFileOk;
    for (u32 i = 0; i < sampleCount; ++i) {
        Instrument& ins = m->instruments[i];
        if (!ins.sampleCount) continue;
        if (cut) {
            // Nothing of the samples is in the file.
            freeInstrumentContents(ins);
            continue;
        }
        switch (loadSample(file, ins.samples[0], ENCODING_SIGNED)) {
        case SampleLoad::NoStorage:
            return fail(m, kNoSampleMemory);
        case SampleLoad::NoBuffer:
            return fail(m, kNoConventionalMemory);
        case SampleLoad::Truncated:
            result = kSamplesTruncated;
            break;
        case SampleLoad::Done:
            break;
        }
    }
    FileError = result;
    return m;
}

u8 writeModModule(pc::dos::Handle file, const Module& m) {
    FileWriter out(file);
    auto failWrite = [] {
        FileError = kCannotWrite;
        return FileError;
    };
    i32 used = m.trackCount <= 0 ? 4 : m.trackCount > MAX_TRACKS ? MAX_TRACKS : m.trackCount;
    u32 tracks = u32(used);
    u32 channels = (tracks + 1) & ~1u;
    u8 h[kHeaderSize] = {};
    putName(h, m.songName, 20);
    u8* tag = h + kTagOffset;
    if (channels == 4) {
        std::memcpy(tag, "M.K.", 4);
    } else if (channels < 10) {
        tag[0] = u8('0' + channels);
        std::memcpy(tag + 1, "CHN", 3);
    } else {
        tag[0] = u8('0' + channels / 10);
        tag[1] = u8('0' + channels % 10);
        tag[2] = 'C';
        tag[3] = 'H';
    }

    // What each written sample holds: MOD counts bytes in 16-bit words.
    u32 written[kMaxSamples] = {};
    u32 instruments =
        m.instruments ? (m.instrumentCount < kMaxSamples ? m.instrumentCount : kMaxSamples) : 0;
    for (u32 i = 0; i < instruments; ++i) {
        const Instrument& ins = m.instruments[i];
        u8* sh = h + 20 + i * kSampleHeaderSize;
        putName(sh, ins.name, kSampleNameSize);
        if (!ins.samples || ins.sampleCount == 0) continue;
        const Sample& s = ins.samples[0];
        u32 length = s.data ? s.length : 0;
        if (length > kMaxSampleBytes) length = kMaxSampleBytes;
        length &= ~1u;
        written[i] = length;
        sh[25] = u8(s.defaultVolume);
        putU16be(sh + 22, u16(length / 2));
        u32 loopEnd = s.loopEnd < length ? s.loopEnd : length;
        u32 loopBegin = s.loopBegin < loopEnd ? s.loopBegin : loopEnd;
        if (s.loopMode != LOOP_OFF && loopBegin / 2 < loopEnd / 2) {
            putU16be(sh + 26, u16(loopBegin / 2));
            putU16be(sh + 28, u16((loopEnd - loopBegin) / 2));
        }
        sh[24] = modFinetune(s);
    }

    u32 positions =
        m.orders ? (m.positionCount < kMaxPositions ? m.positionCount : kMaxPositions) : 0;
    h[950] = u8(positions);
    u32 patterns = 1;
    for (u32 i = 0; i < positions; ++i) {
        u8 p = u8(m.orders[i].pattern);
        h[952 + i] = p;
        if (p + 1u > patterns) patterns = p + 1u;
    }
    if (!out.write(h, kHeaderSize)) return failWrite();

    u32 patternBytes = kRows * channels * kEventSize;
    auto buf = tryAllocate<u8>(patternBytes);
    if (!buf) {
        FileError = kNotEnoughMemory;
        return FileError;
    }
    for (u32 p = 0; p < patterns; ++p) {
        std::memset(buf.get(), 0, patternBytes);
        const Pattern* pat = (m.patterns && p < m.patternCount) ? &m.patterns[p] : nullptr;
        std::optional<PatternRowsVisit> visit;
        if (pat) visit.emplace(m, *pat);
        if (const PatternEvent* events = visit ? visit->rows() : nullptr) {
            u32 rows = u32(pat->lastRow) + 1;
            if (rows > kRows) rows = kRows;
            u32 stored = tracks < m.patternWidth ? tracks : m.patternWidth;
            for (u32 r = 0; r < rows; ++r) {
                for (u32 t = 0; t < stored; ++t) {
                    const PatternEvent& e = events[r * m.patternWidth + t];
                    u16 period = modNoteToPeriod(e.note);
                    u8* b = buf.get() + (r * channels + t) * kEventSize;
                    b[0] = u8((e.instrument & 0xF0) | (period >> 8));
                    b[1] = u8(period);
                    u8 effect = 0, parameter = 0;
                    toModEffect(e.rightCommand, e.rightParameter, effect, parameter);
                    b[2] = u8((e.instrument << 4) | effect);
                    b[3] = parameter;
                }
            }
        }
        if (!out.write(buf.get(), patternBytes)) return failWrite();
    }

    for (u32 i = 0; i < instruments; ++i)
        if (written[i] && !out.write(m.instruments[i].samples[0].data, written[i]))
            return failWrite();
    FileError = kFileOk;
    return kFileOk;
}

} // namespace kvb
