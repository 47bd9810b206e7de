#include "sound/SubSongs.h"

#include "sound/Player.h"
#include "sound/Tempo.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kvb {

namespace {

// Rows at the fastest tempo and speed 1 in the longest song measured: a
// song of tempo 0 (no time passes) is cut there too.
constexpr u32 kRowLimit = u32(SONG_LENGTH_TIME_LIMIT / (TICK_DURATION_SCALE / 255));

// The rows played. Rows outside loops (by far the most) are bits, one per
// row of every position; rows inside counting loops, keyed with the loop
// state, go to an open-addressing table of bounded size: past it a loop
// that never ends is no longer recognised and the time limit ends it.
class PlayedRows {
  public:
    explicit PlayedRows(const Module& m) {
        u32 positions = std::max<u32>(m.positionCount, 1);
        first_.resize(positions + 1);
        for (u32 pos = 0; pos < positions; ++pos) {
            u32 pattern = m.orders && pos < m.positionCount ? m.orders[pos].pattern : 0;
            const Pattern* pat =
                m.patterns && pattern < m.patternCount ? &m.patterns[pattern] : nullptr;
            u32 rows = pat && hasRows(*pat) ? u32(pat->lastRow) + 1 : 64;
            first_[pos + 1] = first_[pos] + rows;
        }
        bits_.assign((first_[positions] + 63) / 64, 0);
    }

    // False when the row was played before in this state.
    bool insert(const Player& p) {
        const u64 digest = loopStateDigest(p);
        if (digest == 0 && p.position + 1u < first_.size() &&
            first_[p.position] + p.row < first_[p.position + 1]) {
            u32 bit = first_[p.position] + p.row;
            u64 mask = 1ull << (bit & 63);
            if (bits_[bit / 64] & mask) return false;
            bits_[bit / 64] |= mask;
            return true;
        }
        u64 key = (u64(p.position) << 16 | p.row) * 0x9E3779B97F4A7C15ull;
        return insertKey((digest ^ key) | 1); // never 0, the empty slot
    }

  private:
    static constexpr size_t kMaxKeys = size_t(1) << 18;

    bool insertKey(u64 key) {
        if (slots_.empty()) slots_.assign(1024, 0);
        size_t mask = slots_.size() - 1;
        for (size_t i = size_t(key ^ (key >> 29)) & mask;; i = (i + 1) & mask) {
            if (slots_[i] == key) return false;
            if (slots_[i] != 0) continue;
            if (count_ >= kMaxKeys) return true; // full: not remembered
            slots_[i] = key;
            if (++count_ * 2 > slots_.size()) grow();
            return true;
        }
    }

    void grow() {
        std::vector<u64> old(slots_.size() * 2, 0);
        old.swap(slots_);
        size_t mask = slots_.size() - 1;
        for (u64 key : old) {
            if (key == 0) continue;
            size_t i = size_t(key ^ (key >> 29)) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = key;
        }
    }

    std::vector<u32> first_; // first bit of each position
    std::vector<u64> bits_;
    std::vector<u64> slots_;
    size_t count_ = 0;
};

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
    PlayedRows played(module);
    result.complete = false;
    while (result.ticks < tickLimit) {
        if (result.counts >= SONG_LENGTH_TIME_LIMIT || result.rows >= kRowLimit) {
            result.beyondTimeLimit = true;
            break;
        }
        u32 duration = p->tickDuration; // the tick is timed before its row changes the tempo
        tickPlayer(*p);
        bool intoOwned = owned && p->position < owned->size() && (*owned)[p->position];
        if (intoOwned || !played.insert(*p)) {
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
