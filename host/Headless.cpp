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

HeadlessPc::HeadlessPc(const Options& options)
    : machine_(std::make_unique<pc::Machine>(pc::ClockMode::Virtual)) {
    machine_->makeCurrent();
    card_ = std::make_unique<pc::SvgaCard>(*machine_, options.card);
    mouse_ = std::make_unique<pc::MouseDriver>(*machine_, options.mouseButtons);
    keyboard_ = std::make_unique<pc::KeyboardController>(*machine_);
    bios_ = std::make_unique<pc::KeyboardBios>(*machine_, *keyboard_);
}

HeadlessPc::~HeadlessPc() {
    bios_.reset();
    keyboard_.reset();
    mouse_.reset();
    card_.reset();
    machine_.reset();
}

void HeadlessPc::run(pc::Time duration) {
    machine_->advanceBy(duration);
}

pc::Time HeadlessPc::now() const {
    return machine_->now();
}

PlainPc::PlainPc() : machine_(std::make_unique<pc::Machine>(pc::ClockMode::Virtual)) {}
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

void HeadlessPc::moveMouse(int x, int y, pc::Time delay) {
    mouse_->injectMove(machine_->now() + delay, x, y);
}

void HeadlessPc::pressButtons(pc::u16 buttons, pc::Time delay) {
    mouse_->injectButtons(machine_->now() + delay, buttons);
}

void HeadlessPc::tapKey(pc::u8 scan, bool extended, pc::u8 character, pc::Time delay) {
    keyboard_->injectTap(machine_->now() + delay, scan, extended, character);
}

void HeadlessPc::tapKeyWith(pc::u8 modifiers, pc::u8 scan, bool extended, pc::Time delay) {
    pc::Time at = machine_->now() + delay;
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
