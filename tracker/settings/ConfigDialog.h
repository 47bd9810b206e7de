// The "Configuration" window: directories, display, sound and key map pages.
#pragma once

namespace zk {

void openConfigDialog();

} // namespace zk
