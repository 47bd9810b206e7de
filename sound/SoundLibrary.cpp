/*
 * Holds the library's one device record and switches it between sound devices. A device row
 * supplies a probe; when it succeeds, startDevice records the DeviceInfo it filled and runs its
 * init, which puts the driver's functions into soundDevice and voiceOps. Other sources reach the
 * same record through the references defined here, so a change to its contents is seen by them at
 * once.
 */
#include "sound/SoundLibrary.h"

#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/Tempo.h"
#include "sound/TimerService.h"
#include "sound/devices/Drivers.h"
#include "sound/formats/FileError.h"

#include <cstring>

namespace kvb {

namespace {

void noOutput() {}
u16 noMixFrequency() {
    return 0;
}
void ignoreMixFrequency(u16) {}
void ignoreAmplification(u16) {}
void ignoreStereo(int) {}
int noVoice16Bit(int) {
    return 0;
}
void ignoreSurround(int, int) {}

// Filled by position, so the entries must keep the order of SoundDevice's fields. The last three
// are the real sample functions, not stubs.
constexpr SoundDevice kDefaultDevice = {
    noOutput,       noOutput,           noOutput,
    noMixFrequency, ignoreMixFrequency, ignoreAmplification,
    ignoreStereo,   noVoice16Bit,       ignoreSurround,
    freeSample,     allocateSample,     loadSampleData,
};

// The library's state: the device in use, its tables and settings, and the
// identification text saved files record.
struct SoundLibraryState {
    DeviceTable deviceTable = {
        "Kavbel sound library 2.00",
        "KVB 2.00",
        {"", "No such sound device", "Unable to initialise sound device", "Not enough memory", "",
         "No sound device detected", "Bad sound device number"},
        {{"No Sound", probeSilence},
         {"Sound Blaster", probeSoundBlaster},
         {"Gravis Ultrasound", probeGravisUltrasound},
         {"AMD InterWave", probeInterWave}},
    };
    char identification[64] = "KVB 2.00"; // the table points here once set
    DeviceSettings deviceSettings;
    SoundDevice soundDevice = kDefaultDevice;
    VoiceOperations voiceOps = {};
    u8 deviceError = DEVICE_OK;
    const char* deviceMessage = nullptr;
    DeviceInfo currentDevice;
    int deviceNumber = -1;
    u16 deviceCaps = 0;
    u16 outputMode = 0;
    u8 outputRunning = 0;
    bool soundInitialised = false;
    u32 deviceMemorySize = 0;
    u32 deviceSampleLimit = 0;
};

// Initialised at compile time, so static initialisers elsewhere can already use it.
constinit SoundLibraryState g;

// The fields are recorded before init is called, so a driver can read outputMode and deviceCaps
// while it sets itself up. A null init counts as DEVICE_INIT_FAILED. After a failure deviceNumber
// and currentDevice still describe the device that was tried.
u8 startDevice(int number, const DeviceInfo& info, u16 mode) {
    deviceNumber = number;
    deviceCaps = info.caps;
    currentDevice = info;
    outputMode = mode;
    deviceError = info.init ? info.init() : u8(DEVICE_INIT_FAILED);
    soundInitialised = deviceError == DEVICE_OK;
    return deviceError;
}

} // namespace

DeviceTable& deviceTable = g.deviceTable;
DeviceSettings& deviceSettings = g.deviceSettings;
SoundDevice& soundDevice = g.soundDevice;
VoiceOperations& voiceOps = g.voiceOps;
u8& deviceError = g.deviceError;
const char*& deviceMessage = g.deviceMessage;
DeviceInfo& currentDevice = g.currentDevice;
int& deviceNumber = g.deviceNumber;
u16& deviceCaps = g.deviceCaps;
u16& outputMode = g.outputMode;
u8& outputRunning = g.outputRunning;
bool& soundInitialised = g.soundInitialised;
u32& deviceMemorySize = g.deviceMemorySize;
u32& deviceSampleLimit = g.deviceSampleLimit;

void setIdentificationText(const char* text) {
    // Copies at most 63 characters; strncpy adds no terminator when the text fills that space, so
    // the next line does.
    std::strncpy(g.identification, text ? text : "", sizeof g.identification - 1);
    g.identification[sizeof g.identification - 1] = 0;
    g.deviceTable.identification = g.identification;
}

const char* identificationText() {
    return deviceTable.identification;
}

u8 initSoundAuto() {
    deviceMessage = nullptr;
    // Row 0, the silent device, is reached only when no probe above it succeeds. The first hit
    // decides: if its init fails, that error is returned and no lower row is tried.
    for (int number = DEVICE_COUNT - 1; number >= 0; --number) {
        DeviceInfo info;
        if (!deviceTable.devices[number].probe(info)) continue;
        // 16-bit leaves the mode but stays in deviceCaps: caps of 3 (stereo and 16-bit) start in
        // mode 1, and setOutputMode(3) can switch 16-bit on later.
        return startDevice(number, info, u16(info.caps & ~CAP_16BIT));
    }
    currentDevice = DeviceInfo{};
    currentDevice.name = "No sound card";
    deviceError = DEVICE_NONE_DETECTED;
    return deviceError;
}

u8 initSound(int number) {
    deviceMessage = nullptr;
    // This return and the one after the probe come before startDevice, so soundInitialised and the
    // recorded device keep their earlier values.
    if (number < 0 || number >= DEVICE_COUNT) {
        deviceError = DEVICE_BAD_NUMBER;
        return deviceError;
    }
    DeviceInfo info;
    if (!deviceTable.devices[number].probe(info)) {
        deviceError = DEVICE_NOT_FOUND;
        return deviceError;
    }
    return startDevice(number, info, info.caps);
}

void shutdownSound() {
    soundDevice.shutdown();
    soundInitialised = false;
}

const char* soundErrorText() {
    if (deviceMessage) return deviceMessage;
    if (deviceError < DEVICE_ERROR_COUNT) return deviceTable.errorTexts[deviceError];
    return "";
}

const char* deviceName() {
    return currentDevice.name ? currentDevice.name : "";
}
bool deviceHasStereo() {
    return (deviceCaps & CAP_STEREO) != 0;
}
u16 getDeviceCaps() {
    return deviceCaps;
}
u16 getOutputMode() {
    return outputMode;
}
bool isOutputRunning() {
    return outputRunning != 0;
}

void setOutputMode(u16 bits) {
    // Read before stopOutput, which may clear the flag; output that was stopped stays stopped.
    bool ran = outputRunning != 0;
    if (ran) soundDevice.stopOutput();
    // Bits the device lacks are dropped: asking for 3 with caps of 1 gives 1.
    outputMode = u16(bits & deviceCaps);
    if (ran) soundDevice.startOutput();
}

// Does not call shutdown, and keeps deviceSettings and the identification text.
void resetDeviceTables() {
    soundDevice = kDefaultDevice;
    voiceOps = VoiceOperations{};
    deviceError = DEVICE_OK;
    deviceMessage = nullptr;
    currentDevice = DeviceInfo{};
    deviceNumber = -1;
    deviceCaps = 0;
    outputMode = 0;
    outputRunning = 0;
    soundInitialised = false;
    deviceMemorySize = 0;
    deviceSampleLimit = 0;
}

void resetSoundLibrary() {
    resetPlayer();
    resetTimerService();
    resetSampleRegistry();
    // Assigned in place, so the references above stay bound. The identification pointer returns to
    // the built-in literal.
    g = SoundLibraryState{};
    FileError = kFileOk;
    FileWarning = nullptr;
    resetTempo();
    mixerReset();
    resetSilenceDevice();
    resetSoundBlaster();
    resetGusDriver();
    resetInterWave();
}

} // namespace kvb
