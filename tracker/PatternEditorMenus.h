// The pattern editor's menus ("Block", "Track", "Pattern" and the entry
// mode) and the dialogs they open.
#pragma once

#include "gui/MenuList.h"
#include "tracker/PatternOps.h"

namespace zk {

class PatternEditor;

gui::MenuList* makeRegionMenu(PatternEditor* editor, RegionKind kind);
gui::MenuList* makeEntryModeMenu(PatternEditor* editor);

} // namespace zk
