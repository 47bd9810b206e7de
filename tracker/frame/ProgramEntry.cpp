/*
 * Runs the part of the program that needs only the text console. The texts are restored first,
 * because the identification handed to the sound library and the two banner lines are taken after
 * that. The arguments are stored before the help check, so that runTracker can later build its own
 * CommandLine from them.
 */
#include "tracker/frame/ProgramEntry.h"

#include "sound/SoundLibrary.h"
#include "tracker/common/ProgramFiles.h"
#include "tracker/common/ProgramTexts.h"

#include <cstring>

namespace zk {

const char* const HELP_TEXT = "\nCommand line options :\n/Sx     Sound device :\n\t0 : "
                              "Silence\n\t1 : Sound Blaster\n\t2 : Gravis "
                              "Ultrasound\n        3 : AMD InterWave\n/Axxx   Sound device "
                              "address\n/Ixx    Sound device IRQ\n/Dx     "
                              "Sound device DMA\n/Bxxxxx DMA buffer size (256-32768)\n/T\tUse PC "
                              "timer for playing (GUS)\n/F      Disable "
                              "linear frame buffer\n\t";

int programEntry(int count, char** arguments, const Console& console) {
    restoreTexts();
    kvb::setIdentificationText(trackerIdentification());
    console.clear();
    console.print(bannerLine());
    console.print(secondBannerLine());
    setProgramArguments(count, arguments);
    CommandLine line(count, arguments);
    bool longHelp = false;
    // Argument 0 is skipped and null entries are passed over. The word must match exactly, so
    // "--helpme" does not count.
    for (int i = 1; i < count; ++i)
        if (arguments[i] && std::strcmp(arguments[i], "--help") == 0) longHelp = true;
    if (longHelp || line.hasOption("?") || line.hasOption("h")) {
        console.print(HELP_TEXT);
        return 0;
    }
    return -1;
}

} // namespace zk
