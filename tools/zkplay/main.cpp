// zkplay: the command-line player of the sound library. It plays modules in
// real time through the virtual PC, renders them to WAV files in virtual
// time, prints what they hold, or converts them to another format.
#include "Inspect.h"
#include "Live.h"
#include "Messages.h"
#include "Options.h"
#include "Output.h"
#include "Render.h"
#include "Session.h"
#include "host/NewFile.h"
#include "pc/Machine.h"
#include "sound/MixerLoopGuard.h"
#include "sound/Module.h"
#include "sound/Player.h"
#include "sound/SoundLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double kEndlessSongSeconds = 30 * 60;

int usageError(const std::string& text) {
    // One line and where to look, not the whole help.
    zkplay::report(text);
    zkplay::report("zkplay --help lists the options");
    return 2;
}

// One file of a render: the module into its own output.
int renderFile(zkplay::Options o, const std::string& file, kvb::Module& m, const zkplay::Song& song,
               std::size_t index) {
    std::string name =
        o.files.size() > 1 || !o.outputDir.empty() ? zkplay::renderName(o, index) : o.output;
    zkplay::OutputTarget target;
    std::string error;
    if (!zkplay::resolveOutput(name, o.force, target, error)) {
        zkplay::report(name, error);
        return 1;
    }
    if (!o.quiet && !target.stream && o.files.size() > 1) zkplay::report(file + " -> " + name);
    return o.device == zkplay::Device::Mixer ? zkplay::renderWithMixer(o, m, song, target)
                                             : zkplay::renderWithCard(o, m, song, target);
}

// What --info, --help and --version print is their product: text that did
// not reach standard output (a full disk) fails the run.
int standardOutputWritten(int code) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return code;
    zkplay::report("-", std::string("cannot write: ") + std::strerror(errno ? errno : EIO));
    return code == 0 ? 1 : code;
}

} // namespace

