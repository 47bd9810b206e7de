/*
 * Splits an order list into the songs it holds by playing it on a private player. findSubSongs
 * tries start positions in rising order and passes the ones no earlier song covers to
 * measureSongFrom, which ticks until it meets a row already played, a position an earlier song
 * owns, or the tick limit. The positions a run reached then join the owned marks that the next run
 * stops at.
 */
#include "sound/SubSongs.h"

#include "sound/Player.h"
#include "sound/Tempo.h"

#include <memory>
#include <unordered_set>

namespace kvb {

namespace {
// Position in the high half, row in the low half, so no two places share a key: position 2, row 5
// gives 0x20005.
u32 rowKey(u16 position, u16 row) {
    return (u32(position) << 16) | row;
}
} // namespace

SongLength measureSongFrom(const Module& module, u16 startPosition, u32 tickLimit,
                           const std::vector<bool>* owned, std::vector<RowTime>* rows,
                           std::vector<bool>* reached) {
    SongLength result;
    // A private player: it never writes the module and has no device.
    auto p = std::make_unique<Player>();
    initPrivatePlayer(*p, const_cast<Module&>(module));
    p->timingOnly = 1;
    p->jumpTarget = startPosition;
    p->position = startPosition;
    std::unordered_set<u32> played;
    u32 rowsSeen = p->rowsRead;
    // Stays false when the loop ends by reaching the tick limit.
    result.complete = false;
    while (result.ticks < tickLimit) {
        u32 duration = p->tickDuration; // the tick is timed before its row changes the tempo
        tickPlayer(*p);
        // Only a tick that reads a new row changes rowsRead; the other ticks of a row just add
        // time.
        if (p->rowsRead != rowsSeen) {
            rowsSeen = p->rowsRead;
            bool intoOwned = owned && p->position < owned->size() && (*owned)[p->position];
            if (intoOwned || !played.insert(rowKey(p->position, p->row)).second) {
                result.complete = true;
                break;
            }
            ++result.rows;
            if (rows) rows->push_back(RowTime{p->position, p->row, result.ticks, result.counts});
            if (reached && p->position < reached->size()) (*reached)[p->position] = true;
            // A pattern loop going back: its rows are to be played again.
            if (p->loopJumped)
                for (u32 r = p->breakRow; r <= p->row; ++r)
                    played.erase(rowKey(p->position, u16(r)));
        }
        ++result.ticks;
        result.counts += duration;
    }
    result.seconds = double(result.counts) / TIMER_CLOCK_HZ;
    return result;
}

std::vector<SubSong> findSubSongs(const Module& module, u32 tickLimit) {
    std::vector<SubSong> songs;
    std::vector<bool> owned(module.positionCount, false);
    // The second condition lets an empty order list through once, so the result holds at least one
    // song.
    for (u32 start = 0; start < module.positionCount || songs.empty(); ++start) {
        if (start < owned.size() && owned[start]) continue;
        std::vector<bool> reached(module.positionCount, false);
        SubSong s;
        s.startPosition = u16(start);
        s.length = measureSongFrom(module, u16(start), tickLimit, &owned, nullptr, &reached);
        for (std::size_t i = 0; i < reached.size(); ++i) {
            if (!reached[i]) continue;
            owned[i] = true;
            ++s.positionsReached;
        }
        // The start counts as owned even if its run recorded no row there, so a later song stops
        // on entering it.
        if (start < owned.size()) owned[start] = true;
        songs.push_back(s);
        if (module.positionCount == 0) break;
    }
    return songs;
}

} // namespace kvb
