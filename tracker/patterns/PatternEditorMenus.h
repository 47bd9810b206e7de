// The pattern editor's menus ("Block", "Track", "Pattern" and the entry
// mode) and the dialogs they open.
#pragma once

#include "gui/Dialog.h"
#include "gui/MenuList.h"
#include "tracker/common/PatternOps.h"

namespace zk {

class PatternEditor;

gui::MenuList* makeRegionMenu(PatternEditor* editor, RegionKind kind);
gui::MenuList* makeEntryModeMenu(PatternEditor* editor);

// Runs one of the editor's dialogs with the command and note keys off, so
// what is typed there stays there.
int runEditorDialog(gui::Dialog* dialog, gui::i16 clientWidth, gui::i16 clientHeight);

} // namespace zk
