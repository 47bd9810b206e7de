// The virtual Sound Blaster: DSP (reset, read, write, status), the mixer
// chip, 8-bit and 16-bit DMA output in single-cycle and auto-init modes, an
// interrupt at every block end, and the PCM handed to the machine's audio
// sink at the programmed rate.
//
// Models by DSP version: 1.05 (single-cycle only), 2.00 (auto-init), 2.01
// (high-speed), 3.02 (Pro: stereo through mixer register 0x0E) and 4.05
// (SB16: rates in Hz, 16-bit output, commands 0xBx/0xCx).
#pragma once

#include "pc/Cards.h"
#include "pc/Mpu401.h"
#include "pc/PortDevice.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace pc {

struct SoundBlasterConfig {
    const char* model = "sb16";
    u16 port = 0x220;
    int irq = 5;
    int dma8 = 1;
    int dma16 = 5; // -1: 16-bit output goes through the 8-bit channel
    u16 dspVersion = 0x405;
    int type = 6;        // the "T" of the BLASTER variable
    u16 mpuPort = 0x330; // the SB16's MIDI port (0: none)
};

// The models ZK_CARDS names: "sb16", "sbpro", "sb201", "sb2", "sb1".
bool soundBlasterModel(const std::string& name, SoundBlasterConfig& config);
// The BLASTER variable that describes a card: "A220 I5 D1 H5 P330 T6".
std::string blasterVariable(const SoundBlasterConfig& config);

class SoundBlaster : public Card, public PortDevice {
  public:
    // Port offsets from the base.
    static constexpr u16 kMixerAddress = 0x4;
    static constexpr u16 kMixerData = 0x5;
    static constexpr u16 kReset = 0x6;
    static constexpr u16 kReadData = 0xA;
    static constexpr u16 kWrite = 0xC;      // data or command; read: bit 7 busy
    static constexpr u16 kReadStatus = 0xE; // bit 7 data ready; read acknowledges 8-bit IRQ
    static constexpr u16 kAck16 = 0xF;      // read acknowledges 16-bit IRQ

    // DSP commands.
    static constexpr u8 kDirectOutput = 0x10;
    static constexpr u8 kSingleCycle8 = 0x14;
    static constexpr u8 kAutoInit8 = 0x1C;
    static constexpr u8 kTimeConstant = 0x40;
    static constexpr u8 kOutputRate = 0x41;
    static constexpr u8 kInputRate = 0x42;
    static constexpr u8 kBlockSize = 0x48;
    static constexpr u8 kHighSpeedAutoInit8 = 0x90;
    static constexpr u8 kHighSpeedSingle8 = 0x91;
    static constexpr u8 kPause8 = 0xD0;
    static constexpr u8 kSpeakerOn = 0xD1;
    static constexpr u8 kSpeakerOff = 0xD3;
    static constexpr u8 kContinue8 = 0xD4;
    static constexpr u8 kPause16 = 0xD5;
    static constexpr u8 kContinue16 = 0xD6;
    static constexpr u8 kSpeakerStatus = 0xD8;
    static constexpr u8 kExitAutoInit16 = 0xD9;
    static constexpr u8 kExitAutoInit8 = 0xDA;
    static constexpr u8 kIdentify = 0xE0;
    static constexpr u8 kVersion = 0xE1;
    static constexpr u8 kWriteTest = 0xE4;
    static constexpr u8 kReadTest = 0xE8;
    static constexpr u8 kForceIrq8 = 0xF2;
    static constexpr u8 kForceIrq16 = 0xF3;

    // Mixer registers.
    static constexpr u8 kMixerReset = 0x00;
    static constexpr u8 kOutputControl = 0x0E; // Pro: bit 1 stereo, bit 5 filter off
    static constexpr u8 kIrqSelect = 0x80;     // SB16
    static constexpr u8 kDmaSelect = 0x81;     // SB16
    static constexpr u8 kIrqStatus = 0x82;     // SB16: bit 0 8-bit, bit 1 16-bit
    static constexpr u8 kStereoBit = 0x02;
    static constexpr u8 kFilterOffBit = 0x20;

