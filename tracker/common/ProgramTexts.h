// The program's three texts: kept scrambled in the program's data, restored
// at entry (and by AppState::reset) into AppState's ProgramTexts.
#pragma once

namespace zk {

void restoreTexts();
const char* bannerLine();            // first banner line; also the name after "Welcome to "
const char* trackerIdentification(); // recorded in saved files, shown in the title bar
const char* secondBannerLine();

} // namespace zk
