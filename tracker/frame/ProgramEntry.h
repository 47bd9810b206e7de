// The program's entry: its three texts, the banner, the help option, and
// the song that start-up begins with.
#pragma once

#include "sound/Module.h"
#include "tracker/frame/CommandLine.h"

namespace zk {

// The console the entry writes to before the graphics screen exists.
struct Console {
    void (*clear)();                 // clear the text screen
    void (*print)(const char* text); // a message, followed by a newline
};

// The help text, exactly as printed (print adds the trailing newline).
extern const char* const HELP_TEXT;

// The three texts kept scrambled in the program's data, restored at start.
void restoreTexts();
const char* bannerLine();            // first banner line; also the name after "Welcome to "
const char* trackerIdentification(); // recorded in saved files, shown in the title bar
const char* secondBannerLine();

// Steps of the entry in their order: texts (the identification becomes the
// sound library's), banner, arguments kept, help. Returns the exit code when
// the program ends here (the help option), -1 to go on with start-up.
int programEntry(int count, char** arguments, const Console& console);

// The process-wide current song. createSong makes a new empty module the
// current one (destroying the previous one); null until then.
kvb::Module* currentSong();
bool createSong();
// Makes `song` the current one, destroying the previous one.
void setCurrentSong(kvb::Module* song);
void destroySong();

} // namespace zk
