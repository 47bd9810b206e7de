#include "sound/devices/SilenceDevice.h"

#include "sound/Mixer.h"
#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

namespace kvb {

namespace {

// The voices are the software mixer's, which nothing renders here: they
// record what the player sets and answer the displays, and a started voice
// stays at its start until it is stopped.

struct SilenceState {
    int tempo = 0;
    TickHandler handler = nullptr;
    int client = -1; // the timer client, -1 while none is registered
};

constinit SilenceState g;

// The timer service knows its clients by handler; the device registers this
// one and calls the player's handler from it, so a handler change never
// leaves a stale registration behind.
void tick() {
    if (g.handler) g.handler();
}

void registerClient() {
    g.client = addTimerClient(tick, silencePeriod(g.tempo));
}

void startOutput() {
    if (outputRunning) return;
    if (g.tempo != 0 && g.client < 0) registerClient();
    outputRunning = 1;
}

void stopOutput() {
    if (g.client >= 0) {
        removeTimerClient(tick);
        g.client = -1;
    }
    restoreTimer();
    outputRunning = 0;
}

void shutdown() {}

void setTickHandler(TickHandler handler) {
    g.handler = handler;
    if (g.client < 0 && outputRunning && g.tempo != 0) registerClient();
}

void setTempo(int tempo) {
    g.tempo = tempo;
    if (g.client >= 0 && tempo > 0) changeTimerPeriod(tick, silencePeriod(tempo));
}

} // namespace

void resetSilenceDevice() {
    g = SilenceState{};
}

u32 silencePeriod(int tempo) {
    return tempo > 0 ? (149147625u / u32(tempo)) / 50u : 0;
}
int silenceTimerClient() {
    return g.client;
}
int silenceTempo() {
    return g.tempo;
}

bool probeSilence(DeviceInfo& info) {
    info.name = "Silence";
    info.caps = 0;
    info.init = initSilence;
    return true;
}

u8 initSilence() {
    if (g.client >= 0) removeTimerClient(tick);
    g.client = -1;
    g.tempo = 0;
    g.handler = nullptr;

    mixerReset();
    installMixerOperations();
    soundDevice.freeSample = freeSample;
    soundDevice.allocateSample = allocateSample;
    soundDevice.loadSampleData = loadSampleData;
    soundDevice.startOutput = startOutput;
    soundDevice.stopOutput = stopOutput;
    soundDevice.shutdown = shutdown;
    voiceOps.setTempo = setTempo;
    voiceOps.setTickHandler = setTickHandler;
    for (int v = 0; v < MAX_VOICES; ++v)
        voiceOps.setVoiceVolume(v, 0);

    if (!mixerAllocate()) {
        deviceError = DEVICE_NO_MEMORY;
        return DEVICE_NO_MEMORY;
    }
    outputMode = 0;
    soundDevice.setMixFrequency(soundDevice.getMixFrequency());
    return DEVICE_OK;
}

} // namespace kvb
