// Installs the sound cards named by ZK_CARDS ("sb16", "sbpro", "sb201", "sb2",
// "sb1", "gus", "interwave", combined as "sb16,gus") on a machine, and sets
// the environment defaults that describe them (BLASTER, ULTRASND, INTERWAVE)
// where the host does not give its own.
#pragma once

#include "pc/PortDevice.h"

#include <memory>
#include <string>
#include <vector>

namespace pc {

// A card installed on a machine; destroying it removes it from the bus.
class Card {
  public:
    virtual ~Card() = default;
    virtual const char* name() const = 0;
};

struct CardSet {
    std::vector<std::unique_ptr<Card>> cards;
    std::string error; // an unknown card name, for the caller to report
};

CardSet installCards(Machine& machine, const std::string& spec);

} // namespace pc
