/*
 * Detaches the host's input before deleting it, so no dangling pointer stays installed.
 */
#include "tracker/common/HostLink.h"

#include "gui/Input.h"
#include "tracker/common/AppState.h"

namespace zk {

void removeHostInput() {
    if (!app().host.input) return;
    gui::setInput(nullptr);
    delete app().host.input;
    app().host.input = nullptr;
}

} // namespace zk
