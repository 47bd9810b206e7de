/*
 * Maps a window kind to the function that creates its window, and opens windows through that
 * table. The three open functions look the kind up with windowKindInfo and hand its factory to the
 * shared helpers, which do the placing and raising. A new kind needs an entry here, or opening it
 * just returns null.
 */
#include "tracker/frame/WindowRegistry.h"

#include "tracker/help/HelpWindow.h"
#include "tracker/instruments/InstrumentEditor.h"
#include "tracker/instruments/InstrumentLibrary.h"
#include "tracker/instruments/InstrumentList.h"
#include "tracker/monitors/ChannelsWindow.h"
#include "tracker/monitors/ScopesWindow.h"
#include "tracker/patterns/PatternEditor.h"
#include "tracker/song/ModuleVars.h"
#include "tracker/song/OrderEditor.h"

#include <array>

namespace zk {

namespace {

// kind, main-menu label, factory; their places are in common/TrackerWindow
const std::array<WindowKindInfo, 9> kWindowKinds = {{
    {kKindHelp, "Help", createHelpWindow},
    {kKindPatternEditor, "Pattern editor", createPatternEditor},
    {kKindInstrumentList, "Instrument list", createInstrumentList},
    {kKindInstrumentEditor, "Instrument editor", createInstrumentEditor},
    {kKindOrder, "Order", createOrderEditor},
    {kKindModuleVars, "Module vars", createModuleVarsWindow},
    {kKindChannels, "Channels", createChannelsWindow},
    {kKindScopes, "Scopes", createScopesWindow},
    {kKindInstrumentLibrary, nullptr, createInstrumentLibrary},
}};

} // namespace

// A linear search that returns a pointer into the constant table, so the result stays valid and
// must not be freed.
const WindowKindInfo* windowKindInfo(int kind) {
    for (const WindowKindInfo& info : kWindowKinds)
        if (info.kind == kind) return &info;
    return nullptr;
}

gui::WindowBase* openWindow(int kind) {
    const WindowKindInfo* info = windowKindInfo(kind);
    return info ? openKindWindow(kind, info->create) : nullptr;
}

// The helper gets the address of this function's own copy of the rectangle, which is valid only
// during the call.
gui::WindowBase* openWindowAt(int kind, gui::Rect wanted) {
    const WindowKindInfo* info = windowKindInfo(kind);
    return info ? openKindWindow(kind, info->create, &wanted) : nullptr;
}

// Goes through openAnotherWindow, since openKindWindow would raise the open one.
gui::WindowBase* openNewWindow(int kind) {
    const WindowKindInfo* info = windowKindInfo(kind);
    return info ? openAnotherWindow(kind, info->create) : nullptr;
}

} // namespace zk
