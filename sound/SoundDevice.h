// The sound device interface: what a probe reports, the device's operation
// table and voice operations, the settings a device reads at init, and the
// library-wide device state.
//
// Drivers fill `soundDevice` and `voiceOps` in their init function. Voice
// numbers are the track numbers 0..31. The tick handler runs in interrupt
// context while the output runs and is never re-entered.
#pragma once

#include "pc/Dos.h"
#include "sound/Module.h"

namespace kvb {

// DeviceError codes (the byte `deviceError` holds the last one).
enum DeviceError : u8 {
    DEVICE_OK = 0,
    DEVICE_NOT_FOUND = 1,     // "No such sound device"
    DEVICE_INIT_FAILED = 2,   // "Unable to initialise sound device"
    DEVICE_NO_MEMORY = 3,     // "Not enough memory"
    DEVICE_ERROR_4 = 4,       // no text
    DEVICE_NONE_DETECTED = 5, // "No sound device detected"
    DEVICE_BAD_NUMBER = 6,    // "Bad sound device number"
};
constexpr int DEVICE_ERROR_COUNT = 7;

// Capability bits (deviceCaps, outputMode).
constexpr u16 CAP_STEREO = 1;
constexpr u16 CAP_16BIT = 2;
constexpr u16 CAP_DEVICE_MEMORY = 4; // samples kept in the card's own memory
constexpr u16 CAP_SOFTWARE_MIXING = 8;

constexpr int MAX_VOICES = 32;

// Encoding bits of loadSampleData.
constexpr int ENCODING_SIGNED = 1;
constexpr int ENCODING_16BIT = 2; // the sign conversion works on 16-bit words
constexpr int ENCODING_DELTA = 4; // stored as differences

// What a probe reports.
struct DeviceInfo {
    const char* name = nullptr;
    u8 (*init)() = nullptr; // result: a DeviceError code
    u16 caps = 0;
};
using ProbeFunction = bool (*)(DeviceInfo&);

using TickHandler = void (*)();

// The device's operation table (12 slots). Before any init it holds harmless
// defaults and the library's sample storage.
struct SoundDevice {
    void (*startOutput)() = nullptr; // from now on the tick handler is called
    void (*stopOutput)() = nullptr;
    void (*shutdown)() = nullptr;       // release the hardware
    u16 (*getMixFrequency)() = nullptr; // output rate in Hz
    void (*setMixFrequency)(u16 hz) = nullptr;
    void (*setAmplification)(u16 amplification) = nullptr; // 128 = unity
    void (*setStereo)(int on) = nullptr;
    int (*isVoice16Bit)(int voice) = nullptr;
    void (*setVoiceSurround)(int voice, int on) = nullptr;
    // Release the data and leave the registry.
    void (*freeSample)(Sample* sample) = nullptr;
    // 0 done, -1 no memory.
    int (*allocateSample)(Sample* sample, u32 length) = nullptr;
    // 0 done, 1 no transfer buffer, 2 the file ended early.
    int (*loadSampleData)(pc::dos::Handle file, Sample* sample, int encoding) = nullptr;
};

// Voice operations; init fills every one (the library calls them unchecked),
// except the two device-memory operations, which only wavetable devices have.
struct VoiceOperations {
    void (*setVoiceCount)(int count) = nullptr; // 1..32
    int (*isVoiceActive)(int voice) = nullptr;
    const u8* (*getVoicePosition)(int voice) = nullptr; // the sample byte now being played
    int (*getVoicePanning)(int voice) = nullptr;        // -64..64, -128 in surround
    i32 (*getVoiceFrequency)(int voice) = nullptr;      // Hz last set
    void (*setTickHandler)(TickHandler handler) = nullptr;
    void (*setTempo)(int tempo) = nullptr;                     // ticks at tempo x 2 / 5 per second
    int (*getVoiceVolume)(int voice) = nullptr;                // 0..64
    void (*setVoiceVolume)(int voice, int volume) = nullptr;   // 0..16384
    void (*setVoicePanning)(int voice, int panning) = nullptr; // -64..64
    void (*setVoiceFrequency)(int voice, i32 hz) = nullptr;
    void (*startVoice)(int voice, Sample* sample) = nullptr; // from the first byte, with its loop
    void (*setVoiceOffset)(int voice, u32 bytes) = nullptr;  // continue from there
    void (*setVoiceActive)(int voice, int on) = nullptr;     // 0 stop, 1 sound again
    void (*releaseDeviceSample)(Sample* sample) = nullptr;   // wavetable devices only, else null
    int (*uploadDeviceSample)(Sample* sample) = nullptr;     // 0 done; wavetable only, else null
};

// Settings filled by the command line and the environment before init.
struct DeviceSettings {
    u16 port = 0xFFFF;        // 0xFFFF = not given
    u8 irq = 0xFF;            // 0xFF = not given
    u8 vector = 0;            // computed by the driver from the IRQ
    u8 dma = 0xFF;            // 0xFF = not given
    u8 dma16 = 0xFF;          // 0xFF = not given
    u8 useCardTimer = 1;      // "/T" clears it: wavetable cards use the PC timer
    u16 dmaBufferSize = 2048; // bytes, 256..32768
    u16 mixFrequency = 24000; // Hz, for the software mixer
    u16 amplification = 128;
};
constexpr u16 DEFAULT_DMA_BUFFER_SIZE = 2048;
constexpr u16 MIN_DMA_BUFFER_SIZE = 256;
constexpr u16 MAX_DMA_BUFFER_SIZE = 32768;

// ---- library-wide device state -----------------------------------------------
// Fields of the library's record (SoundLibrary.cpp), reachable by these names.
extern DeviceSettings& deviceSettings;
extern SoundDevice& soundDevice;
extern VoiceOperations& voiceOps;
extern u8& deviceError;            // DeviceError of the last device call
extern const char*& deviceMessage; // a driver's own words for a failure, or null
extern DeviceInfo& currentDevice;
extern int& deviceNumber; // row of the device table, -1 before init
extern u16& deviceCaps;
extern u16& outputMode;   // the capability bits in use
extern u8& outputRunning; // the output, and with it the tick, runs
extern bool& soundInitialised;
// Wavetable memory, set by the wavetable drivers at init.
extern u32& deviceMemorySize;  // bytes of card memory for samples
extern u32& deviceSampleLimit; // largest sample the card plays, 0 = no limit

} // namespace kvb
