/*
 * Checks how the library picks a sound device, reports errors and returns to its start state,
 * without needing real cards. The fixture swaps the probes in the global device table, so a test
 * decides which rows hold a card. A probe that succeeds hands over an init function, and that
 * function installs the start, stop and shutdown hooks in soundDevice. The hooks log their names,
 * which lets a test check both that a call was made and in what order. The table outlives a test,
 * so each one works on it between a save and a restore.
 */
#include "sound/SoundLibrary.h"

#include "LibraryFixture.h"
#include "sound/Tempo.h"
#include "sound/devices/Drivers.h"
#include "sound/devices/SilenceDevice.h"
#include "sound/formats/FileError.h"

#include <cstring>
#include <string>
#include <vector>

using namespace kvb;

namespace {

std::vector<std::string> g_calls;
u8 g_initResult = DEVICE_OK;

// Sets outputRunning itself because the library learns from this flag that output is on;
// setOutputMode restarts only a running device.
void fakeStart() {
    g_calls.push_back("start");
    outputRunning = 1;
}
void fakeStop() {
    g_calls.push_back("stop");
    outputRunning = 0;
}
void fakeShutdown() {
    g_calls.push_back("shutdown");
}
// Installs the hooks even when it is about to fail. The message is set only on failure, so a
// successful init leaves no error text behind.
u8 fakeInit() {
    g_calls.push_back("init");
    soundDevice.startOutput = fakeStart;
    soundDevice.stopOutput = fakeStop;
    soundDevice.shutdown = fakeShutdown;
    if (g_initResult != DEVICE_OK) deviceMessage = "Card on fire";
    return g_initResult;
}
// Leaves out CAP_DEVICE_MEMORY, which gives the output mode test a capability to ask for that the
// card lacks.
bool fakeMixingCard(DeviceInfo& info) {
    info.name = "Mixing card";
    info.caps = CAP_STEREO | CAP_16BIT | CAP_SOFTWARE_MIXING;
    info.init = fakeInit;
    return true;
}
bool noCard(DeviceInfo&) {
    return false;
}

// Keeps a byte copy of the whole table, taken before the probes are replaced. Row 0, the silent
// device, keeps its own probe, so autodetection has something to end on.
struct SoundLibraryFixture : LibraryFixture {
    DeviceRow saved[DEVICE_COUNT] = {};
    void SetUp() override {
        LibraryFixture::SetUp();
        std::memcpy(saved, deviceTable.devices, sizeof saved);
        g_calls.clear();
        g_initResult = DEVICE_OK;
        // Cards the test machine does not have, whatever drivers are linked.
        for (int i = 1; i < DEVICE_COUNT; ++i)
            deviceTable.devices[i].probe = noCard;
    }
    void TearDown() override {
        std::memcpy(deviceTable.devices, saved, sizeof saved);
        LibraryFixture::TearDown();
    }
};

} // namespace

TEST_F(SoundLibraryFixture, AutodetectionWithoutCardsEndsOnSilence) {
    EXPECT_EQ(initSoundAuto(), DEVICE_OK);
    EXPECT_EQ(deviceNumber, 0);
    // The table row and the chosen device carry different names: "No Sound" is the row's text,
    // "Silence" is what deviceName() gives after init.
    EXPECT_STREQ(deviceTable.devices[0].name, "No Sound");
    EXPECT_STREQ(deviceName(), "Silence");
    EXPECT_EQ(getDeviceCaps(), 0);
    EXPECT_FALSE(deviceHasStereo());
    EXPECT_TRUE(soundInitialised);
    EXPECT_STREQ(soundErrorText(), "");
    shutdownSound();
    EXPECT_FALSE(soundInitialised);
}

TEST_F(SoundLibraryFixture, AutodetectionPrefersTheHighestRowAndDropsSixteenBits) {
    // Rows 1 and 3 both find a card, so the result 3 shows that the higher row wins and not the
    // first match.
    deviceTable.devices[1].probe = fakeMixingCard;
    deviceTable.devices[3].probe = fakeMixingCard;
    EXPECT_EQ(initSoundAuto(), DEVICE_OK);
    EXPECT_EQ(deviceNumber, 3);
    EXPECT_EQ(getOutputMode(), CAP_STEREO | CAP_SOFTWARE_MIXING);
    // Chosen by number, every capability is used.
    EXPECT_EQ(initSound(1), DEVICE_OK);
    EXPECT_EQ(deviceNumber, 1);
    EXPECT_EQ(getOutputMode(), CAP_STEREO | CAP_16BIT | CAP_SOFTWARE_MIXING);
    EXPECT_TRUE(deviceHasStereo());
}

