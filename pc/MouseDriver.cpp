/*
 * Serves the program's mouse calls on the kVector software interrupt and turns host mouse input
 * into IRQ 12 interrupts. Host moves, buttons and wheel steps queue as packets; interrupt() takes
 * one per interrupt, updates position, buttons and wheel count, and calls the program's handler
 * when the event mask selects something. service() reads and sets that same state, so polling and
 * the handler agree. The device fields hold what the host last reported, while x_ and y_ are
 * clamped to the program's limits.
 */
#include "pc/MouseDriver.h"

#include "pc/Machine.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace pc {

namespace {

constexpr u8 kIrqVector = 0x74; // IRQ 12 on the second 8259
constexpr u16 kPicMasterCommand = 0x20;
constexpr u16 kPicSlaveCommand = 0xA0;
constexpr u8 kEndOfInterrupt = 0x20;
// Handler addresses are table indexes added to this base: the first handler registered gets
// 0xF0000000, the second 0xF0000001. They are tokens for handlerAt(), not readable memory.
constexpr u32 kHandlerAddressBase = 0xF0000000u;
constexpr Time kPacketGap = 100 * kMicrosecond;

// Driver functions (AX).
constexpr u16 kReset = 0x00;
constexpr u16 kShow = 0x01;
constexpr u16 kHide = 0x02;
constexpr u16 kState = 0x03;
constexpr u16 kSetPosition = 0x04;
constexpr u16 kHorizontalLimits = 0x07;
constexpr u16 kVerticalLimits = 0x08;
constexpr u16 kSetHandler = 0x0C;
constexpr u16 kWheelSupport = 0x11;
constexpr u16 kSoftwareReset = 0x21;
constexpr u16 kWheelCapabilities = 0x0001; // CX of function 0x11: a wheel

// Event mask bits.
constexpr u16 kMoved = 0x01;
constexpr u16 kPressBits[3] = {0x02, 0x08, 0x20};
constexpr u16 kReleaseBits[3] = {0x04, 0x10, 0x40};

std::mutex g_handlersMutex;
std::vector<MouseHandler> g_handlers;
MouseDriver* g_driver = nullptr;

// Gives null below the base or past the table, so function 0x0C with address 0 removes the
// handler.
MouseHandler handlerAt(u32 address) {
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    if (address < kHandlerAddressBase) return nullptr;
    u32 index = address - kHandlerAddressBase;
    return index < g_handlers.size() ? g_handlers[index] : nullptr;
}

} // namespace

// A handler keeps its address: a repeated call finds the existing entry, and entries are never
// removed, which would shift later indexes.
u32 mouseHandlerAddress(MouseHandler handler) {
    std::lock_guard<std::mutex> lock(g_handlersMutex);
    auto it = std::find(g_handlers.begin(), g_handlers.end(), handler);
    if (it == g_handlers.end()) {
        g_handlers.push_back(handler);
        it = g_handlers.end() - 1;
    }
    return kHandlerAddressBase + u32(it - g_handlers.begin());
}

MouseDriver::MouseDriver(Machine& machine, int buttons) : machine_(machine), buttonCount_(buttons) {
    g_driver = this;
    packets_.clear();
    x_ = deviceX_ = (minX_ + maxX_ + 1) / 2;
    y_ = deviceY_ = (minY_ + maxY_ + 1) / 2;
    machine_.setService(kVector, [this](Registers& r) { service(r); });
    // If the program has already hooked this vector, its hook stays and only the BIOS handler
    // behind it changes.
    machine_.setBiosVector(kIrqVector, &MouseDriver::irqHandler);
}

MouseDriver::~MouseDriver() {
    // The installed service captured this, so it must be replaced before the object goes.
    machine_.setService(kVector, [](Registers& r) { r.setCarry(true); });
    if (g_driver == this) g_driver = nullptr;
    packets_.clear();
}

void MouseDriver::hostMove(i32 x, i32 y) {
    Packet p = packets_.empty() ? Packet{deviceX_, deviceY_, deviceButtons_} : packets_.back();
    p.x = x;
    p.y = y;
    deviceX_ = x;
    deviceY_ = y;
    // Tested before the push: only a packet entering an empty queue raises the line, and
    // interrupt() paces the rest.
    bool idle = packets_.empty();
    packets_.push_back(p);
    if (idle) machine_.raiseIrq(kIrq);
}

void MouseDriver::hostButtons(u16 buttons) {
    Packet p = packets_.empty() ? Packet{deviceX_, deviceY_, deviceButtons_} : packets_.back();
    p.buttons = buttons & 7;
    deviceButtons_ = p.buttons;
    bool idle = packets_.empty();
    packets_.push_back(p);
    if (idle) machine_.raiseIrq(kIrq);
}

void MouseDriver::hostWheel(int steps) {
    if (steps == 0) return;
    Packet p{deviceX_, deviceY_, deviceButtons_};
    p.wheel = steps;
    bool idle = packets_.empty();
    packets_.push_back(p);
    if (idle) machine_.raiseIrq(kIrq);
}

