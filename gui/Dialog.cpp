#include "gui/Dialog.h"

#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/TextField.h"

#include <algorithm>

namespace gui {

// 12 by 30 pixels is the frame around an empty client area, the same margins runModal adds.
Dialog::Dialog(const char* text) : Window(Rect{0, 0, 11, 29}, text, kCloseBox) {}

void Dialog::close() {
    if (desktop && desktop->top == this) desktop->closeTop();
}

int runModal(Dialog* dialog, i16 clientWidth, i16 clientHeight) {
    Desktop* d = Desktop::current();
    if (!d) {
        delete dialog;
        return 0;
    }
    int result = 0;
    dialog->result = &result;
    DispatchScope scope(d);
    ModalScope modal(d);

    // Centred on the pointer, then pushed wholly onto the screen.
    MouseStatus s = input().mouseState();
    i32 w = clientWidth + 12, h = clientHeight + 30;
    i32 x = s.position.x - w / 2, y = s.position.y - h / 2;
    x = std::max<i32>(std::min<i32>(x, d->screen.x2 - w + 1), d->screen.x1);
    y = std::max<i32>(std::min<i32>(y, d->screen.y2 - h + 1), d->screen.y1);
    dialog->setRect(Rect{i16(x), i16(y), i16(x + w - 1), i16(y + h - 1)});
    d->insert(dialog);
    // Unless the dialog chose otherwise, its first field has the keyboard at
    // once: a number or a name is typed without a click first.
    if (!dialog->children.focused) {
        for (Widget* w = dialog->children.last; w; w = w->previous) {
            auto* field = dynamic_cast<TextField*>(w);
            if (!field || w->disabled() || w->hidden()) continue;
            dialog->children.focused = field;
            field->takeKeyboard();
            break;
        }
    }

    auto open = [&] { return d->top == dialog; };
    while (open()) {
        MouseEvent e;
        while (open() && input().takeMouseEvent(e)) {
            // Events outside the dialog are dropped: nothing else may react.
            if (!dialog->rect.contains(e.point())) continue;
            setDrawingOrigin(dialog->position);
            dialog->mouseEvent(e.point() - dialog->position, e, dialog->position);
        }
        while (open() && input().keyAvailable()) {
            u16 key = input().readKey();
            setDrawingOrigin(dialog->position);
            bool handled = dialog->keyEvent(key, dialog->position);
            if (!handled && key == kKeyEscape && open()) d->closeTop();
        }
        if (!open()) break;
        d->updatePass();
        input().idle();
    }
    return result;
}

} // namespace gui
