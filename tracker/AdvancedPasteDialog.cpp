/*
 * Builds the dialog around pointers to the live settings: the transparent switch in the
 * configuration and the six flags of the paste mask. No values are copied in or out, so a new mask
 * field needs just a row in the table and room in the frame.
 */
#include "tracker/AdvancedPasteDialog.h"

#include "gui/CheckBox.h"
#include "gui/Dialog.h"
#include "gui/DialogButton.h"
#include "gui/GroupFrame.h"
#include "tracker/AppState.h"
#include "tracker/PatternEditorMenus.h"
#include "tracker/PatternOps.h"

namespace zk {

bool runAdvancedPasteDialog() {
    using gui::Point;
    using gui::Rect;
    PasteMask& mask = pasteMask();
    auto* dialog = new gui::Dialog("Advanced paste");
    dialog->add(new gui::CheckBox(&app().config.transparentPaste, Point{8, 8}, "Transparent"));
    dialog->add(new gui::GroupFrame(Rect{8, 32, 184, 152}, "Mask"));
    // flag, y, label
    const struct {
        gui::u8* flag;
        gui::i16 y;
        const char* label;
    } boxes[] = {{&mask.note, 48, "Note"},
                 {&mask.instrument, 64, "Instrument number"},
                 {&mask.leftCommand, 80, "Left command"},
                 {&mask.leftParameter, 96, "Left parameter"},
                 {&mask.rightCommand, 112, "Right command"},
                 {&mask.rightParameter, 128, "Right parameter"}};
    for (const auto& b : boxes)
        dialog->add(new gui::CheckBox(b.flag, Point{16, b.y}, b.label));
    dialog->add(new gui::DialogButton(Rect{48, 160, 111, 179}, "OK", 1));
    dialog->add(new gui::DialogButton(Rect{120, 160, 183, 179}, "Cancel", 2));
    // 1 is the code given to the OK button above; any other result counts as not confirmed.
    return runEditorDialog(dialog, 192, 188) == 1;
}

} // namespace zk
