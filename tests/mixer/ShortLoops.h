// Loops of every short length at every byte alignment, on 8- and 16-bit
// data, forward and ping-pong: the cases that every device must play
// without reading outside the sample, whether or not the loop holds a
// whole value.
#pragma once

#include "sound/Module.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zktest {

struct ShortLoop {
    bool wide = false;
    kvb::i32 mode = kvb::LOOP_FORWARD;
    kvb::u32 begin = 0, bytes = 0; // loop begin and length in bytes, as a file gives them
    kvb::u32 length = 16;          // data bytes

    // A loop loops when it holds one whole value of the data.
    bool loops() const {
        kvb::u32 held = std::min(begin + bytes, length) - std::min(begin, length);
        return held >= (wide ? 2u : 1u);
    }
    std::string name() const {
        return std::string(wide ? "16-bit" : "8-bit") +
               (mode == kvb::LOOP_PINGPONG ? " ping-pong" : " forward") + " loop of " +
               std::to_string(bytes) + " bytes at " + std::to_string(begin);
    }
};

inline std::vector<ShortLoop> shortLoops() {
    std::vector<ShortLoop> cases;
    for (bool wide : {false, true})
        for (kvb::i32 mode : {kvb::LOOP_FORWARD, kvb::LOOP_PINGPONG})
            // From the start, odd offsets, ending at the data end, ending past it.
            for (kvb::u32 begin : {0u, 1u, 3u, 7u, 12u, 13u, 15u})
                for (kvb::u32 bytes = 0; bytes <= 4; ++bytes)
                    cases.push_back({wide, mode, begin, bytes});
    return cases;
}

} // namespace zktest
