// A machine with a virtual GF1 or InterWave, the sound library in its start
// state, and a capture of the card's output.
#pragma once

#include "host/Headless.h"
#include "pc/AudioSink.h"
#include "pc/Dos.h"
#include "pc/GusCard.h"
#include "pc/Pic.h"
#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Keeps the card's output for the tests to measure. Blocks are appended as they arrive and rate is
// that of the latest one, so a measurement in seconds needs a constant rate over its frames. It
// has the name of the sink in GusCardTest.cpp, which does not clash because that one lies in an
// unnamed namespace.
struct CaptureSink : pc::AudioSink {
    std::vector<pc::i16> samples; // interleaved left, right
    pc::u32 rate = 0;
    void write(pc::AudioSource, const pc::i16* frames, pc::u32 count, pc::u32 r,
               pc::Time) override {
        samples.insert(samples.end(), frames, frames + 2 * count);
        rate = r;
    }
    size_t frames() const { return samples.size() / 2; }
    // Left plus right of frame i.
    double mono(size_t i) const { return double(samples[2 * i]) + samples[2 * i + 1]; }
};

struct GusDriverFixture : ::testing::Test {
    host::PlainPc machine;
    CaptureSink sink;
    std::unique_ptr<pc::GusCard> card;
    // Owns the Sample objects, while the library is handed plain pointers to them. Growing the
    // vector moves only the unique_ptrs, so those pointers stay valid. The data comes from
    // allocateSample() and needs freeSample() before the object goes.
    std::vector<std::unique_ptr<kvb::Sample>> samples;

    void SetUp() override {
        machine.makeCurrent();
        machine.setAudioSink(&sink);
        reset();
        pc::dos::setEnv("ULTRASND", "240,1,1,11,5");
        pc::dos::setEnv("INTERWAVE", "");
    }
    void TearDown() override {
        // The driver is shut down first, while the card it talks to still exists.
        if (kvb::soundInitialised) kvb::shutdownSound();
        for (auto& s : samples)
            kvb::freeSample(s.get());
        samples.clear();
        card.reset();
        reset();
        // Other suites in this program probe for cards: leave no variables behind.
        pc::dos::setEnv("ULTRASND", "");
        pc::dos::setEnv("INTERWAVE", "");
    }
    static void reset() { kvb::resetSoundLibrary(); }
    void install(pc::GusConfig config = {}) {
        card = std::make_unique<pc::GusCard>(machine.machine(), config);
    }
    void installInterWave(pc::u32 memory = 16u << 20) {
        pc::GusConfig c;
        c.interWave = true;
        c.memoryBytes = memory;
        install(c);
        pc::dos::setEnv("INTERWAVE", "C:\\IWAVE\\IW.INI");
    }
    // A registered sample of `length` bytes; value(i) gives byte i (8-bit)
    // or sample i (16-bit).
    kvb::Sample* makeSample(pc::u32 length, bool wide, const std::function<int(pc::u32)>& value,
                            pc::i32 loopMode = kvb::LOOP_OFF, pc::u32 loopBegin = 0,
                            pc::u32 loopEnd = 0) {
        // length counts bytes for 16-bit data too, so value is then called length / 2 times. The
        // loop bounds are passed on unchanged; the 16-bit pitch test gives its loop end in bytes.
        auto s = std::make_unique<kvb::Sample>();
        s->length = length;
        s->flags = wide ? kvb::SAMPLE_16BIT : 0;
        s->loopMode = loopMode;
        s->loopBegin = loopBegin;
        s->loopEnd = loopEnd;
        s->defaultVolume = s->baseVolume = 64;
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_EQ(kvb::allocateSample(s.get(), length), 0);
        if (wide) {
            for (pc::u32 i = 0; i < length / 2; ++i) {
                pc::u16 v = pc::u16(value(i));
                s->data[2 * i] = pc::u8(v);
                s->data[2 * i + 1] = pc::u8(v >> 8);
            }
        } else {
            for (pc::u32 i = 0; i < length; ++i)
                s->data[i] = pc::u8(value(i));
        }
        kvb::registerSample(s.get());
        samples.push_back(std::move(s));
        return samples.back().get();
    }
    void advance(pc::Time by) { machine.advance(machine.now() + by); }
};
