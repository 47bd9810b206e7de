// What the window tests share: a song of the module builder made the current
// one as a load makes it, and a window of a kind opened from the registry.
#pragma once

#include "AppFixture.h"

#include "tests/player/ModuleBuilder.h"
#include "tracker/Transport.h"
#include "tracker/WindowRegistry.h"

namespace apptest {

inline void useSong(zktest::ModuleBuilder& b) {
    zk::stopEverything();
    zk::setCurrentSong(b.release());
    kvb::preparePlay(zk::song());
    zk::songReplaced();
}

// Opens the kind's window (at `at`, or its default place) and lets it draw.
template <typename W> W* openAs(AppFixture& f, int kind, const Rect* at = nullptr) {
    W* w = dynamic_cast<W*>(at ? zk::openWindowAt(kind, *at) : zk::openWindow(kind));
    f.pump(50 * kMs);
    return w;
}

} // namespace apptest
