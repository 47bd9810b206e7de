#include "pc/Keyboard.h"

#include "pc/Machine.h"

#include <iterator>

namespace pc {

KeyboardController::KeyboardController(Machine& machine) : machine_(machine) {
    machine_.claimPorts(kDataPort, 1, this);
    machine_.claimPorts(kStatusPort, 1, this);
}

KeyboardController::~KeyboardController() {
    if (loadScheduled_) machine_.cancel(loadEvent_);
    machine_.releasePorts(this);
}

void KeyboardController::hostByte(u8 code, u8 character) {
    pending_.push_back(Byte{code, character});
    // A byte that cannot load now stays queued until a read of the port or the booked load fetches
    // it.
    if (!full_ && !loadScheduled_) loadNext();
}

void KeyboardController::hostKey(u8 scan, bool extended, bool down, u8 character) {
    // Both bytes of a grey key are queued before the first is delivered: its
    // interrupt may let another key of the same moment in, which must not
    // come between the prefix and the code.
    if (extended) pending_.push_back(Byte{kExtendedPrefix, 0});
    hostByte(u8((scan & 0x7F) | (down ? 0 : kBreakBit)), down ? character : 0);
}

void KeyboardController::injectKey(Time at, u8 scan, bool extended, bool down, u8 character) {
    machine_.schedule(
        at, [this, scan, extended, down, character] { hostKey(scan, extended, down, character); });
}

void KeyboardController::injectTap(Time at, u8 scan, bool extended, u8 character, Time hold) {
    injectKey(at, scan, extended, true, character);
    injectKey(at + hold, scan, extended, false, 0);
}

void KeyboardController::loadNext() {
    // Cleared even when the queue is empty, or no later byte could load.
    loadScheduled_ = false;
    if (pending_.empty()) return;
    output_ = pending_.front().code;
    outputCharacter_ = pending_.front().character;
    pending_.pop_front();
    full_ = true;
    machine_.raiseIrq(kIrq);
}

u8 KeyboardController::readPort(u16 port) {
    machine_.yield(Yield::Port);
    if (port == kStatusPort) return full_ ? kStatusOutputFull : 0;
    // The byte stays readable (a chained handler reads it again) until the
    // keyboard sends the next one.
    if (full_) {
        // A second read before the next load finds full_ clear, so it returns the same byte and
        // books nothing.
        full_ = false;
        if (!pending_.empty() && !loadScheduled_) {
            loadScheduled_ = true;
            loadEvent_ = machine_.schedule(machine_.now() + kByteDelay, [this] { loadNext(); });
        }
    }
    return output_;
}

void KeyboardController::answer(std::initializer_list<u8> bytes) {
    // Pushing to the front in reverse keeps the answer's order: 0xFA, 0xAB, 0x83 are read in that
    // order.
    for (auto it = std::rbegin(bytes); it != std::rend(bytes); ++it)
        pending_.push_front(Byte{*it, 0});
    if (!full_ && !loadScheduled_) {
        loadScheduled_ = true;
        loadEvent_ = machine_.schedule(machine_.now() + kByteDelay, [this] { loadNext(); });
    }
}

void KeyboardController::writePort(u16 port, u8 value) {
    if (port != kDataPort) return; // controller commands (0x64) have no effect here
    // The byte after a command that takes data is that data, whatever its value, so 0xFF here does
    // not reset.
    if (awaitingData_) {
        if (awaitingData_ == kSetLeds) leds_ = value & 7;
        awaitingData_ = 0;
        answer({kAcknowledge});
        return;
    }
    switch (value) {
    case kSetLeds:
    case kSetTypematic:
        awaitingData_ = value;
        answer({kAcknowledge});
        break;
    case kEcho:
        answer({kEcho});
        break;
    case kIdentify:
        answer({kAcknowledge, 0xAB, 0x83});
        break;
    case kReset:
        answer({kAcknowledge, kSelfTestPassed});
        break;
    default:
        answer({kAcknowledge});
        break;
    }
}

} // namespace pc
