#include "sound/SongLength.h"

#include "sound/Player.h"
#include "sound/Tempo.h"

#include <memory>
#include <unordered_set>

namespace kvb {

namespace {
u32 rowKey(u16 position, u16 row) { return (u32(position) << 16) | row; }
} // namespace

SongLength measureSongLength(const Module& module, u32 tickLimit) {
    SongLength result;
    // A private player: it never writes the module and has no device.
    auto p = std::make_unique<Player>();
    initPrivatePlayer(*p, const_cast<Module&>(module));
    std::unordered_set<u32> played;
    u32 rowsSeen = p->rowsRead;
    result.complete = false;
    while (result.ticks < tickLimit) {
        u32 duration = p->tickDuration; // the tick is timed before its row changes the tempo
        tickPlayer(*p);
        if (p->rowsRead != rowsSeen) {
            rowsSeen = p->rowsRead;
            if (!played.insert(rowKey(p->position, p->row)).second) {
                result.complete = true;
                break;
            }
            ++result.rows;
            // A pattern loop going back: its rows are to be played again.
            if (p->loopJumped)
                for (u32 r = p->breakRow; r <= p->row; ++r) played.erase(rowKey(p->position, u16(r)));
        }
        ++result.ticks;
        result.counts += duration;
    }
    result.seconds = double(result.counts) / TIMER_CLOCK_HZ;
    return result;
}

} // namespace kvb
