#include "sound/ZkmFormat.h"

#include "sound/FileIo.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkiFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/EventBudget.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace kvb {

namespace {

// Offsets inside the module header.
constexpr u32 kComposer = 20;
constexpr u32 kFlags = 52;
constexpr u32 kTracks = 54;
constexpr u32 kInstruments = 55;
constexpr u32 kPositions = 56;
constexpr u32 kPatterns = 58;
constexpr u32 kSpeed = 60;
constexpr u32 kTempo = 61;
// One signed byte for each of 32 tracks: 62 + 32 = 94, where the order block size starts.
constexpr u32 kPanning = 62;
constexpr u32 kOrderBlockSize = 94;

// Ends the caller's ownership of the module and returns null, so a failing step can leave the
// reader in one statement.
Module* failModule(Module* m, u8 code) {
    FileError = code;
    destroyModule(m);
    return nullptr;
}

bool hasTrackNames(const Module& m) {
    // Clamped because the count indexes trackNames, which has MAX_TRACKS entries at most to offer
    // here.
    int tracks = m.trackCount < 0 ? 0 : m.trackCount > MAX_TRACKS ? MAX_TRACKS : m.trackCount;
    for (int t = 0; t < tracks; ++t)
        if (m.trackNames[t][0] != 0) return true;
    return false;
}

bool allZero(const u8* data, u32 size) {
    for (u32 i = 0; i < size; ++i)
        if (data[i]) return false;
    return true;
}

// Reads one pattern chunk into p. The pattern keeps its rows packed, as the
// file holds them, and decodes them when they are used: what a song holds
// is what its file proves, however many rows its patterns have.
u8 readPattern(FileReader& in, Module& m, Pattern& p) {
    ChunkHeader chunk;
    if (u8 e = readChunkHeader(in, "ZKND", chunk)) return e;
    std::memcpy(p.name, chunk.name, sizeof p.name);
    u8 h[PATTERN_HEADER_SIZE];
    if (u8 e = readSizedHeader(in, chunk.headerSize, h, PATTERN_HEADER_SIZE)) return e;
    u16 flags = getU16le(h);
    u32 tracks = h[2];
    u32 rows = getU16le(h + 3);
    u32 size = getU32le(h + 5);
    p.lastRow = u16(rows == 0 ? 0 : rows - 1);
    if (size == 0) return kFileOk;
    if (rows == 0 || tracks == 0) {
        // Nothing to hold the data: skip it.
        return in.skip(size) ? kFileOk : kHeaderTruncated;
    }
    if (size > in.length() - in.position()) return kHeaderTruncated;
    // Our writer ends every row with its own byte and stores whole events
    // unpacked: data too small for its rows is damage, not a shorter form.
    bool packed = (flags & ZKM_PATTERN_PACKED) != 0;
    if (packed ? rows > size : u64(rows) * tracks * 6 > size) return kFileCorrupted;
    auto data = tryAllocate<u8>(size);
    if (!data) return kNotEnoughMemory;
    if (!in.read(data.get(), size)) return kHeaderTruncated;
    // Rows that are all ends hold nothing: the pattern shares empty rows.
    if (packed && allZero(data.get(), size) && shareEmptyEvents(p)) return kFileOk;
    if (packed) {
        // Events of tracks beyond the width are dropped when the rows decode.
        setPackedRows(p, data.release(), size);
        return kFileOk;
    }
    // Whole events, `tracks` to a row: packed like the others, one
    // pattern's worth of events at a time.
    u32 keep = tracks < m.patternWidth ? tracks : m.patternWidth;
    PatternEvent* events = allocateEvents(rows, keep);
    if (!events) return kNotEnoughMemory;
    for (u32 r = 0; r < rows; ++r) {
        for (u32 t = 0; t < keep; ++t) {
            const u8* b = data.get() + (u64(r) * tracks + t) * 6;
            events[r * keep + t] = PatternEvent{b[0], b[1], b[2], b[3], b[4], b[5]};
        }
    }
    const bool empty = eventsEmpty(events, rows * keep);
    std::vector<u8> form;
    if (!empty) packZkmPattern(events, rows, keep, keep, form);
    delete[] events;
    if (empty && shareEmptyEvents(p)) return kFileOk;
    u8* rowsData = new (std::nothrow) u8[form.empty() ? 1 : form.size()];
    if (!rowsData) return kNotEnoughMemory;
    std::copy(form.begin(), form.end(), rowsData);
    setPackedRows(p, rowsData, u32(form.size()));
    return kFileOk;
}

} // namespace

