// A control's hold on an application integer, with its range and step.
// Subclasses override `set` to store and repaint, and the notifications to
// tell the owner.
#pragma once

#include "gui/Types.h"

namespace gui {

class Widget;

class ValueLink {
  public:
    explicit ValueLink(i32* value = nullptr, i32 minimum = 0, i32 maximum = 0, i32 step = 1)
        : value(value), minimum(minimum), maximum(maximum), step(step) {}

    // The virtual operations, in their fixed order.
    virtual i32 get() { return value ? *value : 0; }
    virtual void set(i32 v) {
        if (value) *value = v;
    }
    // A repeat button stepped the value.
    virtual void changed() {}
    // A repeat button's steps ended (the button was let go).
    virtual void changeEnded() {}
    // A value was typed into a number field and accepted.
    virtual void entered() {}
    virtual ~ValueLink() = default;

    i32* value = nullptr;
    i32 minimum = 0;
    i32 maximum = 0;
    i32 step = 1;
};

// A link whose `set` also repaints the control showing the value.
class RepaintingLink : public ValueLink {
  public:
    using ValueLink::ValueLink;
    void set(i32 v) override;
    Widget* target = nullptr;
};

} // namespace gui
