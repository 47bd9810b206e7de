/*
 * Reads and writes XM modules and XI instruments, which share the 230-byte instrument block, the
 * 40-byte sample headers and the delta-coded sample data. A module is read strictly in file order:
 * header, orders, patterns, then each instrument with its sample headers and data, with one budget
 * limiting the memory its patterns and envelopes may claim. Damage that makes the structure
 * unusable drops the whole module, while a file that ends early still yields what was read. The
 * writers mirror the readers' layouts and conversions, so a change to a field usually has to be
 * made on both sides. Results are left in FileError; the probes only return theirs.
 */
#include "sound/formats/XmFormat.h"

#include "sound/FileIo.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkiFormat.h"
#include "sound/formats/EventBudget.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvb {

namespace {

constexpr u32 kHeaderSize = 336;      // through the order table
constexpr u32 kHeaderSizeField = 276; // counted from offset 60
constexpr u16 kVersion = 0x0104;
constexpr u32 kOrderEntries = 256;
constexpr u32 kMaxRows = 256;      // what the writer stores
constexpr u32 kMaxReadRows = 1024; // what other trackers may have stored
constexpr u32 kPatternHeaderSize = 9;
constexpr u32 kInstrumentHeaderSize = 33;
constexpr u32 kShortInstrumentHeader = 29; // through the sample count
constexpr u32 kInstrumentBlockSize = 230;
constexpr u32 kSampleHeaderSize = 40;
constexpr u32 kMaxSamples = 16;
constexpr u32 kPackBufferSize = 65534;
constexpr u32 kXiHeaderSize = 66;
constexpr u16 kXiVersion = 0x0102;
constexpr u8 kXmNotes = 96;
constexpr u8 kXmKeyOff = 97;
constexpr u8 kPackedEvent = 0x80;
// Effect numbers above this are dropped on reading, together with their parameter.
constexpr u8 kLastCommand = 40;

// Library commands that the volume column and the writer name.
constexpr u8 kTonePorta = 0x3;
constexpr u8 kVibrato = 0x4;
constexpr u8 kSetPanning = 0x8;
constexpr u8 kVolumeSlide = 0xA;
constexpr u8 kSetVolume = 0xC;
constexpr u8 kExtended = 0xE;
constexpr u8 kPanningSlide = 0x19;

const char kXmMagic[] = "Extended Module: ";
constexpr u32 kMagicSize = 17;
const char kXiMagic[] = "Extended Instrument: ";

char upper(u8 c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
}

bool sameIgnoringCase(const u8* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(u8(b[i]))) return false;
    return true;
}

// floor(8363 x 2^(f / 1536)) for the finetunes -128..127.
const i32* finetuneRates() {
    // Built once, on the first call. Index 128 is finetune 0 and gives 8363; index 0 is finetune
    // -128, a semitone lower, and gives 7893. The step is 1/1536 octave because 12 semitones of
    // 128 steps make an octave.
    struct Rates {
        i32 table[256] = {};
        Rates() {
            for (int f = -128; f < 128; ++f)
                table[f + 128] = i32(std::floor(8363.0 * std::pow(2.0, f / 1536.0)));
        }
    };
    static const Rates rates;
    return rates.table;
}

// Releases everything read so far and returns null, so a reader can leave with a single return.
// The module must not be used after this call.
Module* fail(Module* m, u8 code) {
    FileError = code;
    destroyModule(m);
    return nullptr;
}

// The 230-byte instrument block into the instrument; false when an envelope
// table cannot be built.
bool getInstrumentBlock(const u8* b, Instrument& ins) {
    // The entries are taken as they stand; readSampleHeaders later resets those that point past
    // the instrument's samples.
    for (u32 n = 0; n < kXmNotes; ++n)
        ins.sampleMap[n] = b[n];
    Envelope& v = ins.volumeEnvelope;
    Envelope& p = ins.panningEnvelope;
    // Volume heights are doubled, so 64 in the file becomes 128. Panning heights are doubled and
    // moved to a centre of 0: 0, 32 and 64 become -64, 0 and 64. putInstrumentBlock does the
    // reverse.
    for (int k = 0; k < ENVELOPE_POINTS; ++k) {
        v.points[k].x = getU16le(b + 96 + k * 4);
        v.points[k].y = getU16le(b + 98 + k * 4) * 2;
        p.points[k].x = getU16le(b + 144 + k * 4);
        p.points[k].y = getU16le(b + 146 + k * 4) * 2 - 64;
    }
    // The counts are read as signed bytes, so 0x80 and above come out negative and are taken as no
    // points.
    i8 vCount = i8(b[192]), pCount = i8(b[193]);
    v.pointCount = u16(vCount < 0 ? 0 : vCount);
    p.pointCount = u16(pCount < 0 ? 0 : pCount);
    v.sustainPoint = i8(b[194]);
    v.loopStart = i8(b[195]);
    v.loopEnd = i8(b[196]);
    p.sustainPoint = i8(b[197]);
    p.loopStart = i8(b[198]);
    p.loopEnd = i8(b[199]);
    v.flags = u16(b[200] & (ENV_ON | ENV_SUSTAIN | ENV_LOOP));
    p.flags = u16(b[201] & (ENV_ON | ENV_SUSTAIN | ENV_LOOP));
    ins.vibratoType = i8(b[202]);
    ins.vibratoSweep = i8(b[203]);
    ins.vibratoDepth = i8(b[204]);
    ins.vibratoSpeed = i8(b[205]);
    ins.fadeout = getU16le(b + 206);
    // The envelopes are settled last because that step needs their points, counts, loops and flags
    // in place. If the volume envelope fails, the panning envelope is not tried.
    return settleEnvelope(v, VOLUME_ENVELOPE_LOW, VOLUME_ENVELOPE_HIGH) &&
           settleEnvelope(p, PANNING_ENVELOPE_LOW, PANNING_ENVELOPE_HIGH);
}

