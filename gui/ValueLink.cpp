/*
 * Repaints the target after each store, unless it is disabled.
 */
#include "gui/ValueLink.h"

#include "gui/Widget.h"

namespace gui {

void RepaintingLink::set(i32 v) {
    ValueLink::set(v);
    if (target && !target->disabled()) target->repaint();
}

} // namespace gui