void MouseDriver::injectWheel(Time at, int steps) {
    machine_.schedule(at, [this, steps] { hostWheel(steps); });
}

void MouseDriver::injectMove(Time at, i32 x, i32 y) {
    machine_.schedule(at, [this, x, y] { hostMove(x, y); });
}

void MouseDriver::injectButtons(Time at, u16 buttons) {
    machine_.schedule(at, [this, buttons] { hostButtons(buttons); });
}

// With no driver the interrupt must still be acknowledged, or both 8259s would keep the line in
// service.
void MouseDriver::irqHandler() {
    if (g_driver) {
        g_driver->interrupt();
    } else if (Machine* m = Machine::current()) {
        m->out8(kPicSlaveCommand, kEndOfInterrupt);
        m->out8(kPicMasterCommand, kEndOfInterrupt);
    }
}

void MouseDriver::clampPosition() {
    x_ = std::clamp(x_, minX_, maxX_);
    y_ = std::clamp(y_, minY_, maxY_);
}

void MouseDriver::interrupt() {
    u16 flags = 0;
    int wheel = 0;
    if (!packets_.empty()) {
        Packet p = packets_.front();
        packets_.pop_front();
        i32 oldX = x_, oldY = y_;
        x_ = p.x;
        y_ = p.y;
        clampPosition();
        if (x_ != oldX || y_ != oldY) flags |= kMoved;
        // Going from buttons 1 to 2 gives changed = 3: bit 0 reports release 0x04 and bit 1 press
        // 0x08.
        u16 changed = u16(p.buttons ^ buttons_);
        for (int b = 0; b < 3; ++b) {
            if (!(changed & (1 << b))) continue;
            flags |= (p.buttons & (1 << b)) ? kPressBits[b] : kReleaseBits[b];
        }
        buttons_ = p.buttons;
        if (p.wheel && wheelEnabled_) {
            wheel = std::clamp(p.wheel, -128, 127);
            // Accumulates until function 0x03 reads it, held to the range of a signed byte because
            // BH carries it.
            wheelCount_ = std::clamp(wheelCount_ + wheel, -128, 127);
            flags |= kWheelEvent;
        }
        if (!packets_.empty()) {
            machine_.schedule(machine_.now() + kPacketGap, [this] {
                // Checked again because the queue may have been emptied during the gap.
                if (!packets_.empty()) machine_.raiseIrq(kIrq);
            });
        }
    }
    u16 events = flags & mask_;
    if (events && handler_) {
        Registers r;
        r.setAx(events);
        // Buttons go in BL and the signed wheel step in BH: step -1 with button bit 0 down gives
        // 0xFF01.
        r.setBx(u16(buttons_ | (u16(u8(i8((events & kWheelEvent) ? wheel : 0))) << 8)));
        r.setCx(u16(x_));
        r.setDx(u16(y_));
        handler_(r);
    }
    // Acknowledged after the handler returns, slave first, so IRQ 12 cannot nest inside it.
    machine_.out8(kPicSlaveCommand, kEndOfInterrupt);
    machine_.out8(kPicMasterCommand, kEndOfInterrupt);
}

void MouseDriver::service(Registers& r) {
    switch (r.ax()) {
    case kReset:
    case kSoftwareReset:
        mask_ = 0;
        handler_ = nullptr;
        wheelEnabled_ = false;
        wheelCount_ = 0;
        minX_ = 0;
        maxX_ = 639;
        minY_ = 0;
        maxY_ = 199;
        // The default limits centre the pointer at 320, 100.
        x_ = (minX_ + maxX_ + 1) / 2;
        y_ = (minY_ + maxY_ + 1) / 2;
        r.setAx(0xFFFF);
        r.setBx(u16(buttonCount_));
        break;
    case kShow:
    case kHide:
        break; // the program draws its own cursor
    case kState:
        r.setBx(u16(buttons_ | (wheelEnabled_ ? u16(u8(i8(wheelCount_))) << 8 : 0)));
        wheelCount_ = 0;
        r.setCx(u16(x_));
        r.setDx(u16(y_));
        break;
    case kSetPosition:
        x_ = i16(r.cx());
        y_ = i16(r.dx());
        clampPosition();
        break;
    case kHorizontalLimits:
        // The limits may come in either order; std::clamp needs the minimum not above the maximum.
        minX_ = std::min(i16(r.cx()), i16(r.dx()));
        maxX_ = std::max(i16(r.cx()), i16(r.dx()));
        clampPosition();
        break;
    case kVerticalLimits:
        minY_ = std::min(i16(r.cx()), i16(r.dx()));
        maxY_ = std::max(i16(r.cx()), i16(r.dx()));
        clampPosition();
        break;
    case kSetHandler:
        mask_ = r.cx();
        handler_ = handlerAt(r.edx);
        break;
    case kWheelSupport:
        wheelEnabled_ = true;
        wheelCount_ = 0;
        r.setAx(kWheelSignature);
        r.setBx(0);
        r.setCx(kWheelCapabilities);
        break;
    default:
        break;
    }
}

} // namespace pc
