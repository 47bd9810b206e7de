// The mixer's output into a writer that offers room() and commit() (the
// file's blocks): up to a frame count, or one tick at a time until a
// condition holds at a tick's start, so that a song ends exactly where its
// last tick does.
#pragma once

#include "Session.h"
#include "pc/Types.h"
#include "sound/Mixer.h"

#include <algorithm>
#include <span>

namespace zkplay {

enum class LoopEnd { Reached, Stopped, Failed };

constexpr kvb::u32 kPieceFrames = 4096;

template <typename Out, typename Reached>
LoopEnd renderLoop(Out& out, kvb::u32 frameBytes, pc::u64 limit, bool byTicks, Reached reached,
                   pc::u64& done) {
    while (done < limit) {
        if (stopSignal()) return LoopEnd::Stopped;
        kvb::u32 n;
        if (!byTicks) {
            n = kvb::u32(std::min<pc::u64>(kPieceFrames, limit - done));
        } else {
            kvb::i32 untilTick = kvb::mixerFramesUntilTick();
            if (untilTick == 0 && reached()) return LoopEnd::Reached;
            n = untilTick == 0 ? 1 : kvb::u32(std::min<kvb::i32>(untilTick, kPieceFrames));
        }
        // Rendered straight into the file's next block.
        std::span<kvb::u8> room = out.room(frameBytes);
        n = std::min<kvb::u32>(n, kvb::u32(room.size() / frameBytes));
        if (n == 0) return LoopEnd::Failed;
        kvb::mixerRender(room.data(), n * frameBytes);
        if (!out.commit(std::size_t(n) * frameBytes)) return LoopEnd::Failed;
        done += n;
    }
    return LoopEnd::Reached;
}

} // namespace zkplay
