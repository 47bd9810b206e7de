// An in-memory module for tests: a few calls give a module with patterns,
// an order list, events and instruments with a synthesised sample.
//
//   zktest::ModuleBuilder b(4);           // 4 tracks, one 64-row pattern, order {0}
//   int ins = b.addInstrument();          // instrument 1, a looping 8-bit sample
//   b.note(0, 0, 0, 48, ins).left(0, 0, 0, 12, 0x20);
//   kvb::Module& m = b.module();
//
// The builder owns the module (destroyModule on destruction) unless released.
// Sample data comes from the current device's storage, so a sound device (or
// the library defaults) must be in place while the builder lives.
#pragma once

#include "sound/Module.h"
#include "sound/SoundDevice.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace zktest {

struct SampleShape {
    kvb::u32 length = 1024;                // bytes
    kvb::i32 loopMode = kvb::LOOP_FORWARD; // kvb::LOOP_*
    kvb::u32 loopBegin = 0;
    kvb::u32 loopEnd = 1024;
    kvb::i32 defaultVolume = 64;
    kvb::i32 baseVolume = 64;
    kvb::i32 baseFrequency = kvb::DEFAULT_BASE_FREQUENCY;
    kvb::i32 baseNote = kvb::DEFAULT_BASE_NOTE;
    kvb::i32 panning = 0;
    bool withData = true; // false: a sample record without data
};

struct EnvelopeShape {
    std::vector<std::pair<kvb::i32, kvb::i32>> points; // (tick, value)
    kvb::u16 flags = kvb::ENV_ON;
    kvb::i32 sustainPoint = 0;
    kvb::i32 loopStart = 0;
    kvb::i32 loopEnd = 0;
};

class ModuleBuilder {
  public:
    explicit ModuleBuilder(int tracks = 4, int rows = 64) : module_(kvb::createModule()) {
        module_->patternWidth = kvb::u8(tracks);
        module_->trackCount = tracks;
        addPattern(rows);
        order({0});
    }
    ~ModuleBuilder() {
        if (module_) kvb::destroyModule(module_);
    }
    ModuleBuilder(const ModuleBuilder&) = delete;
    ModuleBuilder& operator=(const ModuleBuilder&) = delete;

    kvb::Module& module() { return *module_; }
    kvb::Module* release() { return std::exchange(module_, nullptr); }

    ModuleBuilder& speed(int s) {
        module_->initialSpeed = s;
        return *this;
    }
    ModuleBuilder& tempo(int t) {
        module_->initialTempo = t;
        return *this;
    }
    ModuleBuilder& linear(bool on = true) {
        module_->flags = on ? (module_->flags | kvb::MODULE_LINEAR_FREQUENCIES)
                            : (module_->flags & ~kvb::MODULE_LINEAR_FREQUENCIES);
        return *this;
    }
    ModuleBuilder& panning(int track, int pan) {
        module_->initialPanning[track] = kvb::i8(pan);
        return *this;
    }

    // A pattern of empty rows; returns its number.
    int addPattern(int rows) {
        kvb::Module& m = *module_;
        kvb::Pattern* patterns = kvb::allocatePatterns(m.patternCount + 1u);
        for (int i = 0; i < m.patternCount; ++i) {
            patterns[i] = m.patterns[i];
            m.patterns[i].events = nullptr;
        }
        delete[] m.patterns;
        m.patterns = patterns;
        kvb::Pattern& p = m.patterns[m.patternCount];
        p.lastRow = kvb::u16(rows - 1);
        p.events = kvb::allocateEvents(kvb::u32(rows), m.patternWidth);
        return m.patternCount++;
    }

    ModuleBuilder& order(std::initializer_list<kvb::u16> patterns) {
        kvb::Module& m = *module_;
        kvb::freeOrders(m);
        m.orders = kvb::allocateOrders(kvb::u32(patterns.size()));
        for (kvb::u16 p : patterns)
            m.orders[m.positionCount++].pattern = p;
        return *this;
    }

