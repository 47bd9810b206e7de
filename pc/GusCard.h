// The virtual Gravis Ultrasound (GF1) and AMD InterWave.
//
// Ports, from the base B = 0x2X0: B+0 mix control, B+6 interrupt status,
// B+8/B+9 timer control and data, B+0xB IRQ/DMA latches, B+0xF register
// control, B+0x100 MIDI control, B+0x102 voice select, B+0x103 register
// select, B+0x104/0x105 data (16 bits, or the high byte alone), B+0x107 DRAM.
//
// The voices play from the card's own DRAM, so what a driver uploaded is
// what is heard. Output runs at 617400 / voices Hz (InterWave enhanced mode:
// 44100 Hz) and goes to the machine's audio sink as machine time passes;
// every port access first brings the output up to the present, so register
// changes take effect at the moment they are made.
#pragma once

#include "pc/Cards.h"
#include "pc/GusConfig.h"
#include "pc/GusTimers.h"
#include "pc/GusVoice.h"
#include "pc/PortDevice.h"

#include <array>
#include <vector>

namespace pc {

class GusCard : public PortDevice, public Card {
  public:
    static constexpr int kVoices = 32;

    GusCard(Machine& machine, const GusConfig& config);
    ~GusCard() override;
    GusCard(const GusCard&) = delete;
    GusCard& operator=(const GusCard&) = delete;

    const char* name() const override { return config_.interWave ? "interwave" : "gus"; }

    u8 readPort(u16 port) override;
    void writePort(u16 port, u8 value) override;
    u16 readPort16(u16 port) override;
    void writePort16(u16 port, u16 value) override;

    // Inspection, for tests and tools.
    const GusConfig& config() const { return config_; }
    const u8* memory() const { return dram_.data(); }
    u32 memorySize() const { return u32(dram_.size()); }
    u32 outputRate() const;
    int activeVoices() const;
    // The PC interrupt line chosen by the IRQ latch, or -1 when none is.
    int pcIrq() const;
    bool enhancedMode() const { return config_.interWave && (globalMode_ & 1); }
    const GusVoice& voice(int v) const { return voices_[v & 31]; }
    // Brings voices and output up to the present machine time.
    void sync();

  private:
    u16 offset(u16 port) const { return u16(port - config_.port); }
    bool fullWord(u8 reg) const;
    void writeRegister(u8 reg, u16 value, bool word);
    u16 readRegister(u8 reg, bool word);
    void writeVoiceRegister(GusVoice& v, u8 reg, u16 value);
    u16 readVoiceRegister(const GusVoice& v, u8 reg) const;
    // InterWave enhanced registers; false when the register is not one.
    bool writeInterWave(u8 reg, u16 value, bool word);
    bool readInterWave(u8 reg, bool word, u16& value);
    void writeTimerData(u8 value);
    void timerExpired(int timer);
    u8 interruptStatus() const;
    u8 takeVoiceInterrupt();
    void updateIrq();
    u8 readDram();
    void writeDram(u8 value);
    void stepDramAddress(u32 by);
    void render(u32 frames);
    void flush();
    void scheduleFlush();
    void restartClock();

    Machine& machine_;
    GusConfig config_;
    std::vector<u8> dram_;
    std::array<GusVoice, kVoices> voices_{};
    GusTimers timers_;

    u8 mixControl_ = 0x0B; // output, line in and latches off
    u8 irqLatch_ = 0;
    u8 dmaLatch_ = 0;
    u8 registerControl_ = 0;
    u8 voiceSelect_ = 0;
    u8 registerSelect_ = 0;
    u8 dataLow_ = 0;
    u8 activeVoices_ = 0xCD; // 14 voices
    u8 reset_ = 0;           // held in reset until a driver starts it
    u8 dmaControl_ = 0;
    u8 timerControl_ = 0; // register 0x45
    u8 samplingControl_ = 0;
    u8 adlibSelect_ = 0;
    u8 adlibControl_ = 0; // last value written to B+9 with register 4 selected
    u8 timerStatus_ = 0;  // interrupt status bits of the two timers
    u8 midiControl_ = 0;
    u32 dramAddress_ = 0;
    bool irqLineHigh_ = false;
    // InterWave.
    u8 globalMode_ = 0;
    u8 memoryControl_ = 0;

    // Output clock: frame k of the current rate sounds at epoch + k / rate.
    u32 rate_ = 0;
    Time epoch_ = 0;
    i64 framesDone_ = 0;
    bool rendering_ = false;
    std::vector<i16> pending_;
    Time pendingEnd_ = 0;
    EventId flushEvent_ = 0;
};

} // namespace pc