    SoundBlaster(Machine& machine, const SoundBlasterConfig& config);
    ~SoundBlaster() override;
    SoundBlaster(const SoundBlaster&) = delete;
    SoundBlaster& operator=(const SoundBlaster&) = delete;

    const char* name() const override { return config_.model; }
    const SoundBlasterConfig& config() const { return config_; }

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;

    // ---- state for tests ---------------------------------------------------
    bool playing() const { return out_.active; }
    bool autoInit() const { return out_.autoInit; }
    bool sixteenBit() const { return out_.sixteenBit; }
    bool stereo() const { return out_.stereo; }
    bool highSpeed() const { return highSpeed_; }
    bool speaker() const { return speaker_; }
    u8 timeConstant() const { return timeConstant_; }
    u32 sampleRate() const { return rate_; } // SB16 rate from 0x41
    u32 frameRate() const;                   // frames per second of the output in progress
    u32 blockSamples() const { return out_.blockSamples; }
    u64 blocksPlayed() const { return blocks_; }
    int channel() const { return out_.channel; }
    u8 mixerRegister(u8 index) const { return mixer_[index]; }
    bool hasMixer() const { return config_.dspVersion >= 0x300; }
    // The MIDI port (SB16 only, else null).
    Mpu401* mpu() { return mpu_.get(); }

  private:
    struct Output {
        bool active = false;
        bool autoInit = false;
        bool sixteenBit = false;
        bool stereo = false;
        bool isSigned = false;
        bool paused = false;
        bool exitAfterBlock = false;
        int channel = 1;
        u32 blockSamples = 0; // samples (bytes or words) per block
        u32 leftInBlock = 0;
        // Samples per second = rateNum / rateDen; sample k of this run ends
        // at runStart + k x rateDen x 1e9 / rateNum.
        u64 rateNum = 22050;
        u64 rateDen = 1;
        Time runStart = 0;
        u64 runSamples = 0;
        EventId event = 0;
        bool pendingLeft = false; // half a stereo frame carried over
        i16 left = 0;
    };

    void resetDsp();
    void pushRead(u8 value);
    void checkResetDone();
    void writeDsp(u8 value);
    int argumentCount(u8 command) const;
    void runCommand();
    void startOutput(bool sixteenBit, bool autoInit, bool stereo, bool isSigned, u32 samples);
    void stopOutput();
    void scheduleChunk();
    void chunkDue();
    void blockEnd();
    void raise(bool sixteen);
    void emit(const u8* data, u32 samples);
    Time sampleTime(u64 k) const;
    u32 chunkSamples() const;
    void resetMixer();
    u8 readMixer(u8 index) const;

    Machine& machine_;
    SoundBlasterConfig config_;

    // DSP
    bool resetHeld_ = false;
    bool resetPending_ = false;
    Time resetReadyAt_ = 0;
    std::deque<u8> readQueue_;
    u8 lastRead_ = 0xFF;
    u8 command_ = 0;
    int argsWanted_ = 0;
    std::array<u8, 3> args_{};
    int argCount_ = 0;
    u8 timeConstant_ = 0xD3; // about 22 kHz, as after power-on
    u32 rate_ = 22050;
    u32 blockLength_ = 0x7FF; // length - 1 from command 0x48
    bool speaker_ = false;
    bool highSpeed_ = false;
    u8 testRegister_ = 0;
    bool irq8_ = false;
    bool irq16_ = false;
    u64 blocks_ = 0;
    Time lastBlockEnd_ = 0;
    Output out_;

    // Mixer chip
    u8 mixerIndex_ = 0;
    std::array<u8, 256> mixer_{};

    std::vector<u8> chunk_;
    std::vector<i16> frames_;
    std::unique_ptr<Mpu401> mpu_;
};

} // namespace pc
