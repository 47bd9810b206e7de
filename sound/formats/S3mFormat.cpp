#include "sound/formats/S3mFormat.h"

#include "sound/Effects.h"
#include "sound/FileIo.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace kvb {

namespace {

constexpr u32 kHeaderSize = 96;
constexpr u8 kModuleType = 16;
constexpr u32 kTypeOffset = 29;
constexpr u32 kMagicOffset = 44; // "SCRM"
constexpr u8 kPanningMarker = 252;
constexpr u32 kChannelSettings = 64;
constexpr u32 kHeaderFlags = 38;
constexpr u16 kFastSlidesFlag = 0x40;
constexpr u32 kTrackerVersion = 40;
constexpr u16 kFastSlidesVersion = 0x1300; // its volume slides act on every tick
constexpr u8 kChannelDisabled = 16;        // settings at or above are off
constexpr u8 kRightChannels = 8;           // settings 8..15 are on the right
constexpr u32 kInstrumentSize = 80;
constexpr u8 kTypeEmpty = 0;
constexpr u8 kTypeSample = 1;
constexpr u8 kTypeAdlibFirst = 2; // melody and the four drums
constexpr u8 kTypeAdlibLast = 7;
constexpr u32 kRows = 64;
constexpr u32 kMaxPatterns = 256;
constexpr u8 kOrderSkip = 254; // 254 marks and 255 ends: neither plays
constexpr u8 kOrderEnd = 255;
constexpr u8 kNoteCut = 254;
constexpr u8 kNoNote = 255;
constexpr u8 kSetVolume = 0xC;
constexpr u8 kExtended = 0xE;

Module* fail(Module* m, u8 code) {
    FileError = code;
    destroyModule(m);
    return nullptr;
}

constexpr u8 kSampleLoop = 1;
constexpr u8 kSampleStereo = 2;
constexpr u8 kSample16Bit = 4;

// The 80-byte sample header into a sample, and the data offset. Lengths and
// loop points count values, which are words in a 16-bit sample. Returns
// whether the data is stereo (the left channel's values, then the right's).
bool getSampleHeader(const u8* h, Sample& s, u32& dataOffset) {
    setSampleDefaults(s);
    dataOffset = ((u32(h[13]) << 16) | getU16le(h + 14)) * 16;
    getName(s.name, h + 48, 28);
    const u8 flags = h[31];
    const u64 unit = (flags & kSample16Bit) ? 2 : 1;
    // A damaged count too large for the model's lengths is cut (the file
    // cannot hold that much anyway).
    auto bytes = [&](u32 values) { return u32(std::min<u64>(values * unit, 0xFFFFFFFEu)); };
    s.length = bytes(getU32le(h + 16));
    s.loopBegin = bytes(getU32le(h + 20));
    s.loopEnd = bytes(getU32le(h + 24));
    s.defaultVolume = h[28] > 64 ? 64 : h[28];
    s.loopMode = (flags & kSampleLoop) ? LOOP_FORWARD : LOOP_OFF;
    s.flags = (flags & kSample16Bit) ? SAMPLE_16BIT : 0;
    s.baseFrequency = i32(getU32le(h + 32));
    s.baseNote = DEFAULT_BASE_NOTE;
    settleSample(s);
    return (flags & kSampleStereo) != 0;
}

// One value of `width` bytes, little-endian, as the file holds it.
i32 valueAt(const u8* p, u32 width, bool signedData) {
    if (width == 2) return signedData ? i32(i16(getU16le(p))) : i32(getU16le(p));
    return signedData ? i32(i8(p[0])) : i32(p[0]);
}

// The sample's data from the file's position: a 16-bit sample's words
// converted as words; of a stereo sample the mean of both channels.
SampleLoad loadS3mData(ByteSource& file, Sample& s, bool signedData, bool stereo) {
    const bool wide = (s.flags & SAMPLE_16BIT) != 0;
    const int encoding = (signedData ? ENCODING_SIGNED : 0) | (wide ? ENCODING_16BIT : 0);
    if (!stereo) return loadSample(file, s, encoding);
    const u32 channel = s.length;
    const u32 have = u32(std::min<u64>(u64(channel) * 2, bytesLeft(file)));
    auto data = tryAllocate<u8>(have);
    if (!data) return SampleLoad::NoBuffer;
    FileReader in(file);
    const u32 got = in.readSome(data.get(), have);
    const u32 width = wide ? 2 : 1;
    const u32 left = std::min(channel, got) / width * width;
    // The mean goes over the left values; a right value the file lost
    // leaves the left one alone.
    for (u32 at = 0; at < left; at += width) {
        i32 v = valueAt(data.get() + at, width, signedData);
        if (u64(channel) + at + width <= got)
            v = (v + valueAt(data.get() + channel + at, width, signedData)) >> 1;
        if (width == 2)
            putU16le(data.get() + at, u16(v));
        else
            data[at] = u8(v);
    }
    SampleLoad r = loadSampleFromMemory(data.get(), left, s, encoding);
    if (r == SampleLoad::Done && got < u64(channel) * 2) r = SampleLoad::Truncated;
    return r;
}

u8 convertNote(u8 b) {
    if (b == kNoteCut) return NOTE_OFF;
    if (b == kNoNote) return NOTE_NONE;
    u32 octave = b >> 4, semitone = b & 0x0F;
    // Nibbles beyond the model's octaves and semitones name no note.
    if (semitone > 11 || octave * 12 + semitone >= NOTE_COUNT) return NOTE_NONE;
    return u8(octave * 12 + semitone);
}

// Bytes of the channel entry that starts with b, after b.
u32 entrySize(u8 b) {
    return ((b & 0x20) ? 2 : 0) + ((b & 0x40) ? 1 : 0) + ((b & 0x80) ? 2 : 0);
}

// Rows the data ends (its 0 bytes), up to an entry it ends inside of.
u32 rowsEnded(const u8* d, u32 size) {
    u32 pos = 0, rows = 0;
    while (pos < size) {
        u8 b = d[pos++];
        if (b == 0) {
            ++rows;
            continue;
        }
        if (size - pos < entrySize(b)) break;
        pos += entrySize(b);
    }
    return rows;
}

// 0, or 7 for data that overruns the pattern. An entry the data ends
// inside of is dropped, the complete ones before it kept.
u8 decodePattern(const u8* d, u32 size, Module& m, PatternEvent* events) {
    u32 pos = 0, row = 0;
    while (pos < size) {
        u8 b = d[pos++];
        if (b == 0) {
            ++row;
            continue;
        }
        if (row >= kRows) return kFileCorrupted;
        u32 need = entrySize(b);
        if (size - pos < need) break;
        u32 channel = b & 0x1F;
        PatternEvent e;
        if (b & 0x20) {
            e.note = convertNote(d[pos]);
            e.instrument = d[pos + 1];
            pos += 2;
        }
        if (b & 0x40) {
            e.leftCommand = kSetVolume;
            e.leftParameter = d[pos++];
        }
        if (b & 0x80) {
            mapS3mCommand(d[pos], d[pos + 1], e.rightCommand, e.rightParameter);
            pos += 2;
        }
        if (channel >= m.patternWidth) continue;
        events[row * m.patternWidth + channel] = e;
        if (m.trackCount < i32(channel) + 1) m.trackCount = i32(channel) + 1;
    }
    return kFileOk;
}

bool endsFlow(const PatternEvent& e) {
    return e.rightCommand == FX_POSITION_JUMP || e.rightCommand == FX_PATTERN_BREAK ||
           (e.rightCommand == FX_EXTENDED && (e.rightParameter >> 4) == EX_PATTERN_LOOP);
}

// Makes the song end where the order list had 255 (`ends` counts the
// positions before each end that more positions follow). The model has no
// end mark: the last position of a song gets a copy of its pattern whose last
// row jumps back to the start, so play ends there and the positions after it
// stay a further song. A pattern whose flow the jump could change (a jump,
// break or loop of its own, no free command on its last row) cannot carry it:
// the order list ends there. False without memory.
bool endSongs(Module& m, const std::vector<u32>& ends) {
    for (u32 end : ends) {
        if (end >= m.positionCount) break;
        u16 number = m.orders[end - 1].pattern;
        const Pattern* source = number < m.patternCount ? &m.patterns[number] : nullptr;
        const u32 width = m.patternWidth;
        const u32 rows = source && source->events ? u32(source->lastRow) + 1 : kRows;
        int free = -1;
        bool flows = false;
        for (u32 r = 0; r < rows && source && source->events; ++r)
            for (u32 t = 0; t < width; ++t)
                flows = flows || endsFlow(source->events[r * width + t]);
        for (u32 t = 0; t < width && free < 0; ++t)
            if (!source || !source->events ||
                source->events[(rows - 1) * width + t].rightCommand == 0)
                free = int(t);
        if (flows || free < 0 || m.patternCount == 0xFFFF) {
            m.positionCount = u16(end);
            break;
        }
        PatternEvent* events = allocateEvents(rows, width);
        if (!events) return false;
        if (source && source->events)
            std::copy(source->events, source->events + rows * width, events);
        PatternEvent& jump = events[(rows - 1) * width + u32(free)];
        jump.rightCommand = FX_POSITION_JUMP;
        jump.rightParameter = 0;
        u16 copy = m.patternCount;
        if (!resizePatterns(m, u16(copy + 1))) {
            delete[] events;
            return false;
        }
        Pattern& p = m.patterns[copy];
        p.events = events;
        p.lastRow = u16(rows - 1);
        if (number < copy) std::memcpy(p.name, m.patterns[number].name, sizeof p.name);
        m.orders[end - 1].pattern = copy;
    }
    return true;
}

} // namespace

