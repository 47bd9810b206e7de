/*
 * Zeroes the global key switch during editing and restores it when editing ends or the field is
 * destroyed.
 */
#include "gui/EditField.h"

namespace gui {

u8* EditField::globalKeys = nullptr;

EditField::~EditField() {
    if (holding_ && globalKeys) *globalKeys = saved_;
}

void EditField::editingStarted() {
    // A repeated start must not save the zeroed switch.
    if (!globalKeys || holding_) return;
    saved_ = *globalKeys;
    *globalKeys = 0;
    holding_ = true;
}

void EditField::editingEnded() {
    if (holding_ && globalKeys) *globalKeys = saved_;
    holding_ = false;
}

} // namespace gui
