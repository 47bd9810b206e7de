// Loads a block of bytes as the program loads a file whose kind it does not
// know, and plays it: a module through the format dispatch's probing, or
// else an instrument or sample (as an instrument file, which falls back to
// the sample readers) played across its notes in a small song. The song
// plays for a few seconds through the software mixer or through a virtual
// Gravis Ultrasound, and everything is released again. The play fuzz
// targets and the corpus regression test run this.
#pragma once

#include "fuzz/FuzzReaders.h"
#include "pc/AudioSink.h"
#include "pc/GusCard.h"
#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/SoundDevice.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace zkfuzz {

enum class PlayDevice { Mixer, Gus };

// Seconds of song played; short, since a fuzz target runs it many times.
inline constexpr double kPlaySeconds = 3.0;

// A song of one pattern for an instrument: notes over the whole keyboard on
// four tracks, some cut short, some let ring, with key-offs between.
inline kvb::Module* songFor(kvb::Instrument* instrument) {
    kvb::Module* m = kvb::createModule();
    if (!m) return nullptr;
    const int tracks = 4, rows = 48;
    m->patternWidth = tracks;
    m->trackCount = tracks;
    m->initialSpeed = 3;
    m->patterns = kvb::allocatePatterns(1);
    m->orders = kvb::allocateOrders(1);
    if (!m->patterns || !m->orders) {
        kvb::freeInstrumentContents(*instrument);
        delete[] instrument;
        kvb::destroyModule(m);
        return nullptr;
    }
    m->patternCount = 1;
    m->positionCount = 1;
    m->patterns[0].lastRow = rows - 1;
    m->patterns[0].events = kvb::allocateEvents(rows, tracks);
    m->instruments = instrument;
    m->instrumentCount = 1;
    if (!m->patterns[0].events) {
        kvb::destroyModule(m);
        return nullptr;
    }
    {
        kvb::PatternEvent* e = m->patterns[0].events;
        for (int row = 0; row < rows; ++row) {
            for (int t = 0; t < tracks; ++t) {
                kvb::PatternEvent& ev = e[row * tracks + t];
                if ((row + t) % 3 == 2) {
                    ev.note = kvb::NOTE_OFF;
                } else if ((row + t) % 3 == 0) {
                    ev.note = kvb::u8((row * 29 + t * 31) % kvb::NOTE_COUNT);
                    ev.instrument = 1;
                }
            }
        }
    }
    return m;
}

// The bytes as a file of unknown kind: a module, or a one-instrument song.
inline kvb::Module* loadAnything(const std::uint8_t* data, std::size_t size) {
    // Read as a file named with an extension no format has.
    const std::string extension = ".DAT";
    kvb::MemorySource source(data, size);
    kvb::Module* m = kvb::LoadModule(source, extension);
    if (!m) {
        kvb::Instrument* instrument = kvb::allocateInstruments(1);
        if (instrument && kvb::LoadInstrumentFile(*instrument, source, extension) == kvb::kFileOk) {
            m = songFor(instrument);
        } else if (instrument) {
            kvb::freeInstrumentContents(*instrument);
            delete[] instrument;
        }
    }
    return m;
}

inline void resetLibrary() {
    kvb::resetPlayer();
    kvb::resetTimerService();
    kvb::resetSampleRegistry();
    kvb::resetDeviceTables();
    kvb::deviceSettings = kvb::DeviceSettings{};
}

// What a play gave: whether the bytes loaded, and the loudest sample heard.
struct Played {
    bool loaded = false;
    int peak = 0;
};

// The card's output, only its loudest sample kept.
class PeakSink final : public pc::AudioSink {
  public:
    void write(pc::AudioSource, const pc::i16* frames, pc::u32 count, pc::u32, pc::Time) override {
        for (pc::u32 i = 0; i < 2 * count; ++i)
            peak = std::max(peak, std::abs(int(frames[i])));
    }
    int peak = 0;
};

// Plays what the bytes load as.
inline Played playAnything(const std::uint8_t* data, std::size_t size, PlayDevice device) {
    Played result;
    // A machine of its own each time, so that nothing a card or the timer
    // left scheduled outlives them.
    pc::Machine* caller = host::currentMachine();
    host::PlainPc machine;
    machine.makeCurrent();
    resetLibrary();
    if (device == PlayDevice::Mixer) {
        if (kvb::initSound(0) != kvb::DEVICE_OK) {
            if (caller) host::makeCurrent(*caller);
            return result;
        }
        kvb::installMixerOperations();
        if (kvb::mixerAllocate()) {
            kvb::mixerReset();
            kvb::mixerSetOutputFormat(true, true);
            kvb::mixerSetMixFrequency(22050);
            // Every way of reading between values in turn, by the input's
            // size, and volume ramps for half of them.
            kvb::mixerSetInterpolation(int(size % kvb::MIX_INTERPOLATIONS));
            kvb::mixerSetRamping(size / kvb::MIX_INTERPOLATIONS % 2 != 0);
            if (kvb::Module* m = loadAnything(data, size)) {
                result.loaded = true;
                kvb::preparePlay(*m);
                kvb::play(*m);
                std::vector<kvb::u8> out(std::size_t(22050 * kPlaySeconds) * 4);
                kvb::mixerRender(out.data(), kvb::u32(out.size()));
                // Unsigned 16-bit words.
                for (std::size_t i = 0; i + 1 < out.size(); i += 2)
                    result.peak = std::max(
                        result.peak,
                        std::abs(int(pc::i16(kvb::u16(out[i] | out[i + 1] << 8) ^ 0x8000))));
                kvb::stop(*m);
                kvb::resetSampleRegistry();
                kvb::destroyModule(m);
            }
            kvb::mixerRelease();
        }
        kvb::shutdownSound();
    } else {
        // The card is set up as the drivers find it; its samples are
        // uploaded when the driver starts, after the song is loaded.
        pc::dos::setEnv("ULTRASND", "240,1,1,11,5");
        pc::dos::setEnv("INTERWAVE", "");
        PeakSink sink;
        machine.setAudioSink(&sink);
        auto card = std::make_unique<pc::GusCard>(machine.machine(), pc::GusConfig{});
        if (kvb::Module* m = loadAnything(data, size)) {
            result.loaded = true;
            if (kvb::initSound(2) == kvb::DEVICE_OK) {
                kvb::preparePlay(*m);
                kvb::play(*m);
                machine.advance(machine.now() + pc::Time(kPlaySeconds * double(pc::kSecond)));
                kvb::stop(*m);
                kvb::shutdownSound();
            }
            kvb::resetSampleRegistry();
            kvb::destroyModule(m);
        }
        card.reset();
        machine.setAudioSink(nullptr);
        result.peak = sink.peak;
        pc::dos::setEnv("ULTRASND", "");
    }
    resetLibrary();
    if (caller) host::makeCurrent(*caller);
    return result;
}

} // namespace zkfuzz
