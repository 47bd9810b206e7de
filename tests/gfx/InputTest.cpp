/*
 * Checks mouse and keyboard input on a simulated PC, from the raw event up to the codes and
 * records a program reads. The mouse timing tests poke the tick counter and call handleMouseEvent
 * directly, then empty the queue with drain. The driver and keyboard tests inject moves, buttons
 * or scan codes with a delay, call run so that the machine works through them, and only then read
 * the queue, the key functions or a Recorder behind pumpInput. Tests that hook an interrupt vector
 * keep their state in statics, because the handlers are lambdas without captures, and they put the
 * old vector back before checking.
 */
#include "GfxFixture.h"

#include "gfx/DrawContext.h"
#include "gfx/InputPump.h"
#include "pc/Platform.h"

#include <vector>

namespace {

using gfxtest::GfxTest;

// Collects what the input pump hands on.
class Recorder : public gfx::InputReceiver {
  public:
    void mouseEvent(const gfx::MouseEvent& e) override { mouse.push_back(e); }
    void keyEvent(pc::u16 key) override { keys.push_back(key); }
    std::vector<gfx::MouseEvent> mouse;
    std::vector<pc::u16> keys;
};

// Pops until the queue reports empty, oldest event first, so a following case starts with nothing
// left over.
std::vector<gfx::MouseEvent> drain() {
    std::vector<gfx::MouseEvent> out;
    gfx::MouseEvent e;
    while (gfx::mouseQueue().pop(e))
        out.push_back(e);
    return out;
}

// 0x46C is the BIOS tick counter in low memory. Writing it lets a test choose the exact distance
// between two clicks without running the machine.
void setTicks(host::HeadlessPc& pc, pc::u32 ticks) {
    pc.poke32(0x46C, ticks);
}

// Both limits are exclusive, and the distance is taken on each axis by itself: 7 across and 7 down
// still pair, while 8 on one axis alone does not. The two presses must also be of the same button.
TEST_F(GfxTest, DoubleClickNeedsFewerThanSixTicksAndEightPixels) {
    struct Case {
        const char* what;
        pc::u32 ticks;
        int dx, dy;
        pc::u16 first, second;
        pc::u16 doubleBit;
    } cases[] = {
        {"5 ticks, 7 pixels", 5, 7, 7, gfx::kLeftPressed, gfx::kLeftPressed, gfx::kLeftDoubleClick},
        {"6 ticks", 6, 0, 0, gfx::kLeftPressed, gfx::kLeftPressed, 0},
        {"8 pixels across", 1, 8, 0, gfx::kLeftPressed, gfx::kLeftPressed, 0},
        {"8 pixels down", 1, 0, -8, gfx::kLeftPressed, gfx::kLeftPressed, 0},
        {"left then right", 1, 0, 0, gfx::kLeftPressed, gfx::kRightPressed, 0},
        {"right twice", 2, 3, 3, gfx::kRightPressed, gfx::kRightPressed, gfx::kRightDoubleClick},
        {"middle twice", 0, 0, 0, gfx::kMiddlePressed, gfx::kMiddlePressed,
         gfx::kMiddleDoubleClick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tick counter goes back to 100 for each case, so a press remembered from the case
        // before could otherwise pair with this one's first press.
        gfx::resetMouse();
        setTicks(*pc_, 100);
        gfx::handleMouseEvent(c.first, 1, 50, 50);
        gfx::handleMouseEvent(gfx::kLeftReleased, 0, 50, 50);
        setTicks(*pc_, 100 + c.ticks);
        gfx::handleMouseEvent(c.second, 1, pc::i16(50 + c.dx), pc::i16(50 + c.dy));
        auto events = drain();
        // Press, release and second press each give an event, which puts the second press at index
        // 2. The release between them does not break the pair.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0].flags, c.first);
        // The double-click bit is added to the ordinary press bit, so a receiver that looks for
        // presses alone still sees this one.
        EXPECT_EQ(events[2].flags, c.second | c.doubleBit);
    }
}

// A double click does not become the new reference. The presses at ticks 13 and 15 lie 3 and 5
// ticks after the first at 10 and count as double; the one at 16 is 6 ticks away and starts
// afresh, although it is only 1 tick after its predecessor.
TEST_F(GfxTest, ThirdClickCountsFromTheFirst) {
    setTicks(*pc_, 10);
    gfx::handleMouseEvent(gfx::kLeftPressed, 1, 5, 5);
    setTicks(*pc_, 13);
    gfx::handleMouseEvent(gfx::kLeftPressed, 1, 5, 5);
    setTicks(*pc_, 15);
    gfx::handleMouseEvent(gfx::kLeftPressed, 1, 5, 5);
    setTicks(*pc_, 16); // six ticks after the first
    gfx::handleMouseEvent(gfx::kLeftPressed, 1, 5, 5);
    auto e = drain();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].flags, gfx::kLeftPressed);
    EXPECT_EQ(e[1].flags, gfx::kLeftPressed | gfx::kLeftDoubleClick);
    EXPECT_EQ(e[2].flags, gfx::kLeftPressed | gfx::kLeftDoubleClick);
    EXPECT_EQ(e[3].flags, gfx::kLeftPressed);
}