// Must produce exactly 230 bytes at the offsets getInstrumentBlock reads: 96 for the note map, 48
// for each envelope with 12 points, 16 for the single fields and 22 zeros. Halving the heights
// drops an odd unit: a volume height of 33 is stored as 16 and reads back as 32.
void putInstrumentBlock(ByteWriter& out, const Instrument& ins) {
    for (u32 n = 0; n < kXmNotes; ++n)
        out.u8_(ins.sampleMap[n]);
    const Envelope& v = ins.volumeEnvelope;
    const Envelope& p = ins.panningEnvelope;
    for (int k = 0; k < ENVELOPE_POINTS; ++k) {
        out.u16le(u16(v.points[k].x));
        out.u16le(u16(v.points[k].y / 2));
    }
    for (int k = 0; k < ENVELOPE_POINTS; ++k) {
        out.u16le(u16(p.points[k].x));
        out.u16le(u16(p.points[k].y / 2 + 32));
    }
    out.u8_(u8(v.pointCount));
    out.u8_(u8(p.pointCount));
    out.u8_(u8(v.sustainPoint));
    out.u8_(u8(v.loopStart));
    out.u8_(u8(v.loopEnd));
    out.u8_(u8(p.sustainPoint));
    out.u8_(u8(p.loopStart));
    out.u8_(u8(p.loopEnd));
    out.u8_(u8(v.flags));
    out.u8_(u8(p.flags));
    out.u8_(u8(ins.vibratoType));
    out.u8_(u8(ins.vibratoSweep));
    out.u8_(u8(ins.vibratoDepth));
    out.u8_(u8(ins.vibratoSpeed));
    out.u16le(ins.fadeout);
    out.zeros(22);
}

void getSampleHeader(const u8* h, Sample& s) {
    setSampleDefaults(s);
    s.length = getU32le(h);
    s.loopBegin = getU32le(h + 4);
    u32 loopLength = getU32le(h + 8);
    // A sum that wraps past 32 bits is replaced by the largest value, so that settleSample sees a
    // loop end beyond the data and not a small, plausible one.
    s.loopEnd = s.loopBegin + loopLength < s.loopBegin ? 0xFFFFFFFFu : s.loopBegin + loopLength;
    s.defaultVolume = h[12] > 64 ? 64 : h[12];
    s.baseFrequency = finetuneRates()[i8(h[13]) + 128];
    u8 type = h[14];
    // The ping-pong bit wins when both loop bits are set, so a type of 3 is read as ping-pong.
    s.loopMode = (type & 2) ? LOOP_PINGPONG : (type & 1) ? LOOP_FORWARD : LOOP_OFF;
    s.flags = (type & 0x10) ? SAMPLE_16BIT : 0;
    // 0 becomes -64, 128 becomes 0 and 255 becomes 63.
    s.panning = (i32(h[15]) - 128) / 2;
    // The relative note raises the pitch, so it lowers the base note: a relative note of 12 puts
    // the base note 12 below the default.
    s.baseNote = DEFAULT_BASE_NOTE - i8(h[16]);
    getName(s.name, h + 18, 22);
    // Has to come after all the fields above, since it checks the loop against the length and
    // works out the pitch from the base note and frequency.
    settleSample(s);
}

// Panning of a sample header: 0..255 with 128 the centre.
u8 xmPanning(i32 s) {
    if (s >= 64) return 255;
    // -64 gives 0, 0 gives 128 and 63 gives 254. A value of 64 would give 256 and wrap to 0, the
    // far left, which is why it is handled above.
    return u8((s * 2 + 128) & 0xFF);
}

// The length used for both the header and the data, so the two agree. A sample without data counts
// as empty, and an odd last byte of a 16-bit sample is left out because putSampleData works in
// whole two-byte values.
u32 storedLength(const Sample& s) {
    u32 length = s.data ? s.length : 0;
    if (s.flags & SAMPLE_16BIT) length &= ~1u;
    return length;
}

