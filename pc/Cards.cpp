/*
 * Turns a comma-separated list of card names into card objects attached to a machine, and records
 * environment defaults describing them. Names go first to the Sound Blaster table, then to the GUS
 * parser, and otherwise become an error. A bad name doesn't stop the loop, so the returned set can
 * hold both working cards and an error.
 */
#include "pc/Cards.h"

#include "pc/Dos.h"
#include "pc/GusCard.h"
#include "pc/SoundBlaster.h"

#include <cstdio>
#include <sstream>

namespace pc {

namespace {

// A GF1 at `base` answers at base..base+0xF and base+0x100..base+0x107.
bool gusPortsTaken(const CardSet& set, u16 base) {
    // Only base ports are compared, and only with cards named earlier in the list.
    for (const auto& card : set.cards) {
        if (auto* sb = dynamic_cast<const SoundBlaster*>(card.get());
            sb && sb->config().port == base)
            return true;
        if (auto* gus = dynamic_cast<const GusCard*>(card.get()); gus && gus->config().port == base)
            return true;
    }
    return false;
}

} // namespace

CardSet installCards(Machine& machine, const std::string& spec) {
    CardSet set;
    std::stringstream in(spec);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (name.empty()) continue;
        // Each card model adds its line here.
        if (SoundBlasterConfig sb; soundBlasterModel(name, sb)) {
            set.cards.push_back(std::make_unique<SoundBlaster>(machine, sb));
            dos::setEnv("BLASTER", blasterVariable(sb)); // the host's own value wins
            continue;
        }
        // A prefix test, so a name with more text after "gus" still reaches parseGusConfig, which
        // accepts or refuses it.
        if (name.rfind("gus", 0) == 0 || name.rfind("interwave", 0) == 0) {
            GusConfig gus;
            if (!parseGusConfig(name, gus, set.error)) continue;
            if (gusPortsTaken(set, gus.port)) {
                set.error = "\"" + name + "\": its ports are taken by another card";
                continue;
            }
            set.cards.push_back(std::make_unique<GusCard>(machine, gus));
            char ultrasnd[32];
            // The port is written in bare hex: 0x240 gives "240,1,1,11,5".
            std::snprintf(ultrasnd, sizeof ultrasnd, "%X,1,1,11,5", unsigned(gus.port));
            dos::setEnv("ULTRASND", ultrasnd); // the host's own values win
            if (gus.interWave) dos::setEnv("INTERWAVE", "C:\\IWAVE\\IW.INI");
            continue;
        }
        // Replaces an earlier error, so with two unknown names the second is reported.
        set.error = "unknown card \"" + name + "\"";
    }
    (void)machine;
    return set;
}

} // namespace pc
