#include "sound/SubSongs.h"

#include "sound/Player.h"
#include "sound/Tempo.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace kvb {

namespace {

// Rows at the fastest tempo and speed 1 in the longest song measured: a
// song of tempo 0 (no time passes) is cut there too.
constexpr u32 kRowLimit = u32(SONG_LENGTH_TIME_LIMIT / (TICK_DURATION_SCALE / 255));

u32 rowKey(u16 position, u16 row) {
    return (u32(position) << 16) | row;
}

// The row just read; inside a counting loop, with the loop state (keys of
// plain rows stay below 2^32, those with a loop state above).
u64 playedKey(const Player& p) {
    u64 key = rowKey(p.position, p.row);
    u64 digest = loopStateDigest(p);
    if (digest == 0) return key;
    return (digest ^ (key * 0x9E3779B97F4A7C15ull)) | (1ull << 63);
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
    // Rows played, with the state of the loops they were played in.
    std::unordered_set<u64> played;
    result.complete = false;
    while (result.ticks < tickLimit) {
        if (result.counts >= SONG_LENGTH_TIME_LIMIT || result.rows >= kRowLimit) {
            result.beyondTimeLimit = true;
            break;
        }
        u32 duration = p->tickDuration; // the tick is timed before its row changes the tempo
        tickPlayer(*p);
        bool intoOwned = owned && p->position < owned->size() && (*owned)[p->position];
        if (intoOwned || !played.insert(playedKey(*p)).second) {
            result.complete = true;
            break;
        }
        ++result.rows;
        if (rows) rows->push_back(RowTime{p->position, p->row, result.ticks, result.counts});
        if (reached && p->position < reached->size()) (*reached)[p->position] = true;
        ++result.ticks;
        result.counts += duration;
        // The rest of the row at once: nothing in it changes where play goes.
        u32 rest = std::min(skipRowTicks(*p), tickLimit - result.ticks);
        result.ticks += rest;
        result.counts += u64(rest) * p->tickDuration;
    }
    result.seconds = double(result.counts) / TIMER_CLOCK_HZ;
    return result;
}

std::vector<SubSong> findSubSongs(const Module& module, u32 tickLimit) {
    std::vector<SubSong> songs;
    std::vector<bool> owned(module.positionCount, false);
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
        if (start < owned.size()) owned[start] = true;
        songs.push_back(s);
        if (module.positionCount == 0) break;
    }
    return songs;
}

} // namespace kvb