// Relative note and finetune of a sample: the finetune whose rate in the
// reader's table is the base frequency, or the nearest one, so that a sample
// read from an XM is written back exactly. A rate beyond the table's span
// moves by whole semitones (128 finetune steps) into the relative note.
void xmPitch(const Sample& s, i32& relative, i32& finetune) {
    constexpr int kStepsPerSemitone = 128;
    double rate = s.baseFrequency > 0 ? s.baseFrequency : DEFAULT_BASE_FREQUENCY;
    // First estimate by logarithm. With a default of 8363, a rate of 16726 gives 1536 steps; the
    // loop below takes off 128 twelve times, leaving 0 steps and 12 semitones.
    int steps = int(std::lround(1536.0 * std::log2(rate / DEFAULT_BASE_FREQUENCY)));
    int semitones = 0;
    while (steps > 127) {
        steps -= kStepsPerSemitone;
        ++semitones;
    }
    while (steps < -128) {
        steps += kStepsPerSemitone;
        --semitones;
    }
    // Brings the rate down to the span of the table by taking out the whole semitones, so that it
    // can be compared with the entries directly.
    double target = rate / std::pow(2.0, semitones / 12.0);
    const i32* rates = finetuneRates();
    finetune = steps;
    double nearest = std::fabs(rates[steps + 128] - target);
    // The table is rounded down while the estimate is rounded to the nearest step, so the best
    // entry may be a neighbour. On a tie the estimate stays, as a neighbour has to be strictly
    // nearer.
    for (int f = steps - 1; f <= steps + 1; f += 2) {
        if (f < -128 || f > 127) continue;
        double d = std::fabs(rates[f + 128] - target);
        if (d < nearest) {
            nearest = d;
            finetune = f;
        }
    }
    // The note the reader makes of it stays inside the model's notes.
    relative = std::clamp(DEFAULT_BASE_NOTE - s.baseNote + semitones,
                          DEFAULT_BASE_NOTE - (NOTE_COUNT - 1), i32(DEFAULT_BASE_NOTE));
}

void putSampleHeader(ByteWriter& out, const Sample& s, i32 panning) {
    // The loop is fitted to the length that is really stored, the end first and then the start
    // against that end, so the loop length cannot go below 0. A 16-bit sample of 101 bytes looping
    // over 40..101 is written with length 100, start 40 and loop length 60.
    u32 length = storedLength(s);
    u32 loopEnd = s.loopEnd < length ? s.loopEnd : length;
    u32 loopBegin = s.loopBegin < loopEnd ? s.loopBegin : loopEnd;
    i32 relative = 0, finetune = 0;
    xmPitch(s, relative, finetune);
    u8 type = s.loopMode == LOOP_FORWARD ? 1 : s.loopMode == LOOP_PINGPONG ? 2 : 0;
    if (s.flags & SAMPLE_16BIT) type |= 0x10;
    out.u32le(length);
    out.u32le(loopBegin);
    out.u32le(loopEnd - loopBegin);
    out.u8_(u8(s.defaultVolume));
    out.i8_(i8(finetune));
    out.u8_(type);
    out.u8_(xmPanning(panning));
    out.i8_(i8(relative));
    out.u8_(0);
    out.name(s.name, 22);
}

// Delta-codes and writes a sample's data; 0 or the FileError code.
u8 putSampleData(FileWriter& out, const Sample& s) {
    u32 length = storedLength(s);
    if (length == 0) return kFileOk;
    // The differences go into a separate buffer, so the sample in memory stays playable.
    auto buf = tryAllocate<u8>(length);
    if (!buf) return kNotEnoughMemory;
    if (s.flags & SAMPLE_16BIT) {
        u16 prev = 0;
        for (u32 i = 0; i < length; i += 2) {
            u16 v = getU16le(s.data + i);
            // 16-bit data is coded by whole values and not by bytes; the difference wraps within
            // 16 bits and is undone by a wrapping addition.
            putU16le(buf.get() + i, u16(v - prev));
            prev = v;
        }
    } else {
        u8 prev = 0;
        for (u32 i = 0; i < length; ++i) {
            // The bytes 10, 12, 9 are stored as 10, 2, 253: the last is -3 modulo 256.
            buf[i] = u8(s.data[i] - prev);
            prev = s.data[i];
        }
    }
    return out.write(buf.get(), length) ? kFileOk : kCannotWrite;
}

// Sample data of an instrument after its headers; the Truncated case is
// left to the caller.
enum class DataResult { Done, Truncated, Failed };
// The samples' data lies back to back in header order, and each load starts where the one before
// stopped, so the order must be kept. On Failed the code is already in FileError; on Truncated it
// is not.
DataResult loadInstrumentData(ByteSource& file, Instrument& ins) {
    DataResult result = DataResult::Done;
    for (u32 i = 0; i < ins.sampleCount; ++i) {
        Sample& s = ins.samples[i];
        if (s.length == 0) continue;
        switch (loadSample(file, s, ENCODING_SIGNED | ENCODING_DELTA)) {
        case SampleLoad::NoStorage:
            FileError = kNoSampleMemory;
            return DataResult::Failed;
        case SampleLoad::NoBuffer:
            FileError = kNoConventionalMemory;
            return DataResult::Failed;
        case SampleLoad::Truncated:
            // The loop goes on after a cut sample, so that the lengths of the samples behind it
            // are also brought down to what the file holds.
            result = DataResult::Truncated;
            break;
        case SampleLoad::Done:
            break;
        }
    }
    return result;
}

// Reads the samples' headers (each `stride` bytes apart) of an instrument
// whose samples exist. 0 or the code.
u8 readSampleHeaders(FileReader& in, Instrument& ins, u32 stride) {
    // Leaves the position after the last header, where the sample data starts. A stride above 40
    // skips the extra bytes a header may carry.
    for (u32 i = 0; i < ins.sampleCount; ++i) {
        u32 start = in.position();
        u8 h[kSampleHeaderSize];
        if (!in.read(h, kSampleHeaderSize)) return kSamplesTruncated;
        getSampleHeader(h, ins.samples[i]);
        if (stride != kSampleHeaderSize && !in.seek(start + stride)) return kSamplesTruncated;
    }
    // A note that maps past the samples would index beyond them.
    for (u8& s : ins.sampleMap)
        if (s >= ins.sampleCount) s = 0;
    return kFileOk;
}

