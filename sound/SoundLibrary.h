// The sound library's surface: the device table, initialising and shutting
// down a device, the error texts and the device queries.
#pragma once

#include "sound/SoundDevice.h"

namespace kvb {

struct DeviceRow {
    const char* name = nullptr;
    ProbeFunction probe = nullptr;
};

constexpr int DEVICE_COUNT = 4;

struct DeviceTable {
    const char* banner = nullptr;
    const char* identification = nullptr; // what saved files record as their tracker
    const char* errorTexts[DEVICE_ERROR_COUNT] = {};
    DeviceRow devices[DEVICE_COUNT] = {};
};
extern DeviceTable& deviceTable;

constexpr int IDENTIFICATION_FIELD = 20; // bytes of the tracker-name fields

// The application puts its own identification text in place of the library's.
void setIdentificationText(const char* text);
const char* identificationText();

// Probes devices 3, 2, 1, 0 and initialises the first found.
u8 initSoundAuto();
// Initialises device `number` (0..3).
u8 initSound(int number);
void shutdownSound();
// The driver's message if it set one, else the text of deviceError.
const char* soundErrorText();

const char* deviceName();
bool deviceHasStereo();
u16 getDeviceCaps();
u16 getOutputMode();
bool isOutputRunning();
void setOutputMode(u16 bits);

// Puts the operation tables back to their defaults (before any init).
void resetDeviceTables();
// Every part of the library back to its state at program start: the device
// tables, settings and identification, the sample registry, the timer
// service, the tempo, the player, the mixer, the drivers and the last file
// error.
void resetSoundLibrary();

} // namespace kvb