int main(int argc, char** argv) {
    zkplay::Options o;
    std::string error;
    if (!zkplay::parseOptions(argc, argv, o, error)) return usageError(error);
    if (o.mode == zkplay::Mode::Help) {
        std::fputs(zkplay::usageText(), stdout);
        return standardOutputWritten(0);
    }
    if (o.mode == zkplay::Mode::Version) {
        std::fputs(zkplay::versionText(), stdout);
        return standardOutputWritten(0);
    }
    if (o.files.empty() && o.mode == zkplay::Mode::Play) {
        std::string demo = zkplay::findDemo(argv[0]);
        if (!demo.empty()) o.files.push_back(demo);
    }
    if (!zkplay::checkOutputs(o, error)) return usageError(error);
    if (o.files.empty()) return usageError("no module given");
    if (o.mode == zkplay::Mode::Render && o.output == "-" && o.files.size() > 1 && !o.raw)
        return usageError("several WAV files cannot share standard output (--raw can)");
    // Sound data or a module would fill the screen with bytes.
    if ((o.mode == zkplay::Mode::Render || o.mode == zkplay::Mode::Convert) && o.output == "-" &&
        o.outputDir.empty() && ::isatty(STDOUT_FILENO))
        return usageError(o.mode == zkplay::Mode::Convert
                              ? "standard output is a terminal; send the module to a file "
                                "(> out.zkm)"
                              : std::string("standard output is a terminal; send the sound to a "
                                            "file or a program (> out") +
                                    (o.raw ? ".raw" : ".wav") + ", or | aplay)");
    // A folder for the renders that is not there: told once, before any render.
    if (o.mode == zkplay::Mode::Render && !o.outputDir.empty()) {
        struct stat folder {};
        if (::stat(o.outputDir.c_str(), &folder) != 0) {
            zkplay::report(o.outputDir, errno == ENOENT ? "no such folder"
                                                        : zkplay::reason(std::strerror(errno)));
            return 1;
        }
        if (!S_ISDIR(folder.st_mode)) {
            zkplay::report(o.outputDir, "is not a folder");
            return 1;
        }
    }
    // The data has standard output to itself; other text goes to stderr.
    if ((o.mode == zkplay::Mode::Render || o.mode == zkplay::Mode::Convert) && o.output == "-")
        zkplay::reserveStandardOutput();
    if (o.shuffle)
        std::shuffle(o.files.begin(), o.files.end(), std::mt19937(std::random_device{}()));

    // Every write past the file-size limit fails with "file too large".
    host::failWritesPastSizeLimit();

    // Virtual time until real-time play starts: loading and rendering run
    // as fast as the host allows.
    pc::Machine machine(pc::ClockMode::Virtual);
    machine.makeCurrent();
    kvb::resetPlayer();
    // Sample data gets its loop guard as it loads.
    kvb::installLoopGuard();
    zkplay::catchStopSignals();

    zkplay::LivePlayer live(o);
    bool liveOpen = false;
    int code = 0;
    if (o.mode == zkplay::Mode::Info && o.json) zkplay::beginJsonList(o.files.size());
    bool firstInfo = true;
    for (std::size_t i = 0; i < o.files.size() && !zkplay::stopSignal(); ++i) {
        const std::string& file = o.files[i];
        kvb::u8 format = 0;
        kvb::Module* module = zkplay::loadModule(file, &format);
        if (!module) {
            code = 1;
            continue;
        }
        int result = 0;
        if (o.mode == zkplay::Mode::Convert) {
            result = zkplay::convertModule(o, file, *module);
        } else if (o.mode == zkplay::Mode::Info) {
            zkplay::printInfo(file, *module, format, o.json, firstInfo, o);
            firstInfo = false;
        } else {
            zkplay::Song song;
            zkplay::Options each = o;
            // --solo or --mute naming none of the song's tracks would play silence.
            const int tracks = std::clamp<int>(module->trackCount, 0, 32);
            const kvb::u32 all = tracks >= 32 ? ~kvb::u32(0) : (kvb::u32(1) << tracks) - 1;
            if (o.mutedTracks && tracks > 0 && (o.mutedTracks & all) == all)
                zkplay::warn(file, "every one of its " + std::to_string(tracks) +
                                       " tracks is silenced (--mute, --solo)");
            if (!zkplay::chooseSong(o, file, *module, song)) {
                result = 1;
            } else {
                if (!song.length.complete && o.seconds == 0) {
                    // A song that never comes back to a row it played has no end.
                    each.seconds = kEndlessSongSeconds;
                    zkplay::warn(file, "the song does not end; stopping after " +
                                           std::to_string(int(kEndlessSongSeconds / 60)) +
                                           " minutes");
                }
                if (o.mode == zkplay::Mode::Render) {
                    result = renderFile(each, file, *module, song, i);
                } else {
                    if (!liveOpen) liveOpen = live.open();
                    if (!liveOpen) {
                        kvb::destroyModule(module);
                        return 1;
                    }
                    zkplay::LiveResult r = live.play(each, file, *module, song);
                    if (r == zkplay::LiveResult::Failed) result = 1;
                    // p: the file before (the first plays again), after the ++i below.
                    if (r == zkplay::LiveResult::Previous) i = i == 0 ? i - 1 : i - 2;
                    if (r == zkplay::LiveResult::Quit) {
                        kvb::destroyModule(module);
                        break;
                    }
                }
            }
        }
        if (result) code = result;
        kvb::destroyModule(module);
        // The next song starts anew, wherever this one was left.
        if (o.mode == zkplay::Mode::Play || o.mode == zkplay::Mode::Render) kvb::resetPlayer();
    }
    if (o.mode == zkplay::Mode::Info && o.json) zkplay::endJsonList(o.files.size());
    if (o.mode == zkplay::Mode::Info) code = standardOutputWritten(code);
    // A recording asked for (ZK_AUDIO=wav:) that could not be written.
    if (!live.close() && code == 0) code = 1;
    zkplay::releaseStopSignals();
    return zkplay::exitCodeAfterSignal(code);
}