// What the patterns from the reader's position claim in events (those whose
// data holds more than empty events), walked as the reader walks them;
// the position is left where it was.
u64 claimedEventBytes(FileReader& in, u32 patterns, u32 channels) {
    // Run before any pattern gets storage. The limits on rows and header length follow those in
    // readXmModule; where that reader would refuse or stop, this walk just ends and returns the
    // sum so far, leaving the verdict to the reader.
    const u32 origin = in.position();
    u64 claimed = 0;
    // Large enough for any 16-bit packed size, so one buffer serves all patterns. If it cannot be
    // had the claim is 0, and the budget is still checked pattern by pattern during the real read.
    auto data = tryAllocate<u8>(0xFFFF);
    for (u32 p = 0; data && p < patterns; ++p) {
        u32 start = in.position();
        u8 ph[kPatternHeaderSize];
        if (!in.read(ph, kPatternHeaderSize)) break;
        u32 headerLength = std::max(getU32le(ph), kPatternHeaderSize);
        u32 rows = getU16le(ph + 5) ? getU16le(ph + 5) : 64;
        u32 packedSize = getU16le(ph + 7);
        if (rows > kMaxReadRows || headerLength > 0xFFFFFFFFu - start ||
            !in.seek(start + headerLength))
            break;
        u32 got = in.readSome(data.get(), packedSize);
        bool empty =
            std::all_of(data.get(), data.get() + got, [](u8 b) { return b == kPackedEvent; });
        // Follows the reader's test for an empty pattern: each event takes at least one byte, so
        // more bytes than rows times channels cannot be just empty events. A pattern of 64 rows
        // and 8 channels with other content claims 512 events.
        if (got && (!empty || got > rows * channels))
            claimed += u64(rows) * channels * sizeof(PatternEvent);
        if (got < packedSize) break;
    }
    // The walk may have ended on a failed read; that state is cleared before going back to the
    // first pattern for the real pass.
    in.clearFailure();
    in.seek(origin);
    return claimed;
}

// Unpacks up to count events. Data that ends early leaves the remaining events as they were
// allocated and is accepted; false means that bytes are left over after the last event, which the
// caller takes as damage unless the file was cut.
bool decodePattern(const u8* data, u32 size, PatternEvent* events, u32 count) {
    u32 pos = 0;
    for (u32 i = 0; i < count && pos < size; ++i) {
        u8 fields[5] = {};
        u8 first = data[pos];
        u8 mask = 0x1F;
        // A set top bit marks a mask whose low five bits tell which fields follow. Otherwise the
        // byte is itself the note and all five fields are present, so the position is not moved
        // past it. The bytes 0x83, 0x31, 0x02 give note field 49, stored as 48, and instrument 2.
        if (first & kPackedEvent) {
            mask = first & 0x1F;
            ++pos;
        }
        bool complete = true;
        for (int f = 0; f < 5; ++f) {
            if (!(mask & (1 << f))) continue;
            if (pos >= size) {
                complete = false;
                break;
            }
            fields[f] = data[pos++];
        }
        // An event the data ends inside of is dropped.
        if (!complete) return true;
        PatternEvent& e = events[i];
        u8 note = fields[0];
        // File notes 1..96 become 0..95 and 97 becomes key off; higher values are treated as no
        // note.
        e.note = note == 0           ? NOTE_NONE
                 : note == kXmKeyOff ? NOTE_OFF
                 : note > kXmKeyOff  ? NOTE_NONE
                                     : u8(note - 1);
        e.instrument = fields[1];
        xmVolumeToCommand(fields[2], e.leftCommand, e.leftParameter);
        e.rightCommand = fields[3] > kLastCommand ? 0 : fields[3];
        e.rightParameter = fields[3] > kLastCommand ? 0 : fields[4];
        // The file's panning range 0..255 is halved to 0..127; the module writer doubles it again.
        if (e.rightCommand == kSetPanning) e.rightParameter = u8(e.rightParameter / 2);
    }
    return pos >= size;
}

} // namespace

// The high nibble of the column byte picks the command and the low nibble its amount. Column
// values without a meaning here, and slides by 0, give command 0.
void xmVolumeToCommand(u8 v, u8& command, u8& parameter) {
    command = 0;
    parameter = 0;
    u8 x = v & 0x0F;
    switch (v >> 4) {
    case 0x0:
        return;
    case 0x1:
    case 0x2:
    case 0x3:
    // 0x10..0x4F are the volumes 0..63, and 64 is the single value 0x50 handled below. So 0x2C
    // gives 0x1C, volume 28.
    case 0x4:
        command = kSetVolume;
        parameter = u8(v - 0x10);
        return;
    case 0x5:
        if (v == 0x50) {
            command = kSetVolume;
            parameter = 0x40;
        }
        return;
    case 0x6:
        if (x) {
            command = kVolumeSlide;
            parameter = x;
        }
        return;
    case 0x7:
        if (x) {
            command = kVolumeSlide;
            // The slide direction is held in the nibble used: 0x63 becomes parameter 0x03 and 0x73
            // becomes 0x30. The panning slides below are split in the same way.
            parameter = u8(x << 4);
        }
        return;
    case 0x8:
        if (x) {
            command = kExtended;
            parameter = u8(0xB0 | x);
        }
        return;
    case 0x9:
        if (x) {
            command = kExtended;
            parameter = u8(0xA0 | x);
        }
        return;
    case 0xA:
        command = kVibrato;
        parameter = u8(x << 4);
        return;
    case 0xB:
        command = kVibrato;
        parameter = x;
        return;
    case 0xC:
        command = kExtended;
        parameter = u8(0x80 | x);
        return;
    case 0xD:
        command = kPanningSlide;
        parameter = x;
        return;
    case 0xE:
        command = kPanningSlide;
        parameter = u8(x << 4);
        return;
    default:
        command = kTonePorta;
        parameter = u8(x << 4);
        return;
    }
}

