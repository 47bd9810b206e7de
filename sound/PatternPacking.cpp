/*
 * Turns pattern rows into a byte stream and back, spending bytes only on the fields of an event
 * that are not empty. packZkmPattern appends row after row to a vector; unpackZkmRow reads one row
 * and moves the caller's position on, and unpackZkmPattern calls it for row after row. Fields must
 * be written and read in the same order, since the flag byte tells only which ones are present.
 */
#include "sound/PatternPacking.h"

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
            // An empty event must write nothing: its flag byte would be 0, which ends the row.
            if (!flags) continue;
            // With events on tracks 0, 1 and 5, only the last stores its track: `expected` is 2 by
            // then.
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

bool unpackZkmRow(const u8* data, std::size_t size, std::size_t& pos, PatternEvent* row,
                  u32 tracks) {
    u32 track = 0;
    while (pos < size) {
        u8 flags = data[pos++];
        if (flags == 0) return true;
        // Fields without a flag keep their defaults, so a missing note stays NOTE_NONE, not note
        // 0.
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
        // Checked only after all fields are read, so a dropped event still leaves `pos` at the
        // next one.
        if (row && track < tracks) row[track] = e;
        ++track;
    }
    // Data that ends between two events closes the row as a 0 byte would.
    return true;
}

bool unpackZkmPattern(const u8* data, std::size_t size, PatternEvent* events, u32 rows,
                      u32 tracks) {
    std::size_t pos = 0;
    // Rows beyond the end of the stream stay as the caller passed them.
    for (u32 row = 0; row < rows && pos < size; ++row)
        if (!unpackZkmRow(data, size, pos, events + std::size_t(row) * tracks, tracks))
            return false;
    return true;
}

} // namespace kvb
