#include "tracker/ConfigPages.h"

namespace zk {

void buildSoundPage(gui::WidgetList&) {}

} // namespace zk
