// A widget with a face: buttons and most controls. Tracks a left press until
// the release and calls `clicked` when the release falls inside.
#pragma once

#include "gui/Widget.h"

namespace gui {

class Control : public Widget {
  public:
    static constexpr u8 kControlDisabled = 0x01; // grey label, presses ignored

    explicit Control(Rect rect);

    void mouseEvent(Point point, const MouseEvent& event, Point origin) override;
    void paint(Point origin, Rect clip) override;

    // Operations added by Control, in their fixed order.
    virtual void clicked(Point point, const MouseEvent& event, Point origin) { activate(origin); }
    virtual void activate(Point origin) { action(); }
    virtual void action() {}

    bool controlDisabled() const { return (controlFlags & kControlDisabled) != 0; }
    // Label colour for the current state.
    u8 textColour() const { return controlDisabled() ? 58 : 48; }
    // Content shift while pressed.
    Point shift() const { return pressed ? Point{1, 1} : Point{0, 0}; }

    // The raised (or, while pressed, sunken) face.
    void paintFace(Point origin) const;
    // Follows the pointer while the left button is held, drawing the control
    // pressed while the pointer is inside. True when released inside.
    bool trackPress(Point origin, Point& releasePoint);

    u8 face = 61;
    u8 controlFlags = 0;
    bool pressed = false;
};

} // namespace gui