namespace {
// The library's command for each S3M command letter, A (1) to Z (26).
constexpr u8 kNoCommand = 0xFF;
constexpr u8 kSpecial = 19; // S
constexpr u8 kPanning = 24; // X
constexpr u8 kS3mCommands[27] = {
    kNoCommand, // no letter
    0x28,       // A set speed
    0xB,        // B position jump
    0xD,        // C pattern break
    0x24,       // D volume slide
    0x26,       // E portamento down
    0x25,       // F portamento up
    0x3,        // G tone portamento
    0x4,        // H vibrato
    0x1D,       // I tremor
    0x0,        // J arpeggio
    0x27,       // K vibrato + volume slide
    0x5,        // L tone portamento + volume slide
    kNoCommand, // M
    kNoCommand, // N
    0x9,        // O sample offset
    kNoCommand, // P
    0x1B,       // Q retrigger + volume slide (Q00 too: it shares the memory)
    0x7,        // R tremolo
    kExtended,  // S special
    0xF,        // T set tempo
    0x1E,       // U fine vibrato
    0x10,       // V global volume
    kNoCommand, // W
    0x8,        // X set panning
    kNoCommand, // Y
    kNoCommand, // Z
};
// The extended command (its parameter's high nibble) for each S command:
// S1x glissando is E3x, S2x finetune E5x, S3x and S4x the waveforms E4x and
// E7x, S6x the fine pattern delay EFx (never a loop), SAx E0x, SBx the loop
// E6x; the others keep their number.
constexpr u8 kSpecialCommands[16] = {0x0, 0x3, 0x5, 0x4, 0x7, 0x5, 0xF, 0x7,
                                     0x8, 0x9, 0x0, 0x6, 0xC, 0xD, 0xE, 0xF};
} // namespace

