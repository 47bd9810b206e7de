#include "sound/ZkmFormat.h"

#include "sound/FileIo.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkiFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/EventBudget.h"
#include "sound/formats/FileError.h"
#include "sound/formats/SampleLoading.h"

#include <cstring>

namespace kvb {

namespace {

// Bits of a packed event's flag byte.
constexpr u8 kHasTrack = 0x01;
constexpr u8 kHasNote = 0x02;
constexpr u8 kHasInstrument = 0x04;
constexpr u8 kHasRightCommand = 0x08;
constexpr u8 kHasRightParameter = 0x10;
constexpr u8 kHasLeftCommand = 0x20;
constexpr u8 kHasLeftParameter = 0x40;

// Offsets inside the module header.
constexpr u32 kComposer = 20;
constexpr u32 kFlags = 52;
constexpr u32 kTracks = 54;
constexpr u32 kInstruments = 55;
constexpr u32 kPositions = 56;
constexpr u32 kPatterns = 58;
constexpr u32 kSpeed = 60;
constexpr u32 kTempo = 61;
constexpr u32 kPanning = 62;
constexpr u32 kOrderBlockSize = 94;

Module* failModule(Module* m, u8 code) {
    FileError = code;
    destroyModule(m);
    return nullptr;
}

bool hasTrackNames(const Module& m) {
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

// What the pattern chunks from the reader's position claim in events (those
// whose data holds more than empty rows), walked as the reader walks them;
// the position is left where it was.
u64 claimedEventBytes(FileReader& in, u32 patterns, u32 width) {
    const u32 origin = in.position();
    u64 claimed = 0;
    for (u32 i = 0; i < patterns; ++i) {
        ChunkHeader chunk;
        u8 h[PATTERN_HEADER_SIZE];
        if (readChunkHeader(in, "ZKND", chunk) ||
            readSizedHeader(in, chunk.headerSize, h, PATTERN_HEADER_SIZE))
            break;
        u32 rows = getU16le(h + 3), size = getU32le(h + 5);
        if (size == 0) continue;
        if (size > in.length() - in.position()) break;
        bool packed = (getU16le(h) & ZKM_PATTERN_PACKED) != 0;
        auto data = tryAllocate<u8>(size);
        if (!data || !in.read(data.get(), size)) break;
        if (rows && h[2] && !(packed && allZero(data.get(), size)))
            claimed += u64(rows) * width * sizeof(PatternEvent);
    }
    in.clearFailure();
    in.seek(origin);
    return claimed;
}

// Reads one pattern chunk into p with the module's stride.
u8 readPattern(FileReader& in, Module& m, Pattern& p, EventBudget& budget) {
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
    if (!budget.take(rows, m.patternWidth)) return kNotEnoughMemory;
    // The file's own track count is the stride of its data; the model's
    // stride is patternWidth. Events go straight to the module's width, so
    // a pattern claiming 255 tracks holds no more than the module's.
    PatternEvent* events = allocateEvents(rows, m.patternWidth);
    if (!events) return kNotEnoughMemory;
    if (packed) {
        // Events of tracks beyond the width are dropped by the decoder.
        unpackZkmPattern(data.get(), size, events, rows, m.patternWidth);
    } else {
        u32 keep = tracks < m.patternWidth ? tracks : m.patternWidth;
        for (u32 r = 0; r < rows; ++r) {
            for (u32 t = 0; t < keep; ++t) {
                const u8* b = data.get() + (u64(r) * tracks + t) * 6;
                events[r * m.patternWidth + t] = PatternEvent{b[0], b[1], b[2], b[3], b[4], b[5]};
            }
        }
    }
    p.events = events;
    shareIfEmpty(m, p);
    if (eventsShared(p)) budget.giveBack(rows, m.patternWidth);
    return kFileOk;
}

} // namespace

void packZkmPattern(const PatternEvent* events, u32 rows, u32 stride, u32 tracks,
                    std::vector<u8>& out) {
    for (u32 r = 0; r < rows; ++r) {
        u32 expected = 0;
        for (u32 t = 0; t < tracks; ++t) {
            const PatternEvent& e = events[r * stride + t];
            u8 flags = 0;
            if (e.note != NOTE_NONE) flags |= kHasNote;
            if (e.instrument) flags |= kHasInstrument;
            if (e.rightCommand) flags |= kHasRightCommand;
            if (e.rightParameter) flags |= kHasRightParameter;
            if (e.leftCommand) flags |= kHasLeftCommand;
            if (e.leftParameter) flags |= kHasLeftParameter;
            if (!flags) continue;
            if (t != expected) flags |= kHasTrack;
            out.push_back(flags);
            if (flags & kHasTrack) out.push_back(u8(t));
            if (flags & kHasNote) out.push_back(e.note);
            if (flags & kHasInstrument) out.push_back(e.instrument);
            if (flags & kHasRightCommand) out.push_back(e.rightCommand);
            if (flags & kHasRightParameter) out.push_back(e.rightParameter);
            if (flags & kHasLeftCommand) out.push_back(e.leftCommand);
            if (flags & kHasLeftParameter) out.push_back(e.leftParameter);
            expected = t + 1;
        }
        out.push_back(0);
    }
}

bool unpackZkmPattern(const u8* data, std::size_t size, PatternEvent* events, u32 rows,
                      u32 tracks) {
    std::size_t pos = 0;
    u32 row = 0, track = 0;
    while (pos < size && row < rows) {
        u8 flags = data[pos++];
        if (flags == 0) {
            ++row;
            track = 0;
            continue;
        }
        PatternEvent e;
        auto next = [&](u8& field) {
            if (pos >= size) return false;
            field = data[pos++];
            return true;
        };
        u8 t = 0;
        if ((flags & kHasTrack) && !next(t)) return false;
        if (flags & kHasTrack) track = t;
        if ((flags & kHasNote) && !next(e.note)) return false;
        if ((flags & kHasInstrument) && !next(e.instrument)) return false;
        if ((flags & kHasRightCommand) && !next(e.rightCommand)) return false;
        if ((flags & kHasRightParameter) && !next(e.rightParameter)) return false;
        if ((flags & kHasLeftCommand) && !next(e.leftCommand)) return false;
        if ((flags & kHasLeftParameter) && !next(e.leftParameter)) return false;
        if (track < tracks) events[row * tracks + track] = e;
        ++track;
    }
    return true;
}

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
        // A file that claims more than its share is refused before any of
        // it is taken.
        if (!budget.covers(claimedEventBytes(in, patterns, m->patternWidth)))
            return failModule(m, kNotEnoughMemory);
        for (u32 i = 0; i < patterns && !cut; ++i) {
            u8 e = readPattern(in, *m, m->patterns[i], budget);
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
        if (p.events) packZkmPattern(p.events, rows, m.patternWidth, tracks, packed);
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