namespace {
// The check the reader and the probe share: the chunk, its header and a
// track count a module of ours can hold.
u8 readModuleHeader(FileReader& in, ChunkHeader& chunk, u8* h) {
    // A ZKM is known by its first four bytes: a file too short to hold them
    // is none, one that holds them and ends early is a cut ZKM.
    u8 magic[4] = {};
    if (in.readSome(magic, 4) < 4 || std::memcmp(magic, "ZKMM", 4) != 0) return kBadFormat;
    in.seek(0);
    if (u8 e = readChunkHeader(in, "ZKMM", chunk)) return e;
    if (u8 e = readSizedHeader(in, chunk.headerSize, h, MODULE_HEADER_SIZE)) return e;
    u32 tracks = h[kTracks];
    return tracks == 0 || tracks > MAX_TRACKS ? kBadFormat : kFileOk;
}
} // namespace

u8 probeZkmModule(ByteSource& file) {
    FileReader in(file);
    ChunkHeader chunk;
    u8 h[MODULE_HEADER_SIZE];
    return readModuleHeader(in, chunk, h);
}

Module* readZkmModule(ByteSource& file) {
    FileReader in(file);
    Module* m = createModule();
    if (!m) {
        FileError = kNotEnoughMemory;
        return nullptr;
    }
    ChunkHeader chunk;
    u8 h[MODULE_HEADER_SIZE];
    if (u8 e = readModuleHeader(in, chunk, h)) return failModule(m, e);
    std::memcpy(m->songName, chunk.name, sizeof m->songName);
    u32 headerEnd = CHUNK_HEADER_SIZE + chunk.headerSize;
    bool hasBlockSize = chunk.headerSize >= kOrderBlockSize + 4;
    u32 blockSize = getU32le(h + kOrderBlockSize);
    getName(m->composer, h + kComposer, NAME_LENGTH);
    m->flags = getU16le(h + kFlags);
    u32 tracks = h[kTracks];
    m->trackCount = i32(tracks);
    m->patternWidth = u8(tracks);
    u32 instruments = h[kInstruments];
    u32 positions = getU16le(h + kPositions);
    u32 patterns = getU16le(h + kPatterns);
    m->initialSpeed = h[kSpeed];
    m->initialTempo = h[kTempo];
    for (int t = 0; t < MAX_TRACKS; ++t)
        m->initialPanning[t] = i8(h[kPanning + t]);
    settleTiming(*m);

    if (positions) {
        m->orders = allocateOrders(positions);
        if (!m->orders) return failModule(m, kNotEnoughMemory);
        m->positionCount = u16(positions);
        auto block = tryAllocate<u8>(positions * 2);
        if (!block) return failModule(m, kNotEnoughMemory);
        if (!in.read(block.get(), positions * 2)) return failModule(m, kHeaderTruncated);
        for (u32 i = 0; i < positions; ++i)
            m->orders[i].pattern = getU16le(block.get() + i * 2);
    }
    if (m->flags & MODULE_TRACK_NAMES) {
        for (u32 t = 0; t < tracks; ++t) {
            u8 name[TRACK_NAME_SIZE];
            if (!in.read(name, TRACK_NAME_SIZE)) return failModule(m, kHeaderTruncated);
            std::memcpy(m->trackNames[t], name, TRACK_NAME_SIZE);
            m->trackNames[t][TRACK_NAME_SIZE - 1] = 0;
        }
    }
    if (hasBlockSize && !in.seek(headerEnd + blockSize)) return failModule(m, kHeaderTruncated);

    bool cut = false;
    EventBudget budget(in.length());
    if (patterns) {
        m->patterns = allocatePatterns(patterns);
        if (!m->patterns) return failModule(m, kNotEnoughMemory);
        m->patternCount = u16(patterns);
        for (u32 i = 0; i < patterns && !cut; ++i) {
            u8 e = readPattern(in, *m, m->patterns[i]);
            // A file cut short keeps the patterns it holds whole.
            if (e == kHeaderTruncated) {
                freePatternEvents(m->patterns[i]);
                cut = true;
            } else if (e != kFileOk) {
                return failModule(m, e);
            }
        }
    }
    if (instruments) {
        m->instruments = allocateInstruments(instruments);
        if (!m->instruments) return failModule(m, kNotEnoughMemory);
        m->instrumentCount = u8(instruments);
        for (u32 i = 0; i < instruments; ++i) {
            // Inside a module an instrument starts from a zeroed record.
            Instrument& ins = m->instruments[i];
            freeInstrumentContents(ins);
            ins = Instrument{};
            if (cut) continue;
            u8 e = readInstrumentChunk(file, ins);
            if (e == kHeaderTruncated) {
                // Cut inside this instrument: it and the rest stay empty.
                freeInstrumentContents(ins);
                ins = Instrument{};
                cut = true;
            } else if (e == kSamplesTruncated) {
                cut = true;
            } else if (e != kFileOk) {
                return failModule(m, e);
            }
            if (!budget.takeBytes(envelopeBytes(ins))) return failModule(m, kNotEnoughMemory);
        }
    }
    FileError = cut ? kSamplesTruncated : kFileOk;
    return m;
}

