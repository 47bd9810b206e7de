// How a virtual Gravis Ultrasound or InterWave is set up: base port, DRAM
// size, and whether its interrupt reaches the PC at all.
#pragma once

#include "pc/Types.h"

#include <string>

namespace pc {

struct GusConfig {
    u16 port = 0x240;
    u32 memoryBytes = 1u << 20;
    // The card works but its interrupt line is not connected: a driver must
    // notice and fall back to the PC timer.
    bool silentIrq = false;
    // An AMD InterWave: enhanced registers, linear addressing, 44100 Hz.
    bool interWave = false;
};

// Reads a card name of ZK_CARDS with its options: "gus", "interwave", and
// options after colons: a port ("port=260"), a memory size ("512k", "4m"),
// "noirq". Returns false (with a message) for an unknown name or option.
bool parseGusConfig(const std::string& text, GusConfig& config, std::string& error);

} // namespace pc