// The reverse of xmVolumeToCommand, but with loss, since the column has room for one nibble. Where
// both nibbles of a slide or vibrato are set the low one wins: vibrato 0x48 is stored as 0xB8,
// without the 4. A command the column cannot express gives 0, an empty column.
u8 xmCommandToVolume(u8 command, u8 p) {
    u8 h = p >> 4, l = p & 0x0F;
    switch (command) {
    case kTonePorta:
        // Keeps the high nibble of the speed: 0x37 becomes 0xF3, which reads back as 0x30.
        return u8(0xF0 + h);
    case kVibrato:
        return l ? u8(0xB0 + l) : u8(0xA0 + h);
    case kVolumeSlide:
        return l ? u8(0x60 + l) : u8(0x70 + h);
    // The column holds volumes 0..64 only.
    case kSetVolume:
        return u8(0x10 + (p > 64 ? 64 : p));
    case kExtended:
        if (h == 0xA) return u8(0x90 + l);
        if (h == 0xB) return u8(0x80 + l);
        if (h == 0x8) return u8(0xC0 + l);
        return 0;
    case kPanningSlide:
        return l ? u8(0xD0 + l) : u8(0xE0 + h);
    default:
        return 0;
    }
}

namespace {
// The checks the readers and the probes share.
u8 readModuleHeader(FileReader& in, u8* h) {
    // An XM is known by its opening text: a file too short to hold it is
    // none, one that holds it and ends early is a cut XM.
    u32 got = in.readSome(h, kHeaderSize);
    if (got < kMagicSize || !sameIgnoringCase(h, kXmMagic, kMagicSize)) return kBadFormat;
    if (got < kHeaderSize) return kHeaderTruncated;
    // Older versions are refused; newer ones are read by the same rules.
    if (getU16le(h + 58) < kVersion) return kTypeNotSupported;
    u32 channels = getU16le(h + 68);
    return channels == 0 || channels > MAX_TRACKS ? kBadFormat : kFileOk;
}
u8 readXiHeader(FileReader& in, u8* h) {
    if (!in.read(h, kXiHeaderSize)) return kSamplesTruncated;
    // Unlike the module's opening text, this one must match in letter case too.
    return std::memcmp(h, kXiMagic, 21) == 0 ? kFileOk : kBadFormat;
}
} // namespace

u8 probeXmModule(ByteSource& file) {
    FileReader in(file);
    u8 h[kHeaderSize];
    return readModuleHeader(in, h);
}

u8 probeXiInstrument(ByteSource& file) {
    FileReader in(file);
    u8 h[kXiHeaderSize];
    return readXiHeader(in, h);
}

