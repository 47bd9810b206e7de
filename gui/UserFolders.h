// The user's own folders on the host, as DOS paths the program can open: the
// cache folder for files that can always be made again (the title caches),
// and the data folder for what must survive (rescue copies). They are read
// from the environment the DOS passes through, as the host's desktops name
// them.
#pragma once

#include <string>

namespace gui {

// "C:\home\user\.cache\zktrack": $XDG_CACHE_HOME/zktrack, else
// $HOME/.cache/zktrack; "" when neither names an absolute folder.
std::string userCacheFolder();
// $XDG_DATA_HOME/zktrack, else $HOME/.local/share/zktrack; "" as above.
std::string userDataFolder();

// The DOS path of a host path ("/home/user" is "C:\home\user").
std::string dosPathOfHost(const std::string& hostPath);

// Makes every missing folder of a DOS path; true when the folder exists then.
bool makeFolders(const std::string& path);

} // namespace gui
