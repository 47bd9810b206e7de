#include "Options.h"

#include <cstdlib>
#include <cstring>

namespace zkplay {

namespace {

bool parseUnsigned(const char* text, unsigned low, unsigned high, unsigned& out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    if (!end || *end || end == text || v < low || v > high) return false;
    out = unsigned(v);
    return true;
}

bool parseDevice(const std::string& name, Device& out) {
    struct Row {
        const char* name;
        Device device;
    } rows[] = {{"auto", Device::Auto},       {"mixer", Device::Mixer},   {"none", Device::None},
                {"0", Device::None},          {"sb", Device::SoundBlaster}, {"1", Device::SoundBlaster},
                {"gus", Device::Gus},         {"2", Device::Gus},         {"interwave", Device::InterWave},
                {"3", Device::InterWave}};
    for (const Row& r : rows) {
        if (name == r.name) {
            out = r.device;
            return true;
        }
    }
    return false;
}

} // namespace

const char* usageText() {
    return "usage: zkplay [options] FILE\n"
           "  plays a module (ZKM, MOD, S3M, XM) in real time; Ctrl-C stops\n"
           "  --render OUT.wav  render to a WAV file instead, in virtual time\n"
           "  --seconds S       stop after S seconds (default: when the song ends)\n"
           "  --device D        auto, none, sb, gus, interwave (or 0-3, as /S);\n"
           "                    mixer renders without a card (the default of --render)\n"
           "  --rate HZ         mixing rate, 4000-65535 (default 44100)\n"
           "  --mono            mono output\n"
           "  --8bit            8-bit output\n"
           "  --amp N           amplification, 1-1024, 128 = unity (default 128)\n"
           "  --info            print what the module holds and how long it plays\n"
           "  --convert OUT     save the module as OUT (.zkm, .mod or .xm)\n"
           "Environment: ZK_CARDS (cards installed), ZK_AUDIO (sdl, wav:FILE, null).\n";
}

const char* deviceName(Device device) {
    switch (device) {
    case Device::Auto: return "auto";
    case Device::Mixer: return "mixer";
    case Device::None: return "none";
    case Device::SoundBlaster: return "sb";
    case Device::Gus: return "gus";
    case Device::InterWave: return "interwave";
    }
    return "?";
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    bool modeGiven = false;
    auto setMode = [&](Mode m) {
        if (modeGiven && o.mode != m) {
            error = "--render, --info and --convert exclude each other";
            return false;
        }
        o.mode = m;
        modeGiven = true;
        return true;
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                error = a + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            o.mode = Mode::Help;
            return true;
        } else if (a == "--render") {
            const char* v = value("a file name");
            if (!v || !setMode(Mode::Render)) return false;
            o.output = v;
        } else if (a == "--convert") {
            const char* v = value("a file name");
            if (!v || !setMode(Mode::Convert)) return false;
            o.output = v;
        } else if (a == "--info") {
            if (!setMode(Mode::Info)) return false;
        } else if (a == "--seconds") {
            const char* v = value("a number of seconds");
            if (!v) return false;
            char* end = nullptr;
            o.seconds = std::strtod(v, &end);
            if (!end || *end || !(o.seconds > 0) || o.seconds > 36000) {
                error = std::string("bad number of seconds: ") + v;
                return false;
            }
        } else if (a == "--device") {
            const char* v = value("a device");
            if (!v) return false;
            if (!parseDevice(v, o.device)) {
                error = std::string("unknown device: ") + v;
                return false;
            }
            o.deviceGiven = true;
        } else if (a == "--rate") {
            const char* v = value("a rate");
            if (!v || !parseUnsigned(v, 4000, 65535, o.rate)) {
                if (v) error = std::string("bad rate: ") + v;
                return false;
            }
        } else if (a == "--amp") {
            const char* v = value("an amplification");
            if (!v || !parseUnsigned(v, 1, 1024, o.amplification)) {
                if (v) error = std::string("bad amplification: ") + v;
                return false;
            }
        } else if (a == "--mono") {
            o.mono = true;
        } else if (a == "--8bit") {
            o.eightBit = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            error = "unknown option: " + a;
            return false;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            error = "more than one module given: " + a;
            return false;
        }
    }
    if (!o.deviceGiven && o.mode == Mode::Render) o.device = Device::Mixer;
    if (o.device == Device::Mixer && o.mode == Mode::Play) {
        error = "--device mixer only renders (use --render)";
        return false;
    }
    return true;
}

} // namespace zkplay
