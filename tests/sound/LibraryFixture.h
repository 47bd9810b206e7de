// A fresh virtual machine and a sound library back in its start state.
#pragma once

#include "host/Headless.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

#include <gtest/gtest.h>

struct LibraryFixture : ::testing::Test {
    host::PlainPc machine;
    void SetUp() override {
        machine.makeCurrent();
        reset();
    }
    void TearDown() override { reset(); }
    static void reset() { kvb::resetSoundLibrary(); }
};