// The caller owns the returned module. Null means failure, but a module can also come back with
// FileError set to kSamplesTruncated, so the pointer alone does not tell whether the file was
// complete.
Module* readXmModule(ByteSource& file) {
    FileReader in(file);
    Module* m = createModule();
    if (!m) {
        FileError = kNoConventionalMemory;
        return nullptr;
    }
    u8 h[kHeaderSize];
    if (u8 e = readModuleHeader(in, h)) return fail(m, e);
    u32 headerSize = getU32le(h + 60);
    u32 songLength = getU16le(h + 64);
    u32 channels = getU16le(h + 68);
    u32 patterns = getU16le(h + 70);
    // The instrument count is kept in one byte, so just the low byte of the field is used.
    u32 instruments = getU16le(h + 72) & 0xFF;
    getName(m->songName, h + 17, 20);
    m->flags = MODULE_FORMAT_RULES | MODULE_FROM_XM |
               ((getU16le(h + 74) & 1) ? MODULE_LINEAR_FREQUENCIES : 0);
    m->initialSpeed = getU16le(h + 76);
    m->initialTempo = getU16le(h + 78);
    settleTiming(*m);
    m->patternWidth = u8(channels);
    m->trackCount = i32(channels);
    // The order table holds 256 entries: a longer song is cut there.
    if (songLength > kOrderEntries) songLength = kOrderEntries;
    if (songLength) {
        m->orders = allocateOrders(songLength);
        if (!m->orders) return fail(m, kNoConventionalMemory);
        m->positionCount = u16(songLength);
        for (u32 i = 0; i < songLength; ++i)
            m->orders[i].pattern = h[80 + i];
    }

    // Patterns start where the stated size says, not right after the order table. Without the
    // first test a size of 0xFFFFFFFF would wrap to position 59, inside the header.
    if (headerSize > 0xFFFFFFFFu - 60 || !in.seek(60 + headerSize))
        return fail(m, kHeaderTruncated);
    if (patterns) {
        m->patterns = allocatePatterns(patterns);
        if (!m->patterns) return fail(m, kNoConventionalMemory);
        m->patternCount = u16(patterns);
    }
    EventBudget budget(in.length());
    // A file that claims more than its share is refused before any of it
    // is taken.
    if (!budget.covers(claimedEventBytes(in, patterns, channels))) return fail(m, kFileCorrupted);
    // A file cut short keeps what it holds: the patterns and instruments
    // beyond its end stay empty, and the load says so.
    bool cut = false;
    for (u32 p = 0; p < patterns && !cut; ++p) {
        u32 start = in.position();
        u8 ph[kPatternHeaderSize];
        if (!in.read(ph, kPatternHeaderSize)) {
            cut = true;
            break;
        }
        u32 headerLength = getU32le(ph);
        u32 rows = getU16le(ph + 5);
        u32 packedSize = getU16le(ph + 7);
        // No rows is no pattern a tracker shows: take the usual 64. No
        // tracker writes more than 1024 rows; a count beyond is damage.
        if (rows == 0) rows = 64;
        if (rows > kMaxReadRows) return fail(m, kFileCorrupted);
        Pattern& pat = m->patterns[p];
        // Set before the pattern data is looked at, so a pattern without stored events still has
        // its proper number of rows.
        pat.lastRow = u16(rows - 1);
        // The header holds at least its own nine bytes; a smaller stated
        // length would read the same header again for every pattern.
        if (headerLength < kPatternHeaderSize) headerLength = kPatternHeaderSize;
        if (headerLength > 0xFFFFFFFFu - start || !in.seek(start + headerLength)) {
            cut = true;
            break;
        }
        if (packedSize == 0) continue;
        auto data = tryAllocate<u8>(packedSize);
        if (!data) return fail(m, kNoConventionalMemory);
        u32 got = in.readSome(data.get(), packedSize);
        if (got < packedSize) cut = true;
        if (got == 0) break;
        // Events that are all empty hold nothing: the shared rows.
        if (std::all_of(data.get(), data.get() + got, [](u8 b) { return b == kPackedEvent; }) &&
            got <= rows * channels && shareEmptyEvents(pat))
            continue;
        // Patterns claiming more than the file could describe: damage.
        if (!budget.take(rows, channels)) return fail(m, kFileCorrupted);
        // The budget has to be charged before this allocation; that keeps a small file from asking
        // for many large patterns.
        pat.events = allocateEvents(rows, channels);
        if (!pat.events) return fail(m, kNoConventionalMemory);
        // Leftover bytes are damage in a complete pattern, but are tolerated once the file is
        // known to be cut.
        if (!decodePattern(data.get(), got, pat.events, rows * channels) && !cut)
            return fail(m, kFileCorrupted);
        shareIfEmpty(*m, pat);
        // Packed bytes other than 0x80 can still decode to empty events, such as 0x83, 0, 0. A
        // pattern that ends up on the shared rows no longer counts against the budget.
        if (eventsShared(pat)) budget.giveBack(rows, channels);
    }

    if (instruments) {
        m->instruments = allocateInstruments(instruments);
        if (!m->instruments) return fail(m, kNoConventionalMemory);
        m->instrumentCount = u8(instruments);
    }
    u8 result = kFileOk;
    for (u32 i = 0; i < instruments && !cut; ++i) {
        Instrument& ins = m->instruments[i];
        u32 start = in.position();
        // Zeroed first, because a short read of 29 to 32 bytes is accepted and leaves the last
        // field partly unfilled.
        u8 ih[kInstrumentHeaderSize] = {};
        // Some trackers store the last instrument's header only up to its
        // sample count, shorter than the size it states.
        u32 got = in.readSome(ih, kInstrumentHeaderSize);
        if (got < kShortInstrumentHeader) {
            cut = true;
            break;
        }
        u32 size = getU32le(ih);
        getName(ins.name, ih + 4, 22);
        ins.flags |= INSTRUMENT_SAMPLE_PANNING;
        u32 samples = getU16le(ih + 27);
        // A header cut before this field states no usable size for its sample headers, so the
        // usual 40 bytes are assumed.
        u32 sampleHeaderSize = got < kInstrumentHeaderSize ? kSampleHeaderSize : getU32le(ih + 29);
        if (samples == 0) {
            // The stated size counts from the start of the instrument header, so it also skips
            // bytes this reader does not know.
            if (size > 0xFFFFFFFFu - start || !in.seek(start + size)) {
                // Nothing of this instrument is missing; what follows is.
                cut = i + 1 < instruments;
                break;
            }
            continue;
        }
        if (samples > kMaxSamples) return fail(m, kFileCorrupted);
        if (!createSamples(ins, int(samples))) return fail(m, kNoConventionalMemory);
        for (u32 s = 0; s < samples; ++s)
            setSampleDefaults(ins.samples[s]);
        u8 block[kInstrumentBlockSize];
        if (!in.read(block, kInstrumentBlockSize)) {
            // An instrument cut in the middle is emptied, so that the module holds no samples with
            // half-read settings.
            freeInstrumentContents(ins);
            cut = true;
            break;
        }
        if (!getInstrumentBlock(block, ins)) return fail(m, kFileCorrupted);
        if (!budget.takeBytes(envelopeBytes(ins))) return fail(m, kFileCorrupted);
        // Headers are at least their 40 bytes apart, whatever a writer stated.
        u32 stride = sampleHeaderSize < kSampleHeaderSize ? kSampleHeaderSize : sampleHeaderSize;
        // The sample headers start at the stated end of the instrument header, wherever the block
        // read above stopped.
        if (size > 0xFFFFFFFFu - start || !in.seek(start + size) ||
            readSampleHeaders(in, ins, stride)) {
            freeInstrumentContents(ins);
            cut = true;
            break;
        }
        // All of an instrument's sample headers come before its data. The loader reads from the
        // file itself and starts where the header reader left the position.
        DataResult r = loadInstrumentData(file, ins);
        if (r == DataResult::Failed) return fail(m, FileError);
        // Does not end the loop: if more instruments are due, the next header read finds the end
        // of the file and sets cut.
        if (r == DataResult::Truncated) result = kSamplesTruncated;
    }
    if (cut) result = kSamplesTruncated;
    FileError = result;
    return m;
}

