/*
 * Supplies the toolkit's input through one replaceable pointer. Calls on input() reach the
 * built-in system source, which forwards to the mouse layer and keyboard, until setInput puts
 * another source in its place.
 */
#include "gui/Input.h"

#include "gfx/Keyboard.h"
#include "gfx/Mouse.h"
#include "pc/Platform.h"

namespace gui {

namespace {

// The mouse layer and the BIOS keyboard.
class SystemInput final : public Input {
  public:
    bool takeMouseEvent(MouseEvent& event) override {
        if (!gfx::pollMouse()) return false;
        gfx::nextMouseEvent(event);
        return true;
    }
    MouseStatus mouseState() override {
        gfx::MouseState s = gfx::mouseState();
        return MouseStatus{Point{s.x, s.y}, s.buttons};
    }
    bool keyAvailable() override { return gfx::keyAvailable(); }
    u16 readKey() override {
        u16 key = gfx::readKeyCode();
        // Read together with the key, so that keyShiftFlags() still answers for this key after the
        // user has let go of Shift.
        keyFlags_ = gfx::shiftFlags();
        return key;
    }
    u8 keyShiftFlags() const override { return keyFlags_; }
    void setCursor(CursorShape shape) override {
        // Remembered here because cursor() answers from this copy.
        shape_ = shape;
        gfx::setCursor(&gfx::cursorImage(shape));
    }
    CursorShape cursor() const override { return shape_; }
    void setEventMask(u16 mask) override { gfx::installMouseHandler(mask); }
    u16 eventMask() const override { return gfx::mouseEventMask(); }
    void idle() override { pc::idle(); }

  private:
    CursorShape shape_ = CursorShape::Arrow;
    u8 keyFlags_ = 0;
};

SystemInput g_system;
Input* g_input = &g_system;

} // namespace

// The two lists name the same shapes in the same order.
static_assert(int(CursorShape::ResizeRight) == int(gfx::CursorKind::ResizeRight));

Input& input() {
    return *g_input;
}
void setInput(Input* source) {
    // Just the pointer is kept: the caller owns the source and must keep it alive until it is
    // replaced.
    g_input = source ? source : &g_system;
}

} // namespace gui
