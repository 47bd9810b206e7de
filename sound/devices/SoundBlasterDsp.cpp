/*
 * Talks to the card through offsets from one shared base port, which has to be set before the
 * first access unless the card sits at 0x220. dspDetect pulses the reset line and checks the
 * answer; commands then go out by dspWrite and replies come in by dspRead, both waiting on a
 * status bit.
 */
#include "sound/devices/SoundBlasterDsp.h"

#include "pc/Platform.h"

namespace kvb {

namespace {

struct DspState {
    u16 port = 0x220;
};

constinit DspState g;
constexpr pc::u32 kTimeout = 2; // hundredths of a second

} // namespace

void resetDspState() {
    g = DspState{};
}

void setDspPort(u16 port) {
    g.port = port;
}
u16 dspPort() {
    return g.port;
}

bool dspWrite(u8 value) {
    pc::u32 start = pc::clockHundredths();
    bool ready = true;
    while (pc::inp(u16(g.port + SB_DSP_WRITE)) & 0x80) {
        if (pc::clockHundredths() - start >= kTimeout) {
            ready = false;
            break;
        }
    }
    pc::outp(u16(g.port + SB_DSP_WRITE), value);
    return ready;
}

u8 dspRead() {
    pc::u32 start = pc::clockHundredths();
    while (!(pc::inp(u16(g.port + SB_DSP_STATUS)) & 0x80)) {
        if (pc::clockHundredths() - start >= kTimeout) break;
    }
    // After a timeout the port is read all the same, and the caller gets no sign of it.
    return pc::inp(u16(g.port + SB_DSP_READ));
}

void dspReset() {
    pc::outp(u16(g.port + SB_DSP_RESET), 1);
    // The reads only pass time, holding the reset line high long enough for the DSP to see it.
    for (int i = 0; i < 8; ++i)
        pc::inp(u16(g.port + SB_DSP_RESET));
    pc::outp(u16(g.port + SB_DSP_RESET), 0);
}

bool dspDetect() {
    dspReset();
    for (int i = 0; i < 65535; ++i) {
        if (pc::inp(u16(g.port + SB_DSP_STATUS)) & 0x80) break;
    }
    return pc::inp(u16(g.port + SB_DSP_READ)) == DSP_RESET_ANSWER;
}

u8 readMixer(u8 reg) {
    pc::outp(u16(g.port + SB_MIXER_ADDRESS), reg);
    return pc::inp(u16(g.port + SB_MIXER_DATA));
}

void writeMixer(u8 reg, u8 value) {
    pc::outp(u16(g.port + SB_MIXER_ADDRESS), reg);
    pc::outp(u16(g.port + SB_MIXER_DATA), value);
}

} // namespace kvb