void mapS3mCommand(u8 command, u8 info, u8& out, u8& parameter) {
    out = command < std::size(kS3mCommands) ? kS3mCommands[command] : kNoCommand;
    parameter = info;
    if (command == kSpecial) {
        parameter = u8((kSpecialCommands[info >> 4] << 4) | (info & 0x0F));
    } else if (command == kPanning) {
        parameter = u8(info / 2); // 0-128 to 0-64
    } else if (out == kNoCommand) {
        out = 0;
        parameter = 0;
    }
}

namespace {
// The checks the readers and the probes share.
u8 readModuleHeader(FileReader& in, u8* h) {
    // An S3M is known by its type and "SCRM": a file too short to hold them
    // is none, one that holds them and ends early is a cut S3M.
    u32 got = in.readSome(h, kHeaderSize);
    if (got < kMagicOffset + 4 || std::memcmp(h + kMagicOffset, "SCRM", 4) != 0 ||
        h[kTypeOffset] != kModuleType)
        return kBadFormat;
    return got < kHeaderSize ? kHeaderTruncated : kFileOk;
}
u8 readInstrumentHeader(FileReader& in, u8* h) {
    if (!in.read(h, kInstrumentSize)) return kHeaderTruncated;
    if (std::memcmp(h + 76, "SCRS", 4) != 0) return kBadFormat;
    return h[0] == kTypeSample ? kFileOk : kTypeNotSupported;
}
} // namespace

