#include "pc/Cards.h"

#include "pc/Dos.h"
#include "pc/GusCard.h"
#include "pc/SoundBlaster.h"

#include <cstdio>
#include <sstream>

namespace pc {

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
        if (name.rfind("gus", 0) == 0 || name.rfind("interwave", 0) == 0) {
            GusConfig gus;
            if (!parseGusConfig(name, gus, set.error)) continue;
            if (machine.in8(gus.port) != 0xFF || machine.in8(u16(gus.port + 0x100)) != 0xFF) {
                set.error = "\"" + name + "\": its ports are taken by another card";
                continue;
            }
            set.cards.push_back(std::make_unique<GusCard>(machine, gus));
            char ultrasnd[32];
            std::snprintf(ultrasnd, sizeof ultrasnd, "%X,1,1,11,5", unsigned(gus.port));
            dos::setEnv("ULTRASND", ultrasnd); // the host's own values win
            if (gus.interWave) dos::setEnv("INTERWAVE", "C:\\IWAVE\\IW.INI");
            continue;
        }
        set.error = "unknown card \"" + name + "\"";
    }
    (void)machine;
    return set;
}

} // namespace pc
