/*
 * Reads and writes an instrument as a ZKIN chunk followed by its sample chunks. Reading goes from
 * the chunk header to a byte block of fixed layout, from there into the instrument's fields, and
 * then passes the same file to the sample reader once per sample, so the file position carries
 * over from step to step. Numbers that later serve as indices are checked on the way in. The
 * reader and the writer leave their result in FileError as well as returning it.
 */
#include "sound/ZkiFormat.h"

#include "sound/FileIo.h"
#include "sound/ZksFormat.h"
#include "sound/formats/FileError.h"

#include <cstring>

namespace kvb {

namespace {

// Also used with kFileOk, so a success overwrites the code an earlier operation left.
u8 fail(u8 code) {
    FileError = code;
    return code;
}

// Offsets inside the instrument header.
constexpr u32 kVolumeEnvelope = 123;
// An envelope takes 102 bytes: the count, 12 points of 8 bytes, three index bytes and 16-bit
// flags. Hence 123 + 102 = 225 and 225 + 102 = 327.
constexpr u32 kPanningEnvelope = 225;
constexpr u32 kVibrato = 327;
constexpr u32 kFadeout = 331;

// Takes the count as the file states it, even above ENVELOPE_POINTS; settleEnvelope must run
// before the envelope is used.
void getEnvelope(const u8* p, Envelope& e) {
    e.pointCount = p[0];
    for (int k = 0; k < ENVELOPE_POINTS; ++k) {
        bool used = k < e.pointCount;
        e.points[k].x = used ? i32(getU32le(p + 1 + k * 8)) : 0;
        e.points[k].y = used ? i32(getU32le(p + 5 + k * 8)) : 0;
    }
    e.sustainPoint = p[97];
    e.loopStart = p[98];
    e.loopEnd = p[99];
    e.flags = getU16le(p + 100);
}

// Writes ENVELOPE_POINTS slots whatever the count, with zeros in the unused ones, so that the
// fields behind the envelope keep their fixed offsets.
void putEnvelope(ByteWriter& out, const Envelope& e) {
    int count = e.pointCount > ENVELOPE_POINTS ? ENVELOPE_POINTS : e.pointCount;
    out.u8_(u8(count));
    for (int k = 0; k < ENVELOPE_POINTS; ++k) {
        out.u32le(k < count ? u32(e.points[k].x) : 0);
        out.u32le(k < count ? u32(e.points[k].y) : 0);
    }
    out.u8_(u8(e.sustainPoint));
    out.u8_(u8(e.loopStart));
    out.u8_(u8(e.loopEnd));
    out.u16le(e.flags);
}

} // namespace

bool settleEnvelope(Envelope& e, i32 low, i32 high) {
    if (e.pointCount > ENVELOPE_POINTS) e.pointCount = ENVELOPE_POINTS;
    // Computed after the count is limited. An envelope without points gives -1, so both index
    // checks below fail and reset their fields.
    int last = e.pointCount - 1;
    if (e.sustainPoint < 0 || e.sustainPoint > last) {
        e.sustainPoint = 0;
        e.flags &= u16(~ENV_SUSTAIN);
    }
    if (e.loopStart < 0 || e.loopEnd < 0 || e.loopStart > last || e.loopEnd > last ||
        e.loopStart > e.loopEnd) {
        e.loopStart = 0;
        e.loopEnd = 0;
        e.flags &= u16(~ENV_LOOP);
    }
    if (e.pointCount == 0) e.flags = 0;
    // The points must rise; a point that falls back keeps its predecessor's x
    // (a value that is still a valid envelope).
    for (int k = 0; k < e.pointCount; ++k) {
        if (e.points[k].x < 0) e.points[k].x = 0;
        if (e.points[k].y < low) e.points[k].y = low;
        if (e.points[k].y > high) e.points[k].y = high;
        // For example, x values 0, 10, 5 become 0, 10, 10.
        if (k > 0 && e.points[k].x < e.points[k - 1].x) e.points[k].x = e.points[k - 1].x;
    }
    // Forcing the first x to 0 cannot break the rising order, since the loop has left no x below
    // 0.
    if (e.pointCount > 0) e.points[0].x = 0;
    return buildEnvelopeTable(e) == 0;
}

u8 probeZkiInstrument(ByteSource& file) {
    FileReader in(file);
    ChunkHeader chunk;
    return readChunkHeader(in, "ZKIN", chunk);
}

u8 readInstrumentChunk(ByteSource& file, Instrument& instrument) {
    FileReader in(file);
    ChunkHeader chunk;
    if (u8 e = readChunkHeader(in, "ZKIN", chunk)) return fail(e);
    std::memcpy(instrument.name, chunk.name, sizeof instrument.name);
    // An instrument without samples is only a name; the fields beyond it are left as the caller
    // set them.
    if (chunk.headerSize == 0) return fail(kFileOk);
    u8 h[INSTRUMENT_HEADER_SIZE];
    if (u8 e = readSizedHeader(in, chunk.headerSize, h, INSTRUMENT_HEADER_SIZE)) return fail(e);
    u8 count = h[0];
    instrument.flags = getU16le(h + 1);
    std::memcpy(instrument.sampleMap, h + 3, NOTE_COUNT);
    getEnvelope(h + kVolumeEnvelope, instrument.volumeEnvelope);
    getEnvelope(h + kPanningEnvelope, instrument.panningEnvelope);
    if (!settleEnvelope(instrument.volumeEnvelope, VOLUME_ENVELOPE_LOW, VOLUME_ENVELOPE_HIGH) ||
        !settleEnvelope(instrument.panningEnvelope, PANNING_ENVELOPE_LOW, PANNING_ENVELOPE_HIGH))
        return fail(kNotEnoughMemory);
    instrument.vibratoType = i8(h[kVibrato]);
    instrument.vibratoSweep = i8(h[kVibrato + 1]);
    instrument.vibratoDepth = i8(h[kVibrato + 2]);
    instrument.vibratoSpeed = i8(h[kVibrato + 3]);
    instrument.fadeout = getU16le(h + kFadeout);
    // The sample array must exist before the loop below fills it, one chunk per entry.
    if (!createSamples(instrument, count)) return fail(kNotEnoughMemory);
    // A note that maps beyond the samples would index past the array.
    for (u8& s : instrument.sampleMap)
        if (s >= count) s = 0;
    for (u32 i = 0; i < count; ++i) {
        u8 e = readSampleChunk(file, instrument.samples[i]);
        // The first bad chunk ends the reading; samples before it stay loaded.
        if (e != kFileOk) return fail(e);
    }
    return fail(kFileOk);
}

u8 writeInstrumentChunk(pc::dos::Handle file, const Instrument& instrument) {
    FileWriter out(file);
    // Without a sample array the count is 0, which makes the stated header size 0 and takes the
    // reader's early return.
    u8 count = instrument.samples ? instrument.sampleCount : 0;
    ByteWriter h;
    putChunkHeader(h, "ZKIN", instrument.name, u16(count ? INSTRUMENT_HEADER_SIZE : 0));
    if (count) {
        h.u8_(count);
        h.u16le(instrument.flags);
        h.bytes(instrument.sampleMap, NOTE_COUNT);
        putEnvelope(h, instrument.volumeEnvelope);
        putEnvelope(h, instrument.panningEnvelope);
        h.i8_(i8(instrument.vibratoType));
        h.i8_(i8(instrument.vibratoSweep));
        h.i8_(i8(instrument.vibratoDepth));
        h.i8_(i8(instrument.vibratoSpeed));
        h.u16le(instrument.fadeout);
    }
    if (!out.write(h)) return fail(kCannotWrite);
    for (u32 i = 0; i < count; ++i) {
        u8 e = writeSampleChunk(file, instrument.samples[i]);
        if (e != kFileOk) return fail(e);
    }
    return fail(kFileOk);
}

} // namespace kvb
