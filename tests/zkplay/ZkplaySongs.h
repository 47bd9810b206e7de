// What the zkplay tests that write their own modules share: a machine and a
// clean library while a test builds and writes them, temporary names removed
// at its end, and the long song that renders are stopped in.
#pragma once

#include "host/Headless.h"
#include "pc/Dos.h"
#include "player/ModuleBuilder.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/XmFormat.h"

#include "zkplay/ZkplayRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zkplaytest {

// Writes `m` at `path`, as ZKM or as XM.
inline void writeSong(kvb::Module& m, const std::string& path, bool xm = false) {
    pc::dos::Handle h = pc::dos::open(path, pc::dos::OpenMode::Create);
    EXPECT_NE(h, pc::dos::kInvalidHandle);
    EXPECT_EQ(xm ? kvb::writeXmModule(h, m) : kvb::writeZkmModule(h, m), kvb::kFileOk);
    pc::dos::close(h);
}

// A song of `positions` positions of 256 rows at speed 15 and the fastest
// tempo, two notes held long (about 38 seconds a position), written at `path`.
inline std::string writeLongSong(int positions, const std::string& path) {
    zktest::ModuleBuilder b(4, 256);
    b.speed(15).tempo(255);
    b.note(0, 0, 0, 48).note(0, 128, 1, 55);
    kvb::Module& m = b.module();
    kvb::freeOrders(m);
    m.orders = kvb::allocateOrders(kvb::u32(positions));
    for (m.positionCount = 0; m.positionCount < positions; ++m.positionCount)
        m.orders[m.positionCount].pattern = 0;
    writeSong(m, path);
    return path;
}

class SongFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_.makeCurrent();
        kvb::resetSampleRegistry();
        kvb::resetDeviceTables();
    }
    void TearDown() override {
        for (const std::string& f : made_)
            std::remove(f.c_str());
        kvb::resetSampleRegistry();
    }
    // A temporary name removed at the end of the test.
    std::string name(const std::string& n) {
        made_.push_back(temp(n));
        return made_.back();
    }

    host::PlainPc machine_;
    std::vector<std::string> made_;
};

} // namespace zkplaytest