// The queue holds 15 events. When it is full the newcomer is lost and not the oldest, so x runs
// from 0 to 14 in order.
TEST_F(GfxTest, FullQueueDropsTheSixteenthEvent) {
    for (int i = 0; i < 16; ++i)
        gfx::handleMouseEvent(gfx::kMouseMoved, 0, pc::i16(i), 0);
    EXPECT_TRUE(gfx::mouseQueue().full());
    auto e = drain();
    ASSERT_EQ(e.size(), 15u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(e[std::size_t(i)].x, i);
    EXPECT_EQ(gfx::mousePosition().x, 15); // the position is kept even when the event is not
}

TEST(MouseEventWords, PointAndStateTravelAsTwoWords) {
    gfx::MouseEvent e{-3, 700, gfx::kLeftButton, gfx::kLeftPressed | gfx::kLeftDoubleClick};
    // x is in the low half and y in the high half: -3 is 0xFFFD and 700 is 0x02BC. The negative x
    // must be cut to 16 bits first, or its sign would spill into y.
    EXPECT_EQ(e.pointWord(), 0x02BCFFFDu);
    // The flags, 0x0002 for the press and 0x0100 for the double click, fill the high half; the
    // buttons fill the low half.
    EXPECT_EQ(e.stateWord(), 0x01020001u);
    gfx::MouseEvent back = gfx::MouseEvent::fromWords(e.pointWord(), e.stateWord());
    EXPECT_EQ(back.x, e.x);
    EXPECT_EQ(back.y, e.y);
    EXPECT_EQ(back.flags, e.flags);
}

TEST_F(GfxTest, DriverCallsTheHandlerWithTheMaskedEvents) {
    ASSERT_EQ(gfx::Screen::start(0x101), 0);
    ASSERT_TRUE(gfx::detectMouse());
    EXPECT_EQ(gfx::mouseButtons(), 3);
    gfx::setMouseLimits({0, 0}, {639, 479});
    gfx::installMouseHandler(gfx::kLeftPressed | gfx::kLeftReleased);
    EXPECT_EQ(gfx::mouseEventMask(), gfx::kLeftPressed | gfx::kLeftReleased);
    pc_->moveMouse(200, 300);
    pc_->pressButtons(gfx::kLeftButton, 5 * pc::kMillisecond);
    pc_->pressButtons(0, 10 * pc::kMillisecond);
    pc_->moveMouse(700, 900, 20 * pc::kMillisecond); // clamped to the limits
    pc_->run(50 * pc::kMillisecond);

    Recorder r;
    gfx::pumpInput(r);
    ASSERT_EQ(r.mouse.size(), 2u); // the moves are not in the mask
    // The mask drops the left double-click bit, 0x100, so this check concerns the press alone.
    EXPECT_EQ(r.mouse[0].flags & 0x7F, gfx::kLeftPressed);
    EXPECT_EQ(r.mouse[0].x, 200);
    EXPECT_EQ(r.mouse[0].y, 300);
    EXPECT_EQ(r.mouse[0].buttons, gfx::kLeftButton);
    EXPECT_EQ(r.mouse[1].flags, gfx::kLeftReleased);
    // The last move made no event but still moved the pointer: 700, 900 was held at 639, 479, and
    // the flushed state reports that.
    gfx::MouseState now = gfx::flushMouse();
    EXPECT_EQ(now.x, 639);
    EXPECT_EQ(now.y, 479);

    // With the handler gone, a further press must not reach the queue.
    gfx::removeMouseHandler();
    pc_->pressButtons(gfx::kLeftButton);
    pc_->run(10 * pc::kMillisecond);
    EXPECT_FALSE(gfx::pollMouse());
}

TEST_F(GfxTest, NoDriverMeansNoMouse) {
    // The fixture's machine is destroyed before the bare one is made current, so the two never
    // exist side by side.
    pc_.reset();
    host::PlainPc bare;
    bare.makeCurrent();
    EXPECT_FALSE(gfx::detectMouse());
}

TEST_F(GfxTest, CursorAtTheEdgesIsClippedToTheFrameBuffer) {
    ASSERT_EQ(gfx::Screen::start(0x100), 0); // 640 x 400
    gfx::DrawContext dc;
    dc.fill = 1;
    gfx::fillRect(dc, {0, 0}, {639, 399});
    const pc::u8 sentinel = 0x5A;
    pc::u8* mem = pc_->card().memory();
    pc_->card().sync();
    // Forty guard rows below the visible picture catch writes past its end. A cursor image is 32
    // rows high, so one drawn unclipped from row 399 would reach row 430, still inside the guard.
    std::fill(mem + 640 * 400, mem + 640 * 440, sentinel);
    ASSERT_TRUE(gfx::detectMouse());
    gfx::setMouseLimits({0, 0}, {639, 399});
    // The spots cover the corner, the right edge, the bottom edge and the origin. At the origin it
    // is the Busy image that needs clipping: its hot spot is at 15, 15, so the image begins at
    // -15, -15.
    const gfx::Point spots[] = {{639, 399}, {630, 200}, {300, 395}, {0, 0}};
    for (gfx::Point p : spots) {
        gfx::setMousePosition(p);
        gfx::showCursor();
        gfx::setCursor(&gfx::cursorImage(gfx::CursorKind::Busy));
        gfx::setCursor(&gfx::cursorImage(gfx::CursorKind::Arrow));
    }
    const pc::u8* frame = vram();
    for (int i = 640 * 400; i < 640 * 440; ++i)
        ASSERT_EQ(frame[i], sentinel) << i;
    // The arrow's tip sits in the corner; nothing wrapped to the left edge.
    gfx::setMousePosition({639, 399});
    frame = vram();
    // The cursor is laid over the picture by setting a high bit: background 1 under a black cursor
    // pixel becomes 0x41, and the low bits keep the colour beneath.
    EXPECT_EQ(frame[399 * 640 + 639], 1 | 0x40);
    for (int y = 368; y < 400; ++y)
        EXPECT_EQ(frame[y * 640 + 0] & 0xC0, 0) << y;
    // One hideCursor has to undo the four showCursor calls above. Pixels still differing from 1
    // would be traces left at one of the spots or by a change of image.
    gfx::hideCursor();
    frame = vram();
    for (int i = 0; i < 640 * 400; ++i)
        ASSERT_EQ(frame[i], 1) << i;
}

// Images are 32 x 32 bytes, stored row by row. A pixel is 0 where the picture shows through, or
// 0x40 or 0x80, the bits that move a colour into the DAC's black or white cursor range. For
// ResizeTop the hot spot 8, 2 is index 2 * 32 + 8 = 72.
TEST(CursorImages, HotSpotsAndPixelValues) {
    const struct {
        gfx::CursorKind kind;
        int x, y;
    } spots[] = {{gfx::CursorKind::Arrow, 0, 0},
                 {gfx::CursorKind::Busy, 15, 15},
                 {gfx::CursorKind::ResizeTopLeft, 2, 2},
                 {gfx::CursorKind::ResizeTopRight, 29, 2},
                 {gfx::CursorKind::ResizeBottomLeft, 2, 29},
                 {gfx::CursorKind::ResizeBottomRight, 29, 29},
                 {gfx::CursorKind::ResizeTop, 8, 2},
                 {gfx::CursorKind::ResizeBottom, 8, 29},
                 {gfx::CursorKind::ResizeLeft, 2, 8},
                 {gfx::CursorKind::ResizeRight, 29, 8}};
    for (auto s : spots) {
        const gfx::CursorImage& img = gfx::cursorImage(s.kind);
        EXPECT_EQ(img.hotX, s.x);
        EXPECT_EQ(img.hotY, s.y);
        int black = 0;
        for (pc::u8 p : img.pixels) {
            EXPECT_TRUE(p == 0 || p == 0x40 || p == 0x80);
            black += p == 0x40;
        }
        EXPECT_GT(black, 0);
        // The hot spot is on the figure.
        EXPECT_NE(img.pixels[s.y * 32 + s.x], 0) << int(s.kind);
    }
}

// One key press: the modifiers held as BIOS shift flags, the scan code, whether it carries the E0
// prefix, and the code expected from readKeyCode.
struct KeyCase {
    const char* what;
    pc::u8 modifiers;
    pc::u8 scan;
    bool extended;
    pc::u16 code;
};

// A key with a character gives just that character, as 0x0061 for a; a key without one gives its
// BIOS scan value in the high byte and zero below. The buffer must be empty after one read, since
// a code left behind would shift the cases that follow.
TEST_F(GfxTest, KeyCodesCarryExtendedKeysInTheHighByte) {
    const KeyCase cases[] = {
        {"Enter", 0, 0x1C, false, gfx::kKeyEnter},
        {"a", 0, 0x1E, false, 0x0061},
        {"Shift+a", pc::KeyboardBios::kLeftShift, 0x1E, false, 0x0041},
        {"Ctrl+a", pc::KeyboardBios::kCtrl, 0x1E, false, 0x0001},
        {"Alt+F3", pc::KeyboardBios::kAlt, 0x3D, false, gfx::kKeyAltF3},
        {"F1", 0, 0x3B, false, gfx::kKeyF1},
        {"F11", 0, 0x57, false, gfx::kKeyF11},
        {"grey Left", 0, 0x4B, true, gfx::kKeyLeft},
        {"Ctrl+grey Left", pc::KeyboardBios::kCtrl, 0x4B, true, gfx::kKeyCtrlLeft},
        {"Ctrl+keypad Left", pc::KeyboardBios::kCtrl, 0x4B, false, gfx::kKeyCtrlLeft},
        {"Alt+Tab", pc::KeyboardBios::kAlt, 0x0F, false, gfx::kKeyAltTab},
        {"Shift+Tab", pc::KeyboardBios::kLeftShift, 0x0F, false, gfx::kKeyShiftTab},
        {"grey Delete", 0, 0x53, true, gfx::kKeyDelete},
        {"Escape", 0, 0x01, false, gfx::kKeyEscape},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        pc_->tapKeyWith(c.modifiers, c.scan, c.extended);
        pc_->run(100 * pc::kMillisecond);
        ASSERT_TRUE(gfx::keyAvailable());
        EXPECT_EQ(gfx::readKeyCode(), c.code);
        EXPECT_FALSE(gfx::keyAvailable());
        EXPECT_EQ(gfx::shiftFlags() & 0x0F, 0); // every modifier was let go
    }
}

// The high byte of Up must not linger into the next key. One pumpInput call hands on both keys, in
// the order typed.
TEST_F(GfxTest, PlainKeyAfterExtendedKeyHasNoHighByte) {
    pc_->tapKey(0x48, true);                            // Up
    pc_->tapKey(0x1E, false, 0, 30 * pc::kMillisecond); // a
    pc_->run(100 * pc::kMillisecond);
    Recorder r;
    gfx::pumpInput(r);
    ASSERT_EQ(r.keys.size(), 2u);
    EXPECT_EQ(r.keys[0], gfx::kKeyUp);
    EXPECT_EQ(r.keys[1], 0x0061);
}

TEST_F(GfxTest, PushedBackByteComesFirstAndOnce) {
    pc_->tapKey(0x30); // b
    pc_->run(50 * pc::kMillisecond);
    // The byte is pushed back while b already waits in the BIOS buffer, so it has to overtake that
    // key and then be gone.
    gfx::unreadKey('z');
    EXPECT_TRUE(gfx::keyAvailable());
    EXPECT_EQ(gfx::readKey(), 'z');
    EXPECT_EQ(gfx::readKey(), 'b');
    EXPECT_FALSE(gfx::keyAvailable());
}

TEST_F(GfxTest, LayoutCharacterReplacesTheBiosTable) {
    // An AZERTY host: the physical Q key (scan 0x10) types 'a'.
    pc_->tapKey(0x10, false, 'a');
    pc_->run(50 * pc::kMillisecond);
    pc::Registers r;
    r.setAh(0x00);
    pc::int86(0x16, r);
    // AH keeps the scan code of the physical key, 0x10, while AL takes the host's character, 0x61.
    // Code that goes by scan codes therefore works the same on another layout.
    EXPECT_EQ(r.ax(), 0x1061);
}

TEST_F(GfxTest, AltGrCharacterOfTheLayoutWinsOverTheAltWord) {
    // Right Alt (AltGr) + the 0 key types '@' on a French layout; left Alt + 0
    // without a character stays the Alt word.
    pc::KeyboardController& kb = pc_->keyboard();
    pc::Time t = pc_->now();
    kb.injectKey(t, 0x38, true, true);
    kb.injectTap(t + 5 * pc::kMillisecond, 0x0B, false, '@');
    kb.injectKey(t + 40 * pc::kMillisecond, 0x38, true, false);
    pc_->tapKeyWith(pc::KeyboardBios::kAlt, 0x0B, false, 60 * pc::kMillisecond);
    pc_->run(200 * pc::kMillisecond);
    EXPECT_EQ(gfx::readKeyCode(), 0x40);
    // The BIOS reports Alt+0 as 0x81 with a zero character, not as the key's own scan code 0x0B.
    EXPECT_EQ(gfx::readKeyCode(), 0x8100);
}

TEST_F(GfxTest, CtrlBreakRunsInterrupt1BAndEmptiesTheBuffer) {
    static int breaks = 0;
    breaks = 0;
    pc::InterruptHandler old = pc::getVector(0x1B);
    pc::setVector(0x1B, [] { ++breaks; });
    // This key is waiting in the buffer when Ctrl+Break comes 30 ms later, so the empty buffer at
    // the end shows that it was thrown away.
    pc_->tapKey(0x1E);
    pc_->tapKeyWith(pc::KeyboardBios::kCtrl, 0x46, true, 30 * pc::kMillisecond);
    pc_->run(200 * pc::kMillisecond);
    pc::setVector(0x1B, old);
    EXPECT_EQ(breaks, 1);
    EXPECT_FALSE(gfx::keyAvailable());
}

TEST_F(GfxTest, HookedKeyboardInterruptSeesEveryByteAndChains) {
    static std::vector<pc::u8> seen;
    static pc::InterruptHandler bios = nullptr;
    seen.clear();
    bios = pc::getVector(9);
    pc::setVector(9, [] {
        // The hook reads port 0x60 before the BIOS handler does, and the BIOS must still find the
        // same byte there. That Right arrives as a key code at the end proves that the first read
        // does not use it up.
        seen.push_back(pc::inp(0x60));
        bios();
    });
    pc_->tapKey(0x4D, true); // Right: E0 4D, E0 CD
    pc_->run(100 * pc::kMillisecond);
    pc::setVector(9, bios);
    EXPECT_EQ(seen, (std::vector<pc::u8>{0xE0, 0x4D, 0xE0, 0xCD}));
    EXPECT_EQ(gfx::readKeyCode(), gfx::kKeyRight);
}

// A grey key and its Shift let go at the same moment: the key's two bytes
// come together, so the Shift release is not taken for the fake shift that
// follows a prefix, and Shift is up afterwards.
TEST_F(GfxTest, AGreyKeyReleasedWithItsShiftSendsItsBytesTogether) {
    static std::vector<pc::u8> seen;
    static pc::InterruptHandler bios = nullptr;
    seen.clear();
    bios = pc::getVector(9);
    pc::setVector(9, [] {
        seen.push_back(pc::inp(0x60));
        bios();
    });
    pc::KeyboardController& kb = pc_->keyboard();
    const pc::Time at = pc_->now() + 10 * pc::kMillisecond;
    kb.injectKey(at, 0x2A, false, true);
    kb.injectKey(at, 0x53, true, true);
    // Both releases fall on the same instant, so the order of these calls decides. E0 D3 has to
    // stay whole before AA; an AA straight after E0 would read as a fake shift.
    kb.injectKey(at + 50 * pc::kMillisecond, 0x53, true, false);
    kb.injectKey(at + 50 * pc::kMillisecond, 0x2A, false, false);
    pc_->run(200 * pc::kMillisecond);
    pc::setVector(9, bios);
    EXPECT_EQ(seen, (std::vector<pc::u8>{0x2A, 0xE0, 0x53, 0xE0, 0xD3, 0xAA}));
    EXPECT_EQ(gfx::shiftFlags() & 0x03, 0);
}

TEST_F(GfxTest, LockKeysSetTheLightsAndTheKeyboardAcknowledges) {
    static std::vector<pc::u8> seen;
    static pc::InterruptHandler bios = nullptr;
    seen.clear();
    bios = pc::getVector(9);
    pc::setVector(9, [] {
        seen.push_back(pc::inp(0x60));
        bios();
    });
    pc_->tapKey(0x3A);                                  // Caps Lock
    pc_->tapKey(0x1E, false, 0, 50 * pc::kMillisecond); // a
    pc_->run(200 * pc::kMillisecond);
    pc::setVector(9, bios);
    // The two FA bytes are the keyboard's acknowledgements, one for the set-lights command and one
    // for its data byte. They come while Caps Lock is still down, ahead of its release code 0xBA.
    EXPECT_EQ(seen, (std::vector<pc::u8>{0x3A, 0xFA, 0xFA, 0xBA, 0x1E, 0x9E}));
    // Bit 2 of the lights is Caps Lock.
    EXPECT_EQ(pc_->keyboard().leds(), 4);
    EXPECT_EQ(gfx::shiftFlags() & pc::KeyboardBios::kCapsLock, pc::KeyboardBios::kCapsLock);
    EXPECT_EQ(gfx::readKeyCode(), 'A');
    EXPECT_FALSE(gfx::keyAvailable());
}

TEST_F(GfxTest, FullBiosBufferLosesNewKeysOnly) {
    for (int i = 0; i < 20; ++i)
        pc_->tapKey(0x1E, false, 0, i * 40 * pc::kMillisecond);
    // The last of the twenty taps starts at 19 * 40 = 760 ms, so two seconds cover them all and
    // the missing five were lost to the full buffer.
    pc_->run(2 * pc::kSecond);
    int n = 0;
    while (gfx::keyAvailable()) {
        EXPECT_EQ(gfx::readKeyCode(), 0x0061);
        ++n;
    }
    EXPECT_EQ(n, 15); // 16 slots, one kept free
}

} // namespace
