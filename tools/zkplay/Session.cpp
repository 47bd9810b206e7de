#include "Session.h"

#include "sound/Mixer.h"
#include "sound/Player.h"
#include "sound/SoundDevice.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"

#include <cstdio>
#include <filesystem>

namespace zkplay {

namespace {

kvb::u32 g_limit = 0;
kvb::u32 g_ticks = 0;
bool g_ended = false;
pc::u64 g_endFrame = 0;

} // namespace

kvb::Module* loadModule(const std::string& file, kvb::u8* format) {
    kvb::Module* m = kvb::LoadModule(file, format);
    if (!m) {
        std::fprintf(stderr, "Error while loading %s :\n%s.\n", file.c_str(),
                     kvb::fileErrorMessage(kvb::FileError));
    }
    return m;
}

const char* formatName(kvb::u8 format) {
    switch (format) {
    case kvb::FORMAT_S3M: return "S3M";
    case kvb::FORMAT_XM: return "XM";
    case kvb::FORMAT_ZKM: return "ZKM";
    case kvb::FORMAT_MOD: return "MOD";
    default: return "?";
    }
}

void applySettings(const Options& o) {
    kvb::deviceSettings.mixFrequency = kvb::u16(o.rate);
    kvb::deviceSettings.amplification = kvb::u16(o.amplification);
}

kvb::u16 wantedOutputMode(const Options& o) {
    kvb::u16 mode = kvb::CAP_SOFTWARE_MIXING | kvb::CAP_DEVICE_MEMORY;
    if (!o.mono) mode |= kvb::CAP_STEREO;
    if (!o.eightBit) mode |= kvb::CAP_16BIT;
    return mode;
}

void countTicks(kvb::u32 limit) {
    g_limit = limit;
    g_ticks = 0;
    g_ended = false;
    g_endFrame = 0;
}

void countingTick() {
    if (g_limit && g_ticks >= g_limit) {
        if (!g_ended) g_endFrame = kvb::mixerFramesRendered();
        g_ended = true;
        return;
    }
    ++g_ticks;
    kvb::playerTick();
}

bool songEnded() { return g_ended; }
kvb::u32 ticksPlayed() { return g_ticks; }
pc::u64 endFrame() { return g_endFrame; }

std::string findDemo(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::canonical(fs::path(argv0), ec);
    if (ec) return "";
    fs::path bin = exe.parent_path();
    for (const fs::path& p : {bin.parent_path() / "data" / "demo.zkm",
                              bin.parent_path().parent_path().parent_path() / "data" / "demo.zkm"}) {
        if (fs::exists(p, ec)) return p.string();
    }
    return "";
}

} // namespace zkplay
