// zktrack: the tracker on the virtual PC. The host side (host/TrackerHost.h)
// sets up the machine (cards from ZK_CARDS, sound from ZK_AUDIO, screen from
// ZK_VIDEO) and the host's links (signals, the window's close button, title
// and icon, dropped files, MIDI input, scripted input); everything else is the
// program's own entry and start-up.
//
// Without a module on the command line the tracker starts with the demo song
// built into it. ZK_SCRIPT=FILE runs the tracker in virtual time (in real time
// with ZK_CLOCK=real), fed by the script's input events (see host/Script.h).
#include "DemoSong.h"

#include "host/TrackerHost.h"
#include "tracker/frame/AppIcon.h"
#include "tracker/frame/HostLink.h"
#include "tracker/frame/ProgramEntry.h"
#include "tracker/frame/Startup.h"

int main(int argc, char** argv) {
    host::TrackerHost host;
    if (int code = host.begin(argv); code != 0) return code;

    const zk::Console console{host::TrackerHost::clearConsole, host::TrackerHost::printLine};
    int code = zk::programEntry(argc, argv, console);
    if (code >= 0) return code;

    if (int failed = host.open("ZK Tracker", 64, zk::drawAppIcon(64), zk::demoSongData(),
                               zk::demoSongSize()))
        return failed;
    zk::HostLink link;
    link.endRequested = host::TrackerHost::endRequested;
    link.takeCloseRequests = host::TrackerHost::takeCloseRequests;
    link.setTitle = host::TrackerHost::setTitle;
    link.terminalAvailable = host::TrackerHost::terminalAvailable;
    link.takeDroppedFile = host::TrackerHost::takeDroppedFile;
    // A scripted run starts as on any machine, whatever display it has.
    if (!host.scripted()) link.displaySize = host::TrackerHost::displaySize;
    zk::setHostLink(link);
    zk::setDefaultModule(host.demoPath().c_str());

    host.start();
    return host.finish(zk::runTracker(console));
}