TEST_F(SoundLibraryFixture, BadNumbersAndMissingCardsChangeNothing) {
    // Silence is started first so that every failed attempt has a working device to leave in
    // place. Number 4 is just past the last row, while 2 is a valid row whose probe finds nothing;
    // hence the two different errors.
    ASSERT_EQ(initSound(0), DEVICE_OK);
    struct Case {
        int number;
        u8 error;
        const char* text;
    } cases[] = {
        {4, DEVICE_BAD_NUMBER, "Bad sound device number"},
        {7, DEVICE_BAD_NUMBER, "Bad sound device number"},
        {-1, DEVICE_BAD_NUMBER, "Bad sound device number"},
        {2, DEVICE_NOT_FOUND, "No such sound device"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(initSound(c.number), c.error) << c.number;
        EXPECT_EQ(deviceError, c.error);
        EXPECT_STREQ(soundErrorText(), c.text);
        EXPECT_EQ(deviceNumber, 0);
        EXPECT_STREQ(deviceName(), "Silence");
    }
}

TEST_F(SoundLibraryFixture, DriverMessageComesBeforeTheTableText) {
    deviceTable.devices[1].probe = fakeMixingCard;
    g_initResult = DEVICE_INIT_FAILED;
    EXPECT_EQ(initSound(1), DEVICE_INIT_FAILED);
    EXPECT_FALSE(soundInitialised);
    EXPECT_STREQ(soundErrorText(), "Card on fire");
    // The next attempt starts without the old message.
    EXPECT_EQ(initSound(5), DEVICE_BAD_NUMBER);
    EXPECT_STREQ(soundErrorText(), "Bad sound device number");
}

TEST_F(SoundLibraryFixture, OutputModeIsLimitedToTheCapabilitiesAndRestartsOutput) {
    deviceTable.devices[1].probe = fakeMixingCard;
    ASSERT_EQ(initSound(1), DEVICE_OK);
    // The request is masked with the card's capabilities: stereo is in both, device memory only in
    // the request, so stereo alone remains.
    setOutputMode(CAP_STEREO | CAP_DEVICE_MEMORY);
    EXPECT_EQ(getOutputMode(), CAP_STEREO);
    EXPECT_EQ(g_calls, std::vector<std::string>{"init"}); // not running: not touched

    soundDevice.startOutput();
    setOutputMode(CAP_16BIT);
    EXPECT_EQ(getOutputMode(), CAP_16BIT);
    // The mode change adds one stop and one start, and no second init: the card stays initialised
    // while its output is restarted.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init", "start", "stop", "start"}));
    EXPECT_TRUE(isOutputRunning());
}

// No initSound comes first here. The hooks must be callable all the same, and starting output must
// not mark it as running.
TEST_F(SoundLibraryFixture, DefaultsBeforeAnyDeviceAreHarmless) {
    EXPECT_EQ(soundDevice.getMixFrequency(), 0);
    soundDevice.startOutput();
    soundDevice.setStereo(1);
    EXPECT_EQ(soundDevice.isVoice16Bit(0), 0);
    EXPECT_FALSE(isOutputRunning());
    // The library's own storage serves samples already.
    Sample s;
    setSampleDefaults(s);
    EXPECT_EQ(soundDevice.allocateSample(&s, 64), 0);
    EXPECT_NE(s.data, nullptr);
    soundDevice.freeSample(&s);
    EXPECT_EQ(s.data, nullptr);
}

TEST_F(SoundLibraryFixture, IdentificationTextIsReplaceable) {
    EXPECT_STREQ(identificationText(), "KVB 2.00");
    setIdentificationText("ZK Tracker 2.00");
    EXPECT_STREQ(identificationText(), "ZK Tracker 2.00");
    setIdentificationText("KVB 2.00");
}

// Whatever a session left behind (a device running at a tempo, a registered
// sample, its own texts and settings, a failed file), the library starts
// over as at program start.
TEST_F(SoundLibraryFixture, ResetPutsEveryPartBackAsAtProgramStart) {
    setIdentificationText("Other tracker");
    deviceSettings.port = 0x240;
    ASSERT_EQ(initSound(0), DEVICE_OK);
    // The tempo comes before the start because the silent device takes no timer client when
    // started without one, and the next check needs that client.
    setTempo(125);
    soundDevice.startOutput();
    ASSERT_EQ(timerClientCount(), 1);
    ASSERT_EQ(silenceTempo(), 125);
    Sample sample{};
    ASSERT_EQ(allocateSample(&sample, 64), 0);
    registerSample(&sample);
    ASSERT_EQ(registeredSampleCount(), 1);
    FileError = kCannotWrite;
    FileWarning = kAdlibWarning;

    resetSoundLibrary();

    EXPECT_EQ(deviceNumber, -1);
    EXPECT_FALSE(soundInitialised);
    EXPECT_EQ(outputRunning, 0);
    EXPECT_STREQ(deviceName(), "");
    EXPECT_STREQ(identificationText(), "KVB 2.00");
    EXPECT_EQ(deviceSettings.port, DeviceSettings{}.port);
    // SetUp had put noCard in this row, so finding the real probe shows that the table is rebuilt
    // and not just left alone.
    EXPECT_EQ(deviceTable.devices[2].probe, probeGravisUltrasound);
    EXPECT_EQ(getTempo(), 0);
    EXPECT_EQ(tickDuration(), 0u);
    EXPECT_EQ(timerClientCount(), 0);
    EXPECT_EQ(timerDivisor(), TIMER_NORMAL_DIVISOR);
    EXPECT_EQ(silenceTimerClient(), -1);
    EXPECT_EQ(silenceTempo(), 0);
    EXPECT_EQ(registeredSampleCount(), 0);
    // The reset reaches into the registered sample, which belongs to the test, and clears its
    // device index as well as the library's list.
    EXPECT_EQ(sample.deviceIndex, 0);
    EXPECT_EQ(FileError, kFileOk);
    EXPECT_EQ(FileWarning, nullptr);
    // The sample's memory is still the test's to release after the reset.
    freeSample(&sample);
}
