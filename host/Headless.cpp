/*
 * Drives an emulated PC in virtual time, with or without devices attached. PlainPc owns the
 * machine and hands its calls straight on; HeadlessPc builds the card, mouse and keyboard on that
 * machine. The input calls only place events at now() plus a delay, so they take effect when the
 * machine's time is advanced that far, by run or otherwise. Pictures are rendered from the card as
 * it stands at the moment of the call.
 */
#include "host/Headless.h"

#include "host/Png.h"
#include "host/VideoFrame.h"
#include "pc/Machine.h"

namespace host {

namespace {
constexpr pc::Time kModifierLead = 2 * pc::kMillisecond;
constexpr pc::u8 kScanLeftShift = 0x2A;
constexpr pc::u8 kScanCtrl = 0x1D;
constexpr pc::u8 kScanAlt = 0x38;
} // namespace

// The machine becomes current before a device is built on it, and the keyboard controller comes
// before the BIOS, which is given a reference to it.
HeadlessPc::HeadlessPc(const Options& options) {
    makeCurrent();
    card_ = std::make_unique<pc::SvgaCard>(machine(), options.card);
    mouse_ = std::make_unique<pc::MouseDriver>(machine(), options.mouseButtons);
    keyboard_ = std::make_unique<pc::KeyboardController>(machine());
    bios_ = std::make_unique<pc::KeyboardBios>(machine(), *keyboard_);
}

// The reverse of the building order: the BIOS goes before the controller it was given, and all
// four go before the machine, which the base class destroys afterwards.
HeadlessPc::~HeadlessPc() {
    bios_.reset();
    keyboard_.reset();
    mouse_.reset();
    card_.reset();
}

void HeadlessPc::run(pc::Time duration) {
    advanceBy(duration);
}

pc::Machine* currentMachine() {
    return pc::Machine::current();
}
void makeCurrent(pc::Machine& machine) {
    machine.makeCurrent();
}

PlainPc::PlainPc() : machine_(std::make_unique<pc::Machine>(pc::ClockMode::Virtual)) {}
// Defined here, where pc::Machine is a complete type, because the unique_ptr must be able to
// delete it.
PlainPc::~PlainPc() = default;
void PlainPc::makeCurrent() {
    machine_->makeCurrent();
}
void PlainPc::advanceBy(pc::Time duration) {
    machine_->advanceBy(duration);
}
pc::Time PlainPc::now() const {
    return machine_->now();
}
void PlainPc::advance(pc::Time to) {
    machine_->advance(to);
}
pc::EventId PlainPc::schedule(pc::Time at, std::function<void()> fn) {
    return machine_->schedule(at, std::move(fn));
}
void PlainPc::setFileYieldCost(pc::Time cost) {
    machine_->setYieldCost(pc::Yield::File, cost);
}
pc::u8 PlainPc::peek8(pc::u32 address) const {
    return machine_->peek8(address);
}
void PlainPc::poke32(pc::u32 address, pc::u32 value) {
    machine_->poke32(address, value);
}
pc::u32 PlainPc::biosTicks() const {
    return machine_->biosTicks();
}
pc::InterruptHandler PlainPc::getVector(pc::u8 vector) const {
    return machine_->getVector(vector);
}
pc::InterruptHandler PlainPc::biosVector(pc::u8 vector) const {
    return machine_->biosVector(vector);
}
pc::u64 PlainPc::irqCount(int irq) const {
    return machine_->irqCount(irq);
}
pc::Pit& PlainPc::pit() {
    return machine_->pit();
}
pc::Pic& PlainPc::pic() {
    return machine_->pic();
}
pc::Dma& PlainPc::dma() {
    return machine_->dma();
}
pc::Dpmi& PlainPc::dpmi() {
    return machine_->dpmi();
}
void PlainPc::setAudioSink(pc::AudioSink* sink) {
    machine_->setAudioSink(sink);
}

void HeadlessPc::moveMouse(int x, int y, pc::Time delay) {
    mouse_->injectMove(now() + delay, x, y);
}

void HeadlessPc::pressButtons(pc::u16 buttons, pc::Time delay) {
    mouse_->injectButtons(now() + delay, buttons);
}

void HeadlessPc::tapKey(pc::u8 scan, bool extended, pc::u8 character, pc::Time delay) {
    keyboard_->injectTap(now() + delay, scan, extended, character);
}

// With `at` as time T, the modifiers go down at T, the key is tapped at T + 2 ms and the modifiers
// go up at T + 32 ms. A run shorter than that leaves them held until time advances further.
void HeadlessPc::tapKeyWith(pc::u8 modifiers, pc::u8 scan, bool extended, pc::Time delay) {
    pc::Time at = now() + delay;
    // The arrays run in parallel: keys[i] is the scan code sent when bits[i] is set in
    // `modifiers`.
    const pc::u8 keys[3] = {kScanLeftShift, kScanCtrl, kScanAlt};
    const pc::u8 bits[3] = {pc::KeyboardBios::kLeftShift, pc::KeyboardBios::kCtrl,
                            pc::KeyboardBios::kAlt};
    for (int i = 0; i < 3; ++i)
        if (modifiers & bits[i]) keyboard_->injectKey(at, keys[i], false, true);
    keyboard_->injectTap(at + kModifierLead, scan, extended);
    pc::Time after = at + kModifierLead + 30 * pc::kMillisecond;
    for (int i = 0; i < 3; ++i)
        if (modifiers & bits[i]) keyboard_->injectKey(after, keys[i], false, false);
}

std::vector<pc::u8> HeadlessPc::frameRgb(int& width, int& height) {
    std::vector<pc::u8> rgb;
    renderFrame(*card_, rgb, width, height);
    return rgb;
}

bool HeadlessPc::savePng(const std::string& path) {
    int w = 0, h = 0;
    std::vector<pc::u8> rgb = frameRgb(w, h);
    return writePng(path, w, h, rgb.data());
}

} // namespace host
