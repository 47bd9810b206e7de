// The "Instrument list" window: the song's instruments by number and name,
// where the current instrument is chosen and renamed, instruments appended,
// removed and reset, and the instrument editor opened.
#pragma once

#include "gui/WindowBase.h"

namespace zk {

gui::WindowBase* createInstrumentList(gui::Rect rect);

} // namespace zk
