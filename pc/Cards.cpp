#include "pc/Cards.h"

#include <sstream>

namespace pc {

CardSet installCards(Machine& machine, const std::string& spec) {
    CardSet set;
    std::stringstream in(spec);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (name.empty()) continue;
        // Each card model adds its line here.
        set.error = "unknown card \"" + name + "\"";
    }
    (void)machine;
    return set;
}

} // namespace pc
