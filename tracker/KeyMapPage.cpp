#include "tracker/ConfigPages.h"

namespace zk {

void buildKeyMapPage(gui::WidgetList&) {}

} // namespace zk
