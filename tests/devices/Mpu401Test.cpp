// The Sound Blaster 16's MIDI port as a driver talks to it: the reset and
// UART-mode commands and their answers, the status bits, MIDI bytes from the
// host, and the interrupt it shares with the card.
#include "pc/Machine.h"
#include "pc/Platform.h"
#include "pc/SoundBlaster.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pc;

namespace {

constexpr u16 kData = 0x330, kStatus = 0x331;
constexpr u8 kDataWaits = 0x80; // clear while a byte waits

int g_interrupts = 0;
std::vector<u8> g_read; // what the handler took

// As a MIDI driver's handler: takes every byte, then ends the interrupt.
void midiIrq() {
    ++g_interrupts;
    while (!(inp(kStatus) & kDataWaits))
        g_read.push_back(inp(kData));
    outp(0x20, 0x20);
}

u8 irqStatus() {
    outp(0x224, 0x82);
    return inp(0x225);
}

class Mpu401Fixture : public ::testing::Test {
  protected:
    void SetUp() override {
        m.makeCurrent();
        SoundBlasterConfig config;
        ASSERT_TRUE(soundBlasterModel("sb16", config));
        card = std::make_unique<SoundBlaster>(m, config);
        g_interrupts = 0;
        g_read.clear();
    }
    void TearDown() override { card.reset(); }
    Mpu401& mpu() { return *card->mpu(); }

    Machine m;
    std::unique_ptr<SoundBlaster> card;
};

TEST_F(Mpu401Fixture, CommandsAnswerAsTheChipDoes) {
    ASSERT_NE(card->mpu(), nullptr);
    EXPECT_EQ(inp(kStatus) & kDataWaits, kDataWaits) << "nothing to read at power-on";
    EXPECT_EQ(inp(kStatus) & 0x40, 0) << "it takes commands";

    // In intelligent mode a reset and any command are acknowledged.
    outp(kStatus, 0xFF);
    ASSERT_EQ(inp(kStatus) & kDataWaits, 0);
    EXPECT_EQ(inp(kData), 0xFE);
    EXPECT_EQ(inp(kStatus) & kDataWaits, kDataWaits);
    outp(kStatus, 0x3F);
    EXPECT_EQ(inp(kData), 0xFE);
    EXPECT_TRUE(mpu().uartMode());

    // In UART mode only the reset is a command, and it says nothing.
    outp(kStatus, 0xAC);
    EXPECT_EQ(inp(kStatus) & kDataWaits, kDataWaits);
    outp(kData, 0x90); // MIDI out goes nowhere
    EXPECT_EQ(inp(kStatus) & kDataWaits, kDataWaits);
    outp(kStatus, 0xFF);
    EXPECT_FALSE(mpu().uartMode());
    EXPECT_EQ(inp(kStatus) & kDataWaits, kDataWaits);
    outp(kStatus, 0xFF);
    EXPECT_EQ(inp(kData), 0xFE) << "a second reset is acknowledged";
}

TEST_F(Mpu401Fixture, HostBytesReachTheProgramThroughTheSharedInterrupt) {
    setVector(0x0D, midiIrq);
    outp(0x21, inp(0x21) & ~0x20); // unmask IRQ 5

    // Before UART mode the host's bytes are not taken.
    mpu().hostMidi({0x90, 0x3C, 0x64});
    EXPECT_EQ(g_interrupts, 0);
    EXPECT_TRUE(g_read.empty());

    {
        InterruptGuard off; // the acknowledge is read by polling here
        outp(kStatus, 0x3F);
        EXPECT_EQ(inp(kData), 0xFE);
    }
    g_interrupts = 0;
    g_read.clear();
    {
        // While the handler cannot run the card shows a MIDI source waiting.
        InterruptGuard off;
        mpu().hostMidi({0x90, 0x3C, 0x64});
        EXPECT_EQ(irqStatus() & 0x04, 0x04);
        EXPECT_EQ(irqStatus() & 0x03, 0) << "not the card's DMA";
    }
    EXPECT_EQ(g_interrupts, 1);
    EXPECT_EQ(g_read, (std::vector<u8>{0x90, 0x3C, 0x64}));
    EXPECT_EQ(irqStatus() & 0x04, 0) << "read: nothing waits";
    mpu().hostMidi({0x80, 0x3C, 0x00});
    EXPECT_EQ(g_interrupts, 2);
    EXPECT_EQ(g_read.size(), 6u);
}

TEST_F(Mpu401Fixture, AFullQueueDropsTheNewest) {
    outp(kStatus, 0x3F);
    inp(kData);
    std::vector<u8> many(Mpu401::kQueueSize + 10);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = u8(i & 0x7F);
    {
        InterruptGuard off;
        mpu().hostMidi(many);
    }
    std::vector<u8> got;
    while (!(inp(kStatus) & kDataWaits))
        got.push_back(inp(kData));
    ASSERT_EQ(got.size(), Mpu401::kQueueSize);
    EXPECT_EQ(got.back(), u8((Mpu401::kQueueSize - 1) & 0x7F));
}

TEST(Mpu401Models, OnlyTheSb16HasAMidiPort) {
    Machine m;
    m.makeCurrent();
    for (const char* model : {"sb16", "sbpro", "sb201", "sb2", "sb1"}) {
        SCOPED_TRACE(model);
        SoundBlasterConfig config;
        ASSERT_TRUE(soundBlasterModel(model, config));
        SoundBlaster card(m, config);
        EXPECT_EQ(card.mpu() != nullptr, std::string(model) == "sb16");
        EXPECT_EQ(inp(kStatus) == 0xFF, card.mpu() == nullptr) << "an empty port reads FFh";
    }
}

} // namespace
