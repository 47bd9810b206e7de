/*
 * Builds the dialog from a table of controls and reports whether it was left by "OK". The check
 * boxes receive the addresses of the shared paste mask and of the transparent setting in the
 * configuration, so no values are copied in or out here and the result only tells the caller
 * whether to go on.
 */
#include "tracker/patterns/AdvancedPasteDialog.h"

#include "gui/CheckBox.h"
#include "gui/Dialog.h"
#include "gui/DialogButton.h"
#include "gui/GroupFrame.h"
#include "tracker/common/AppState.h"
#include "tracker/common/PatternOps.h"
#include "tracker/patterns/PatternEditorMenus.h"

namespace zk {

bool runAdvancedPasteDialog() {
    using gui::Point;
    using gui::Rect;
    PasteMask& mask = pasteMask();
    auto* dialog = new gui::Dialog("Advanced paste");
    gui::u8* const transparent = &app().config.transparentPaste;
    // A check box's place is its corner; a button's value is what it ends
    // the dialog with.
    enum class Kind : gui::u8 { Check, Group, Button };
    // `flag` is set for check boxes only and null for the group and the buttons; `value` matters
    // for buttons only.
    struct Control {
        const char* name;
        Kind kind;
        Rect place;
        gui::u8* flag;
        int value;
    };
    // clang-format off
    const Control controls[] = {
        // name               kind          place                 flag                   value
        {"Transparent",       Kind::Check,  {8, 8, 8, 8},         transparent,           0},
        {"Mask",              Kind::Group,  {8, 32, 184, 152},    {},                    0},
        {"Note",              Kind::Check,  {16, 48, 16, 48},     &mask.note,            0},
        {"Instrument number", Kind::Check,  {16, 64, 16, 64},     &mask.instrument,      0},
        {"Left command",      Kind::Check,  {16, 80, 16, 80},     &mask.leftCommand,     0},
        {"Left parameter",    Kind::Check,  {16, 96, 16, 96},     &mask.leftParameter,   0},
        {"Right command",     Kind::Check,  {16, 112, 16, 112},   &mask.rightCommand,    0},
        {"Right parameter",   Kind::Check,  {16, 128, 16, 128},   &mask.rightParameter,  0},
        {"OK",                Kind::Button, {48, 160, 111, 179},  {},                    1},
        {"Cancel",            Kind::Button, {120, 160, 183, 179}, {},                    2},
    };
    // clang-format on
    for (const Control& c : controls) {
        // The controls are added in table order, the group frame before the boxes that lie inside
        // it.
        switch (c.kind) {
        case Kind::Check:
            dialog->add(new gui::CheckBox(c.flag, Point{c.place.x1, c.place.y1}, c.name));
            break;
        case Kind::Group:
            dialog->add(new gui::GroupFrame(c.place, c.name));
            break;
        case Kind::Button:
            dialog->add(new gui::DialogButton(c.place, c.name, c.value));
            break;
        }
    }
    // 1 is the value of "OK" in the table. "Cancel" gives 2, and any other result counts as not
    // confirmed as well.
    return runEditorDialog(dialog, 192, 188) == 1;
}

} // namespace zk
