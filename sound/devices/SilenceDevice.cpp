#include "sound/devices/SilenceDevice.h"

#include "sound/SampleStorage.h"
#include "sound/SoundLibrary.h"
#include "sound/TimerService.h"

namespace kvb {

namespace {

struct SilentVoice {
    i32 frequency = 0;
    int volume = 0;
    int panning = 0;
    bool surround = false;
    bool active = false;
    bool is16Bit = false;
    const u8* start = nullptr;
    const u8* position = nullptr; // never advances: nothing is rendered
};

SilentVoice g_voices[MAX_VOICES];
int g_voiceCount = 0;
int g_tempo = 0;
u16 g_mixFrequency = 24000;
u16 g_amplification = 128;
TickHandler g_handler = nullptr;
int g_client = -1;
// The timer service knows its clients by handler; the device registers this
// one and calls the player's handler from it, so a handler change never
// leaves a stale registration behind.
void tick() {
    if (g_handler) g_handler();
}

bool validVoice(int v) { return v >= 0 && v < MAX_VOICES; }

void registerClient() {
    int index = addTimerClient(tick, silencePeriod(g_tempo));
    g_client = index;
}

// ---- operation table ---------------------------------------------------------

void startOutput() {
    if (outputRunning) return;
    if (g_tempo != 0 && g_client < 0) registerClient();
    outputRunning = 1;
}

void stopOutput() {
    if (g_client >= 0) {
        removeTimerClient(tick);
        g_client = -1;
    }
    restoreTimer();
    outputRunning = 0;
}

void shutdown() {}
u16 getMixFrequency() { return g_mixFrequency; }
void setMixFrequency(u16 hz) { g_mixFrequency = hz; }
void setAmplification(u16 amplification) { g_amplification = amplification; }
int isVoice16Bit(int v) { return validVoice(v) && g_voices[v].is16Bit; }

void setVoiceSurround(int v, int on) {
    if (!validVoice(v)) return;
    g_voices[v].surround = on != 0;
    g_voices[v].panning = 0;
}

// ---- voice operations ----------------------------------------------------------

void setVoiceCount(int count) { g_voiceCount = count; }
int isVoiceActive(int v) { return validVoice(v) && g_voices[v].active; }
const u8* getVoicePosition(int v) { return validVoice(v) ? g_voices[v].position : nullptr; }
int getVoicePanning(int v) {
    if (!validVoice(v)) return 0;
    return g_voices[v].surround ? -128 : g_voices[v].panning;
}
i32 getVoiceFrequency(int v) { return validVoice(v) ? g_voices[v].frequency : 0; }

void setTickHandler(TickHandler handler) {
    g_handler = handler;
    if (g_client < 0 && outputRunning && g_tempo != 0) registerClient();
}

void setTempo(int tempo) {
    g_tempo = tempo;
    if (g_client >= 0 && tempo > 0) changeTimerPeriod(tick, silencePeriod(tempo));
}

int getVoiceVolume(int v) { return validVoice(v) ? g_voices[v].volume : 0; }

void setVoiceVolume(int v, int volume) {
    if (!validVoice(v)) return;
    int x = (volume + 128) >> 8;
    g_voices[v].volume = x < 0 ? 0 : x > 64 ? 64 : x;
}

void setVoicePanning(int v, int panning) {
    if (!validVoice(v)) return;
    g_voices[v].panning = panning < -64 ? -64 : panning > 64 ? 64 : panning;
    g_voices[v].surround = false;
}

void setVoiceFrequency(int v, i32 hz) {
    if (validVoice(v)) g_voices[v].frequency = hz;
}

void startVoice(int v, Sample* sample) {
    if (!validVoice(v)) return;
    SilentVoice& voice = g_voices[v];
    if (!sample || sample->length == 0) {
        voice.active = false;
        return;
    }
    voice.start = voice.position = sample->data;
    voice.is16Bit = (sample->flags & SAMPLE_16BIT) != 0;
    voice.active = true;
}

void setVoiceOffset(int v, u32 bytes) {
    if (validVoice(v) && g_voices[v].start) g_voices[v].position = g_voices[v].start + bytes;
}

void setVoiceActive(int v, int on) {
    if (validVoice(v)) g_voices[v].active = on != 0;
}

} // namespace

u32 silencePeriod(int tempo) { return tempo > 0 ? (149147625u / u32(tempo)) / 50u : 0; }
int silenceTimerClient() { return g_client; }
int silenceTempo() { return g_tempo; }

bool probeSilence(DeviceInfo& info) {
    info.name = "Silence";
    info.caps = 0;
    info.init = initSilence;
    return true;
}

u8 initSilence() {
    soundDevice.getMixFrequency = getMixFrequency;
    soundDevice.setMixFrequency = setMixFrequency;
    soundDevice.setAmplification = setAmplification;
    soundDevice.isVoice16Bit = isVoice16Bit;
    soundDevice.setVoiceSurround = setVoiceSurround;
    soundDevice.freeSample = freeSample;
    soundDevice.allocateSample = allocateSample;
    soundDevice.loadSampleData = loadSampleData;
    soundDevice.startOutput = startOutput;
    soundDevice.stopOutput = stopOutput;
    soundDevice.shutdown = shutdown;

    voiceOps.setVoiceCount = setVoiceCount;
    voiceOps.isVoiceActive = isVoiceActive;
    voiceOps.getVoicePosition = getVoicePosition;
    voiceOps.getVoicePanning = getVoicePanning;
    voiceOps.getVoiceFrequency = getVoiceFrequency;
    voiceOps.setTickHandler = setTickHandler;
    voiceOps.setTempo = setTempo;
    voiceOps.getVoiceVolume = getVoiceVolume;
    voiceOps.setVoiceVolume = setVoiceVolume;
    voiceOps.setVoicePanning = setVoicePanning;
    voiceOps.setVoiceFrequency = setVoiceFrequency;
    voiceOps.startVoice = startVoice;
    voiceOps.setVoiceOffset = setVoiceOffset;
    voiceOps.setVoiceActive = setVoiceActive;
    voiceOps.releaseDeviceSample = nullptr;
    voiceOps.uploadDeviceSample = nullptr;

    if (g_client >= 0) removeTimerClient(tick);
    g_client = -1;
    g_tempo = 0;
    g_handler = nullptr;
    g_voiceCount = 0;
    for (SilentVoice& v : g_voices) v = SilentVoice{};
    outputMode = 0;
    setMixFrequency(g_mixFrequency);
    return DEVICE_OK;
}

} // namespace kvb
