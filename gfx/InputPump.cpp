/*
 * Drains mouse events, then keys, into the receiver, including those arriving while it works.
 */
#include "gfx/InputPump.h"

#include "gfx/Keyboard.h"

namespace gfx {

void pumpInput(InputReceiver& receiver) {
    while (pollMouse()) {
        MouseEvent e;
        nextMouseEvent(e);
        receiver.mouseEvent(e);
    }
    while (keyAvailable())
        receiver.keyEvent(readKeyCode());
}

} // namespace gfx