u8 probeS3mModule(ByteSource& file) {
    FileReader in(file);
    u8 h[kHeaderSize];
    return readModuleHeader(in, h);
}

u8 probeS3iSample(ByteSource& file) {
    FileReader in(file);
    u8 h[kInstrumentSize];
    return readInstrumentHeader(in, h);
}

Module* readS3mModule(ByteSource& file) {
    FileReader in(file);
    u8 h[kHeaderSize];
    if (u8 e = readModuleHeader(in, h)) {
        FileError = e;
        return nullptr;
    }
    Module* m = createModule();
    if (!m) {
        FileError = kNoConventionalMemory;
        return nullptr;
    }
    FileWarning = nullptr;
    getName(m->songName, h, 28);
    m->flags |= MODULE_FORMAT_RULES | MODULE_FROM_S3M;
    if ((getU16le(h + kHeaderFlags) & kFastSlidesFlag) ||
        getU16le(h + kTrackerVersion) == kFastSlidesVersion)
        m->flags |= MODULE_FAST_VOLUME_SLIDES;
    if (getU16le(h + kHeaderFlags) & 0x10) m->flags |= MODULE_AMIGA_LIMITS;
    m->initialSpeed = h[49];
    m->initialTempo = h[50];
    settleTiming(*m);
    u32 orderCount = getU16le(h + 32);
    u32 instruments = getU16le(h + 34) & 0xFF;
    u32 patterns = getU16le(h + 36);
    bool signedData = getU16le(h + 42) == 1;
    int width = 0;
    for (int c = 0; c < MAX_TRACKS; ++c) {
        u8 setting = h[kChannelSettings + c];
        if (setting >= kChannelDisabled) continue;
        m->initialPanning[c] = i8(setting >= kRightChannels ? 48 : -48);
        width = c + 1;
    }
    // A module that enables no channel has nothing to play or show.
    if (width == 0) return fail(m, kBadFormat);
    m->patternWidth = u8(width);
    m->trackCount = 0;

    auto orders = tryAllocate<u8>(orderCount);
    auto instrumentPointers = tryAllocate<u16>(instruments);
    auto patternPointers = tryAllocate<u16>(patterns);
    if (!orders || !instrumentPointers || !patternPointers) return fail(m, kNoConventionalMemory);
    if (!in.read(orders.get(), orderCount)) return fail(m, kHeaderTruncated);
    u32 pointerBytes = (instruments + patterns) * 2;
    auto pointers = tryAllocate<u8>(pointerBytes);
    if (!pointers) return fail(m, kNoConventionalMemory);
    if (!in.read(pointers.get(), pointerBytes)) return fail(m, kHeaderTruncated);
    ByteReader p(pointers.get(), pointerBytes);
    for (u32 i = 0; i < instruments; ++i)
        instrumentPointers[i] = p.u16le();
    for (u32 i = 0; i < patterns; ++i)
        patternPointers[i] = p.u16le();
    // 254 is skipped; 255 ends the song. What follows an end is kept as
    // further songs once the patterns are known (endSongs below).
    u32 positions = 0;
    std::vector<u32> songEnds;
    for (u32 i = 0; i < orderCount; ++i) {
        if (orders[i] < kOrderSkip)
            ++positions;
        else if (orders[i] == kOrderEnd && positions &&
                 (songEnds.empty() || songEnds.back() != positions))
            songEnds.push_back(positions);
    }
    if (positions) {
        m->orders = allocateOrders(positions);
        if (!m->orders) return fail(m, kNoConventionalMemory);
        m->positionCount = u16(positions);
        u32 k = 0;
        for (u32 i = 0; i < orderCount; ++i)
            if (orders[i] < kOrderSkip) m->orders[k++].pattern = orders[i];
    }
    if (h[53] == kPanningMarker) {
        u8 pan[16];
        if (!in.read(pan, 16)) return fail(m, kHeaderTruncated);
        for (int c = 0; c < 16; ++c)
            if (pan[c] & 0x20) m->initialPanning[c] = i8((pan[c] & 0x0F) * 128 / 15 - 64);
    }

    auto dataOffsets = tryAllocate<u32>(instruments);
    auto stereo = tryAllocate<bool>(instruments);
    if (!dataOffsets || !stereo) return fail(m, kNoConventionalMemory);
    if (instruments) {
        m->instruments = allocateInstruments(instruments);
        if (!m->instruments) return fail(m, kNoConventionalMemory);
        m->instrumentCount = u8(instruments);
    }
    // A file cut short keeps what it holds: instruments, patterns and
    // samples beyond its end stay empty, and the load says so.
    bool cut = false;
    for (u32 i = 0; i < instruments; ++i) {
        u8 ih[kInstrumentSize];
        if (!in.seek(u32(instrumentPointers[i]) * 16) || !in.read(ih, kInstrumentSize)) {
            cut = true;
            continue;
        }
        Instrument& ins = m->instruments[i];
        getName(ins.name, ih + 48, 28);
        if (ih[0] == kTypeEmpty) continue;
        // There is no FM synthesis here: AdLib instruments stay silent.
        if (ih[0] >= kTypeAdlibFirst && ih[0] <= kTypeAdlibLast) {
            FileWarning = kAdlibWarning;
            continue;
        }
        if (ih[0] != kTypeSample || std::memcmp(ih + 76, "SCRS", 4) != 0)
            return fail(m, kTypeNotSupported);
        if (getU32le(ih + 16) == 0) continue;
        if (!createSamples(ins, 1)) return fail(m, kNoConventionalMemory);
        stereo[i] = getSampleHeader(ih, ins.samples[0], dataOffsets[i]);
    }

    // Order bytes name patterns below 254 only; more patterns could never
    // play, and a damaged count would otherwise build thousands of them.
    if (patterns > kMaxPatterns) patterns = kMaxPatterns;
    if (patterns) {
        m->patterns = allocatePatterns(patterns);
        if (!m->patterns) return fail(m, kNoConventionalMemory);
        m->patternCount = u16(patterns);
    }
    // The packed patterns as the file holds them. Most files count the
    // length field in the length; some do not, and then every pattern ends
    // its 64 rows only with the two bytes more that they hold.
    std::vector<std::unique_ptr<u8[]>> packed(patterns);
    std::vector<u32> length(patterns, 0), got(patterns, 0);
    for (u32 p = 0; p < patterns && !cut; ++p) {
        if (patternPointers[p] == 0) continue;
        u32 stated = 0;
        if (!in.seek(u32(patternPointers[p]) * 16) || (stated = in.u16le(), in.failed())) {
            cut = true;
            break;
        }
        length[p] = stated;
        if (stated == 0) continue;
        packed[p] = tryAllocate<u8>(stated);
        if (!packed[p]) return fail(m, kNoConventionalMemory);
        got[p] = in.readSome(packed[p].get(), stated);
        if (got[p] < stated - std::min<u32>(stated, 2)) cut = true;
    }
    bool someShort = false, allWhole = true;
    for (u32 p = 0; p < patterns; ++p) {
        if (!length[p]) continue;
        u32 counted = std::min(got[p], length[p] - std::min<u32>(length[p], 2));
        if (rowsEnded(packed[p].get(), counted) < kRows) someShort = true;
        if (rowsEnded(packed[p].get(), got[p]) < kRows) allWhole = false;
    }
    const bool lengthCountsItself = !(someShort && allWhole);
    u32 lastWithData = 0;
    for (u32 p = 0; p < patterns; ++p) {
        if (!length[p]) continue;
        u32 size = std::min(got[p], lengthCountsItself ? length[p] - std::min<u32>(length[p], 2)
                                                       : length[p]);
        Pattern& pat = m->patterns[p];
        pat.lastRow = kRows - 1;
        pat.events = allocateEvents(kRows, m->patternWidth);
        if (!pat.events) return fail(m, kNoConventionalMemory);
        if (u8 e = decodePattern(packed[p].get(), size, *m, pat.events)) return fail(m, e);
        shareIfEmpty(*m, pat);
        packed[p].reset();
        lastWithData = p + 1;
    }
    m->patternCount = u16(lastWithData);
    // No channel carried data: every enabled track stays in use.
    if (m->trackCount == 0) m->trackCount = m->patternWidth;
    if (!endSongs(*m, songEnds)) return fail(m, kNoConventionalMemory);

    u8 result = cut ? kSamplesTruncated : kFileOk;
    for (u32 i = 0; i < instruments; ++i) {
        Instrument& ins = m->instruments[i];
        if (!ins.sampleCount) continue;
        Sample& s = ins.samples[0];
        SampleLoad r = SampleLoad::Truncated;
        if (in.seek(dataOffsets[i]) && in.position() < in.length()) {
            r = loadS3mData(file, s, signedData, stereo[i]);
        } else {
            s.length = s.loopBegin = s.loopEnd = 0;
            s.loopMode = LOOP_OFF;
        }
        if (r == SampleLoad::NoStorage) return fail(m, kNoSampleMemory);
        if (r == SampleLoad::NoBuffer) return fail(m, kNoConventionalMemory);
        if (r == SampleLoad::Truncated) result = kSamplesTruncated;
    }
    FileError = result;
    return m;
}

u8 readS3iSample(Sample& sample, ByteSource& file) {
    auto done = [](u8 code) {
        FileError = code;
        return code;
    };
    FileReader in(file);
    u8 h[kInstrumentSize];
    if (u8 e = readInstrumentHeader(in, h)) return done(e);
    u32 offset = 0;
    bool stereo = getSampleHeader(h, sample, offset);
    if (sample.length == 0) return done(kFileOk);
    if (!in.seek(offset)) {
        // The data lies beyond the file: an empty sample, as a cut one is.
        sample.length = sample.loopBegin = sample.loopEnd = 0;
        sample.loopMode = LOOP_OFF;
        return done(kFileOk);
    }
    switch (loadS3mData(file, sample, false, stereo)) {
    case SampleLoad::NoStorage:
        return done(kNotEnoughMemory);
    case SampleLoad::NoBuffer:
        return done(kNoConventionalMemory);
    default:
        return done(kFileOk);
    }
}

} // namespace kvb
