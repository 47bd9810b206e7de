// zkplay: the command-line player of the sound library. It plays a module in
// real time through the virtual PC, renders it to a WAV file in virtual
// time, prints what it holds, or converts it to another format.
#include "Inspect.h"
#include "Live.h"
#include "Options.h"
#include "Render.h"
#include "Session.h"
#include "pc/Machine.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Module.h"
#include "sound/Player.h"
#include "sound/SongLength.h"
#include "sound/SoundLibrary.h"

#include <cstdio>

namespace {
constexpr double kEndlessSongSeconds = 30 * 60;
} // namespace

int main(int argc, char** argv) {
    zkplay::Options o;
    std::string error;
    if (!zkplay::parseOptions(argc, argv, o, error)) {
        std::fprintf(stderr, "zkplay: %s\n%s", error.c_str(), zkplay::usageText());
        return 2;
    }
    if (o.mode == zkplay::Mode::Help) {
        std::fputs(zkplay::usageText(), stdout);
        return 0;
    }
    if (o.file.empty() && o.mode == zkplay::Mode::Play) o.file = zkplay::findDemo(argv[0]);
    if (o.file.empty()) {
        std::fprintf(stderr, "zkplay: no module given\n%s", zkplay::usageText());
        return 2;
    }

    // Virtual time until real-time play starts: loading and rendering run
    // as fast as the host allows.
    pc::Machine machine(pc::ClockMode::Virtual);
    machine.makeCurrent();
    kvb::resetPlayer();
    // Sample data gets its loop guard as it loads.
    kvb::installLoopGuard();

    kvb::u8 format = 0;
    kvb::Module* module = zkplay::loadModule(o.file, &format);
    if (!module) return 1;

    int code = 0;
    if (o.mode == zkplay::Mode::Convert) {
        code = zkplay::convertModule(*module, o.output);
    } else {
        kvb::SongLength length = kvb::measureSongLength(*module);
        if (!length.complete && o.seconds == 0 && o.mode != zkplay::Mode::Info) {
            // A song that never comes back to a row it played has no end.
            o.seconds = kEndlessSongSeconds;
            std::fprintf(stderr, "zkplay: the song does not end; stopping after %d minutes\n",
                         int(kEndlessSongSeconds / 60));
        }
        if (o.mode == zkplay::Mode::Info) zkplay::printInfo(*module, format, length);
        else if (o.mode == zkplay::Mode::Render && o.device == zkplay::Device::Mixer)
            code = zkplay::renderWithMixer(o, *module, length);
        else if (o.mode == zkplay::Mode::Render) code = zkplay::renderWithCard(o, *module, length);
        else code = zkplay::playLive(o, *module, length);
    }
    kvb::destroyModule(module);
    return code;
}