u8 writeXmModule(pc::dos::Handle file, const Module& m) {
    auto done = [](u8 code) {
        FileError = code;
        return code;
    };
    FileWriter out(file);
    u32 width = m.patternWidth;
    // The channel count is rounded up to an even number: 5 tracks are stored as 6 channels. The
    // pattern loop below must then add one empty event per row, or the reader's rows would shift.
    u32 channels = (width + 1) & ~1u;
    u32 positions = m.orders ? m.positionCount : 0;
    if (positions > kOrderEntries) positions = kOrderEntries;
    u32 patterns = m.patterns ? m.patternCount : 0;
    u32 instruments = m.instruments ? m.instrumentCount : 0;

    ByteWriter h;
    h.bytes(kXmMagic, 17);
    h.name(m.songName, 20);
    h.u8_(0x1A);
    h.name(identificationText(), 20);
    h.u16le(kVersion);
    h.u32le(kHeaderSizeField);
    // The stored length is at least 1: a song without positions is written as one position that
    // plays pattern 0.
    h.u16le(u16(positions ? positions : 1));
    h.u16le(0);
    h.u16le(u16(channels));
    h.u16le(u16(patterns));
    h.u16le(u16(instruments));
    h.u16le(u16(m.flags & MODULE_LINEAR_FREQUENCIES));
    h.u16le(u16(m.initialSpeed));
    h.u16le(u16(m.initialTempo));
    for (u32 i = 0; i < kOrderEntries; ++i)
        h.u8_(i < positions ? u8(m.orders[i].pattern) : 0);
    if (!out.write(h)) return done(kCannotWrite);

    auto pack = tryAllocate<u8>(kPackBufferSize);
    if (!pack) return done(kNotEnoughMemory);
    // Track panning summed per instrument over the patterns, for instruments whose samples have no
    // panning of their own. The index is the number in the event, which counts from 1.
    i32 panSum[256] = {};
    i32 panCount[256] = {};
    for (u32 p = 0; p < patterns; ++p) {
        const Pattern& pat = m.patterns[p];
        // XM patterns hold at most 256 rows.
        u32 rows = u32(pat.lastRow) + 1;
        if (rows > kMaxRows) rows = kMaxRows;
        u32 size = 0;
        bool any = false;
        PatternRowsVisit visit(m, pat);
        // Without rows the pattern is written as a bare header with its row count and a packed
        // size of 0.
        if (const PatternEvent* events = visit.rows()) {
            for (u32 r = 0; r < rows; ++r) {
                for (u32 t = 0; t < width; ++t) {
                    // A copy: saving never changes the song in memory.
                    PatternEvent e = events[r * width + t];
                    // These library commands are stored under ordinary effect numbers, so reading
                    // the file back gives the ordinary command and not the original one.
                    switch (e.rightCommand) {
                    case 0x24:
                        e.rightCommand = 0xA;
                        break;
                    case 0x25:
                        e.rightCommand = 0x1;
                        break;
                    case 0x26:
                        e.rightCommand = 0x2;
                        break;
                    case 0x27:
                        e.rightCommand = 0x6;
                        break;
                    case 0x28:
                        e.rightCommand = 0xF;
                        break;
                    default:
                        break;
                    }
                    if (e.instrument) {
                        // Counted here, before the instruments are written, because their sample
                        // headers need the average. An instrument played twice on a track at -64
                        // and once on one at 64 gets -64 / 3 = -21.
                        panSum[e.instrument] += m.initialPanning[t];
                        ++panCount[e.instrument];
                    }
                    // Notes above the XM range would read back as key off.
                    u8 note = e.note == NOTE_NONE  ? 0
                              : e.note == NOTE_OFF ? kXmKeyOff
                              : e.note < kXmNotes  ? u8(e.note + 1)
                                                   : 0;
                    u8 volume = xmCommandToVolume(e.leftCommand, e.leftParameter);
                    u8 command = e.rightCommand;
                    u8 parameter = e.rightParameter;
                    if (command == kSetPanning)
                        parameter = parameter > 0x7F ? 0xFF : u8(parameter * 2);
                    u8 flags = u8((note ? 1 : 0) | (e.instrument ? 2 : 0) | (volume ? 4 : 0) |
                                  (command ? 8 : 0) | (parameter ? 16 : 0));
                    if (flags) any = true;
                    u8* o = pack.get() + size;
                    // With the first four fields set the mask form would take 5 bytes, or 6 with a
                    // parameter, so the plain form is never longer. It starts with the note, which
                    // is at most 97 here, so the reader cannot take it for a mask.
                    if (flags == 0x1F || flags == 0x0F) {
                        o[0] = note;
                        o[1] = e.instrument;
                        o[2] = volume;
                        o[3] = command;
                        o[4] = parameter;
                        size += 5;
                    } else {
                        o[0] = u8(kPackedEvent | flags);
                        u32 k = 1;
                        if (flags & 1) o[k++] = note;
                        if (flags & 2) o[k++] = e.instrument;
                        if (flags & 4) o[k++] = volume;
                        if (flags & 8) o[k++] = command;
                        if (flags & 16) o[k++] = parameter;
                        size += k;
                    }
                }
                // The empty event for the added channel of an odd width.
                if (width & 1) pack[size++] = kPackedEvent;
            }
        }
        // A pattern with nothing in it is stored without data, although each of its events had
        // packed to one byte.
        if (!any) size = 0;
        ByteWriter ph;
        ph.u32le(kPatternHeaderSize);
        ph.u8_(0);
        ph.u16le(u16(rows));
        ph.u16le(u16(size));
        if (!out.write(ph) || !out.write(pack.get(), size)) return done(kCannotWrite);
    }

    for (u32 i = 0; i < instruments; ++i) {
        const Instrument& ins = m.instruments[i];
        u32 samples = ins.samples ? ins.sampleCount : 0;
        ByteWriter ih;
        // 263 bytes with samples, 33 without. Readers add this size to the start of the instrument
        // to find what follows, so it must match the bytes written before the sample headers.
        ih.u32le(samples ? kInstrumentHeaderSize + kInstrumentBlockSize : kInstrumentHeaderSize);
        ih.name(ins.name, 22);
        ih.u8_(0);
        ih.u16le(u16(samples));
        ih.u32le(kSampleHeaderSize);
        if (samples) {
            putInstrumentBlock(ih, ins);
            u32 n = i + 1;
            // An instrument that no written event names gets the centre, which also avoids
            // dividing by 0.
            i32 tally = panCount[n] ? panSum[n] / panCount[n] : 0;
            for (u32 s = 0; s < samples; ++s)
                putSampleHeader(ih, ins.samples[s],
                                (ins.flags & INSTRUMENT_SAMPLE_PANNING) ? ins.samples[s].panning
                                                                        : tally);
        }
        if (!out.write(ih)) return done(kCannotWrite);
        for (u32 s = 0; s < samples; ++s)
            if (u8 e = putSampleData(out, ins.samples[s])) return done(e);
    }
    return done(kFileOk);
}

