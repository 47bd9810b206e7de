// What the window tests share: a song of the module builder made the current
// one as a load makes it, a window of a kind opened from the registry, and a
// sound card on the machine in place of the silent device.
#pragma once

#include "AppFixture.h"

#include "pc/Cards.h"
#include "pc/Dos.h"
#include "sound/SampleStorage.h"

#include "tests/player/ModuleBuilder.h"
#include "tracker/common/Transport.h"
#include "tracker/frame/WindowRegistry.h"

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

// Cards put on a fixture's machine; the library is started on one of them
// with its output running, as start-up leaves it. A member of the fixture:
// it goes after the fixture's TearDown has shut the library down.
class TestCards {
  public:
    TestCards() = default;
    TestCards(const TestCards&) = delete;
    TestCards& operator=(const TestCards&) = delete;
    ~TestCards() {
        kvb::resetSampleRegistry();
        set_.cards.clear();
        // Other suites of this program probe for cards: leave no variables behind.
        for (const char* name : {"BLASTER", "ULTRASND", "INTERWAVE"})
            pc::dos::setEnv(name, "");
    }
    // `card` as ZK_CARDS names them ("" for none), `device` the library's number.
    void use(AppFixture& f, const char* card, int device) {
        if (zk::song().isPlaying) kvb::stop(zk::song());
        if (kvb::soundDevice.stopOutput) kvb::soundDevice.stopOutput();
        kvb::shutdownSound();
        kvb::resetDeviceTables();
        kvb::resetSampleRegistry();
        // What the last driver found (its port) is not the next one's.
        kvb::deviceSettings = kvb::DeviceSettings{};
        set_.cards.clear();
        set_ = pc::installCards(f.pc.machine(), card);
        ASSERT_TRUE(set_.error.empty()) << set_.error;
        ASSERT_EQ(kvb::initSound(device), kvb::DEVICE_OK) << kvb::soundErrorText();
        kvb::preparePlay(zk::song());
        if (kvb::soundDevice.startOutput) kvb::soundDevice.startOutput();
    }

  private:
    pc::CardSet set_;
};

} // namespace apptest
