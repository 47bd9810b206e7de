// A host thread of its own (the MIDI input's) reaching the machine: in real
// time it runs with the CPU held, once the program gives the CPU up; in
// virtual time nothing runs, as the program's thread alone drives the clock.
#include "pc/Machine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(HostThread, RunsWithTheCpuInRealTimeOnly) {
    pc::Machine m(pc::ClockMode::Virtual);
    m.makeCurrent();
    bool ran = false;
    EXPECT_FALSE(m.runFromHost([&] { ran = true; }));
    EXPECT_FALSE(ran);

    m.startRealTime();
    std::atomic<bool> done{false};
    pc::Time seen = -1;
    std::thread host([&] {
        EXPECT_TRUE(m.runFromHost([&] { seen = m.now(); }));
        done = true;
    });
    // The program holds the CPU: the host thread waits for it.
    {
        pc::Machine::CpuReleased released(m);
        host.join();
    }
    EXPECT_TRUE(done);
    EXPECT_GE(seen, 0);
    m.stopRealTime();
    EXPECT_FALSE(m.runFromHost([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

} // namespace