// Fills an instrument the caller provides. On an error or a truncated file it keeps what was read
// up to then; nothing is released here.
u8 readXiInstrument(ByteSource& file, Instrument& ins) {
    auto done = [](u8 code) {
        FileError = code;
        return code;
    };
    FileReader in(file);
    u8 h[kXiHeaderSize];
    if (u8 e = readXiHeader(in, h)) return done(e);
    getName(ins.name, h + 21, 22);
    // The two extra bytes are the sample count, which directly follows the instrument block in an
    // XI file.
    u8 block[kInstrumentBlockSize + 2];
    if (!in.read(block, sizeof block)) return done(kSamplesTruncated);
    ins.flags |= INSTRUMENT_SAMPLE_PANNING;
    if (!getInstrumentBlock(block, ins)) return done(kFileCorrupted);
    u32 samples = getU16le(block + kInstrumentBlockSize);
    if (samples == 0) return done(kFileOk);
    if (samples > kMaxSamples) return done(kFileCorrupted);
    if (!createSamples(ins, int(samples))) return done(kNoConventionalMemory);
    // An XI file states no size for its sample headers, so they are taken to be 40 bytes apart.
    if (u8 e = readSampleHeaders(in, ins, kSampleHeaderSize)) return done(e);
    DataResult r = loadInstrumentData(file, ins);
    if (r == DataResult::Failed) return done(FileError);
    if (r == DataResult::Truncated) return done(kSamplesTruncated);
    return done(kFileOk);
}

// Returns 0 or -1, with the reason in FileError. The fields before the instrument block must add
// up to the 66 bytes readXiInstrument expects: 21 + 22 + 1 + 20 + 2.
int writeXiInstrument(pc::dos::Handle file, const Instrument& ins) {
    FileWriter out(file);
    u32 samples = ins.samples ? ins.sampleCount : 0;
    ByteWriter h;
    h.bytes(kXiMagic, 21);
    h.name(ins.name, 22);
    h.u8_(0x1A);
    h.name(identificationText(), 20);
    h.u16le(kXiVersion);
    putInstrumentBlock(h, ins);
    h.u16le(u16(samples));
    // Each sample's own panning is written whatever the instrument's flags say, as there are no
    // patterns here to take an average from.
    for (u32 s = 0; s < samples; ++s)
        putSampleHeader(h, ins.samples[s], ins.samples[s].panning);
    if (!out.write(h)) {
        FileError = kCannotWrite;
        return -1;
    }
    // The data follows in the same order as the headers, since the reader pairs them by position
    // alone.
    for (u32 s = 0; s < samples; ++s) {
        if (u8 e = putSampleData(out, ins.samples[s])) {
            FileError = e;
            return -1;
        }
    }
    FileError = kFileOk;
    return 0;
}

} // namespace kvb
