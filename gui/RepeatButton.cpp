/*
 * Steps a linked value while the mouse button is held on the face. A press runs its own polling
 * loop in `mouseEvent` and does not return until the hold ends; each step goes through the virtual
 * `clicked`, which changes the link and then passes the click on to Control. `stepsEnded` closes
 * the series once, however many steps were made.
 */
#include "gui/RepeatButton.h"

#include "gui/Desktop.h"
#include "gui/Input.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "pc/Platform.h"

namespace gui {

RepeatButton::RepeatButton(Rect r, Direction d, ValueLink* l) : Control(r), direction(d), link(l) {}

RepeatButton::RepeatButton(Rect r, const char* text, ValueLink* l)
    : Control(r), direction(Direction::Label), label(text ? text : ""), link(l) {}

void RepeatButton::paint(Point origin, Rect clip) {
    paintFace(origin);
    gfx::DrawContext dc = context(origin + shift(), face, textColour(), gfx::kTextProportional);
    i32 cx = (width() - 1) / 2, cy = (height() - 1) / 2;
    // A small filled triangle, four rows deep, pointing the button's way.
    for (int i = 0; i < 4; ++i) {
        // Each pass draws a line of 2i + 1 pixels, so 1, 3, 5 and 7, starting at the tip; Up has
        // its tip at cy - 2, Down at cy + 1.
        switch (direction) {
        case Direction::Up:
            gfx::hlineAt(dc, cx - i, cx + i, cy - 2 + i);
            break;
        case Direction::Down:
            gfx::hlineAt(dc, cx - i, cx + i, cy + 1 - i);
            break;
        case Direction::Left:
            gfx::vlineAt(dc, cx - 2 + i, cy - i, cy + i);
            break;
        case Direction::Right:
            gfx::vlineAt(dc, cx + 1 - i, cy - i, cy + i);
            break;
        case Direction::Label:
            break;
        }
    }
    if (direction == Direction::Label) {
        const gfx::Font& font = gfx::font8x16();
        i32 x = (width() - gfx::textWidth(font, dc.style, label)) / 2;
        gfx::drawText(dc, Point{i16(x), i16((height() - 15) / 2)}, font, label);
    }
}

void RepeatButton::mouseEvent(Point point, const MouseEvent& event, Point origin) {
    if (controlDisabled() || !(event.flags & kLeftPress)) return;
    Desktop* d = desktop();
    pressed = true;
    repaint();
    clicked(point, event, origin);
    u16 held = event.buttons ? event.buttons : kLeftButton;
    u32 next = pc::biosTicks() + kFirstDelayTicks;
    for (;;) {
        MouseStatus s = input().mouseState();
        // Any change of the buttons or leaving the face ends the steps for good.
        if (s.buttons != held || !localRect().contains(s.position - origin)) break;
        u32 now = pc::biosTicks();
        // The signed difference stays right when the counter wraps: now 0xFFFFFFFF against next 5
        // gives -6, not yet due.
        if (i32(now - next) >= 0) {
            clicked(s.position - origin, event, origin);
            // Counted from now, not from the missed time, so a slow step is not followed by a
            // burst of late ones.
            next = now + 1;
        }
        if (d) d->updatePass();
        input().idle();
    }
    stepsEnded();
    pressed = false;
    repaint();
}

void RepeatButton::clicked(Point point, const MouseEvent& event, Point origin) {
    if (link) {
        i32 v = link->get();
        bool down = direction == Direction::Down || direction == Direction::Left;
        // Label counts up like Up and Right. At a limit the value stays, for example 10 with a
        // maximum of 10, but `changed` is still called.
        if (down && v > link->minimum)
            link->set(v - 1);
        else if (!down && v < link->maximum)
            link->set(v + 1);
        link->changed();
    }
    Control::clicked(point, event, origin);
}

void RepeatButton::stepsEnded() {
    if (link) link->changeEnded();
}

} // namespace gui