    kvb::PatternEvent& event(int pattern, int row, int track) {
        kvb::Module& m = *module_;
        return kvb::eventAt(m, m.patterns[pattern], kvb::u32(row), kvb::u32(track));
    }
    ModuleBuilder& note(int pattern, int row, int track, int note, int instrument = 1) {
        kvb::PatternEvent& e = event(pattern, row, track);
        e.note = kvb::u8(note);
        e.instrument = kvb::u8(instrument);
        return *this;
    }
    ModuleBuilder& left(int pattern, int row, int track, int command, int parameter) {
        kvb::PatternEvent& e = event(pattern, row, track);
        e.leftCommand = kvb::u8(command);
        e.leftParameter = kvb::u8(parameter);
        return *this;
    }
    ModuleBuilder& right(int pattern, int row, int track, int command, int parameter) {
        kvb::PatternEvent& e = event(pattern, row, track);
        e.rightCommand = kvb::u8(command);
        e.rightParameter = kvb::u8(parameter);
        return *this;
    }

    // An instrument with one sample that every note maps to; returns its
    // number (1-based, as events name it).
    int addInstrument(const SampleShape& shape = {}) {
        kvb::Module& m = *module_;
        kvb::Instrument* instruments = kvb::allocateInstruments(m.instrumentCount + 1u);
        for (int i = 0; i < m.instrumentCount; ++i) {
            kvb::freeInstrumentContents(instruments[i]); // the fresh record's default tables
            instruments[i] = m.instruments[i];
        }
        delete[] m.instruments; // the records moved; what they own stays
        m.instruments = instruments;
        kvb::Instrument& ins = m.instruments[m.instrumentCount++];
        kvb::createSamples(ins, 1);
        kvb::Sample& s = ins.samples[0];
        kvb::setSampleDefaults(s);
        s.defaultVolume = shape.defaultVolume;
        s.baseVolume = shape.baseVolume;
        s.baseFrequency = shape.baseFrequency;
        s.baseNote = shape.baseNote;
        s.panning = shape.panning;
        s.loopMode = shape.loopMode;
        s.loopBegin = shape.loopBegin;
        s.loopEnd = shape.loopEnd;
        s.length = shape.length;
        kvb::computePitchData(s);
        if (shape.withData && shape.length > 0 &&
            kvb::soundDevice.allocateSample(&s, shape.length) == 0) {
            // One cycle of a sine every 32 bytes.
            for (kvb::u32 i = 0; i < shape.length; ++i)
                s.data[i] = kvb::u8(kvb::i8(std::lround(100.0 * std::sin(i * 3.14159265 / 16))));
        }
        kvb::clampLoop(s);
        return m.instrumentCount;
    }
    kvb::Instrument& instrument(int number) { return module_->instruments[number - 1]; }

    ModuleBuilder& volumeEnvelope(int number, const EnvelopeShape& shape) {
        setEnvelope(instrument(number).volumeEnvelope, shape);
        return *this;
    }
    ModuleBuilder& panningEnvelope(int number, const EnvelopeShape& shape) {
        setEnvelope(instrument(number).panningEnvelope, shape);
        return *this;
    }

  private:
    static void setEnvelope(kvb::Envelope& e, const EnvelopeShape& shape) {
        e.pointCount = kvb::u16(shape.points.size());
        for (size_t i = 0; i < shape.points.size() && i < kvb::ENVELOPE_POINTS; ++i)
            e.points[i] = {shape.points[i].first, shape.points[i].second};
        e.flags = shape.flags;
        e.sustainPoint = shape.sustainPoint;
        e.loopStart = shape.loopStart;
        e.loopEnd = shape.loopEnd;
        kvb::buildEnvelopeTable(e);
    }

    kvb::Module* module_;
};

} // namespace zktest
