// The "Instrument editor" window: the current instrument's samples and their
// settings, the sample map on a six-octave keyboard, the volume and panning
// envelopes, fadeout and automatic vibrato, and the selected sample's
// waveform with its editing operations.
#pragma once

#include "gui/WindowBase.h"

namespace zk {

gui::WindowBase* createInstrumentEditor(gui::Rect rect);

// The instruments changed under the open editor (the instrument list's Add,
// Sub and Clear, a library load): it binds again on its next idle step.
void refreshInstrumentEditor();

// The open instrument editor, or null.
gui::WindowBase* instrumentEditor();

} // namespace zk
