// The "Advanced paste" dialog: the transparent switch and the mask of the
// fields a paste copies. The check boxes edit the settings themselves.
#pragma once

namespace zk {

// True after "OK".
bool runAdvancedPasteDialog();

} // namespace zk
