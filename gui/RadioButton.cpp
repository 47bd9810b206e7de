/*
 * Draws one choice of a group and moves the group's selection to it when clicked. The state is
 * shared through the group: painting compares its `selected` pointer with this button, so a click
 * changes that pointer before it repaints either button.
 */
#include "gui/RadioButton.h"

#include "gui/RadioGroup.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

namespace gui {

namespace {

constexpr int kRadius = 6;

// Pixels of a circle outline of radius 6 around (0, 0), found by the midpoint rule.
template <typename F> void circlePoints(F plot) {
    // Walks one eighth of the circle and mirrors each point eight ways, until y passes x: (6,0),
    // (6,1), (6,2), (5,3), (4,4). While err is negative x stays; otherwise x shrinks first and err
    // is updated from the new x.
    int x = kRadius, y = 0, err = 1 - kRadius;
    while (x >= y) {
        const int pts[8][2] = {{x, y},   {y, x},   {-y, x}, {-x, y},
                               {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (const auto& p : pts)
            plot(p[0], p[1]);
        ++y;
        if (err < 0)
            err += 2 * y + 1;
        else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

} // namespace

RadioButton::RadioButton(RadioGroup* g, i32 v, Point p, const char* text)
    : Control(Rect{p.x, p.y, p.x, p.y}), group(g), value(v), label(text ? text : "") {
    i32 w = gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, label);
    rect.x2 = i16(p.x + w + 24);
    rect.y2 = i16(p.y + 16);
    if (group && group->value && *group->value == value) group->selected = this;
}

// The group must outlive its buttons, as it is read here. Clearing the pointer keeps a later click
// from repainting a destroyed button.
RadioButton::~RadioButton() {
    if (group && group->selected == this) group->selected = nullptr;
}

bool RadioButton::isSelected() const {
    return group && group->selected == this;
}

void RadioButton::paint(Point origin, Rect clip) {
    gfx::DrawContext dc = context(origin, face, 48);
    Point c = centre;
    gfx::fillRect(dc, offsetPoint(c, -5, -5), offsetPoint(c, 5, 5));
    u8 light = gfx::lighter(61), dark = gfx::darker(61);
    if (pressed) std::swap(light, dark);
    circlePoints([&](int dx, int dy) {
        // Upper-left half light, lower-right half dark.
        dc.pen = dx + dy < 0 ? light : dark;
        gfx::pixelAt(dc, offsetPoint(c, dx, dy));
    });
    dc.fill = isSelected() ? 48 : 61;
    gfx::fillRect(dc, offsetPoint(c, -2, -3), offsetPoint(c, 2, 3));
    gfx::fillRect(dc, offsetPoint(c, -3, -2), offsetPoint(c, 3, 2));
    dc.pen = textColour();
    dc.style = gfx::kTextProportional;
    gfx::drawText(dc, Point{24, 0}, gfx::font8x16(), label);
}

void RadioButton::clicked(Point point, const MouseEvent& event, Point origin) {
    if (!group) return;
    RadioButton* old = group->selected;
    group->selected = this;
    // Stored before `chosen` runs, so a handler reading the integer sees the new value. A click on
    // the button already selected still reports.
    if (group->value) *group->value = value;
    if (old && old != this) old->repaint();
    repaint();
    group->chosen(value);
}

} // namespace gui
