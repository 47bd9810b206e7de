// One pass of input: queued mouse events first, then every waiting key, each
// handed to the receiver (the desktop).
#pragma once

#include "gfx/Mouse.h"

namespace gfx {

class InputReceiver {
  public:
    virtual ~InputReceiver() = default;
    virtual void mouseEvent(const MouseEvent& event) = 0;
    virtual void keyEvent(u16 key) = 0;
};

void pumpInput(InputReceiver& receiver);

} // namespace gfx
