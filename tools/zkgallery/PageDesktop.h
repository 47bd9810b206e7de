// What the toolkit's gallery pages share: a desktop over the whole screen in
// the background colour, and a loop that runs it in the window.
#pragma once

#include "gui/Desktop.h"

namespace host {
class Video;
}

namespace gallery {

// A fresh desktop (the previous one is deleted), background painted.
gui::Desktop& newDesktop();
gui::Desktop* currentDesktop();
// Routes the mouse and the keys to the desktop until the window closes or
// Esc reaches the desktop unhandled.
void runDesktop(host::Video& video);

} // namespace gallery
