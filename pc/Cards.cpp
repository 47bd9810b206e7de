#include "pc/Cards.h"

#include "pc/Dos.h"
#include "pc/SoundBlaster.h"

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
        set.error = "unknown card \"" + name + "\"";
    }
    (void)machine;
    return set;
}

} // namespace pc
