// What the program does with the host's requests (common/HostLink): ending
// when the host asks, the close button, the window's title.
#pragma once

#include "tracker/common/HostLink.h"

namespace zk {

void setHostLink(const HostLink& link);
const HostLink& hostLink();

// True once the host has asked the program to end: every waiting loop ends
// (the program's input answers Esc) and the exit sequence follows.
bool hostAsksToEnd();

// Installs the program's input over the system's: it watches the host's
// requests at every turn of every loop (removeHostInput takes it away).
void installHostInput();

// One turn of the host's requests (the main loop and waiting loops call it).
void pollHost();

} // namespace zk