u8 writeZkmModule(pc::dos::Handle file, const Module& m) {
    auto fail = [](u8 code) {
        FileError = code;
        return code;
    };
    FileWriter out(file);
    int trackCount = m.trackCount < 1                ? 1
                     : m.trackCount > m.patternWidth ? m.patternWidth
                                                     : m.trackCount;
    u32 tracks = u32(trackCount);
    u16 flags =
        u16(m.flags & (MODULE_LINEAR_FREQUENCIES | MODULE_FORMAT_RULES | MODULE_FAST_VOLUME_SLIDES |
                       MODULE_FROM_MOD | MODULE_FROM_S3M | MODULE_FROM_XM | MODULE_AMIGA_LIMITS));
    if (hasTrackNames(m)) flags |= MODULE_TRACK_NAMES;
    u32 positions = m.orders ? m.positionCount : 0;
    u32 blockSize = positions * 2 + ((flags & MODULE_TRACK_NAMES) ? tracks * TRACK_NAME_SIZE : 0);

    ByteWriter h;
    putChunkHeader(h, "ZKMM", m.songName, MODULE_HEADER_SIZE);
    h.name(identificationText(), 20);
    h.name(m.composer, NAME_LENGTH);
    h.u16le(flags);
    h.u8_(u8(tracks));
    h.u8_(m.instruments ? m.instrumentCount : 0);
    h.u16le(u16(positions));
    h.u16le(m.patterns ? m.patternCount : 0);
    h.u8_(u8(m.initialSpeed));
    h.u8_(u8(m.initialTempo));
    for (int t = 0; t < MAX_TRACKS; ++t)
        h.i8_(m.initialPanning[t]);
    h.u32le(blockSize);
    for (u32 i = 0; i < positions; ++i)
        h.u16le(m.orders[i].pattern);
    if (flags & MODULE_TRACK_NAMES)
        for (u32 t = 0; t < tracks; ++t)
            h.name(m.trackNames[t], TRACK_NAME_SIZE);
    if (!out.write(h)) return fail(kCannotWrite);

    std::vector<u8> packed;
    for (u32 i = 0; m.patterns && i < m.patternCount; ++i) {
        const Pattern& p = m.patterns[i];
        u32 rows = u32(p.lastRow) + 1;
        packed.clear();
        // One pattern's rows at a time: a song that keeps its rows packed
        // is written without decoding all of it.
        PatternRowsVisit visit(m, p);
        if (visit.rows()) packZkmPattern(visit.rows(), rows, m.patternWidth, tracks, packed);
        ByteWriter ph;
        putChunkHeader(ph, "ZKND", p.name, PATTERN_HEADER_SIZE);
        ph.u16le(ZKM_PATTERN_PACKED);
        ph.u8_(u8(tracks));
        ph.u16le(u16(rows));
        ph.u32le(u32(packed.size()));
        if (!out.write(ph) || !out.write(packed.data(), u32(packed.size())))
            return fail(kCannotWrite);
    }
    for (u32 i = 0; m.instruments && i < m.instrumentCount; ++i) {
        u8 e = writeInstrumentChunk(file, m.instruments[i]);
        if (e != kFileOk) return fail(e);
    }
    return fail(kFileOk);
}

} // namespace kvb
