#include "Inspect.h"

#include "Session.h"
#include "pc/Dos.h"
#include "sound/ZkmFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/ModFormat.h"
#include "sound/formats/XmFormat.h"

#include <cctype>
#include <cstdio>

namespace zkplay {

void printInfo(const kvb::Module& m, kvb::u8 format, const kvb::SongLength& length) {
    unsigned samples = 0;
    for (unsigned i = 0; i < m.instrumentCount; ++i) samples += m.instruments[i].sampleCount;
    std::printf("format: %s\n", formatName(format));
    std::printf("name: %s\n", m.songName);
    std::printf("tracks: %d\n", int(m.trackCount));
    std::printf("positions: %u\n", unsigned(m.positionCount));
    std::printf("patterns: %u\n", unsigned(m.patternCount));
    std::printf("instruments: %u\n", unsigned(m.instrumentCount));
    std::printf("samples: %u\n", samples);
    std::printf("duration: %.3f\n", length.seconds);
}

int convertModule(kvb::Module& m, const std::string& out) {
    std::string ext = kvb::splitPath(out).extension;
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".zkm" && ext != ".mod" && ext != ".xm") {
        std::fprintf(stderr, "zkplay: %s: the extension must be .zkm, .mod or .xm\n", out.c_str());
        return 1;
    }
    // Written beside the target first: a failed save leaves the old file alone.
    std::string temporary = out + ".part";
    kvb::FileError = kvb::kFileOk;
    pc::dos::Handle h = pc::dos::open(temporary, pc::dos::OpenMode::Create);
    kvb::u8 result = kvb::kCannotWrite;
    if (h != pc::dos::kInvalidHandle) {
        if (ext == ".zkm") result = kvb::writeZkmModule(h, m);
        else if (ext == ".mod") result = kvb::writeModModule(h, m);
        else result = kvb::writeXmModule(h, m);
        if (!pc::dos::close(h) && result == kvb::kFileOk) result = kvb::kCannotWrite;
    }
    if (result == kvb::kFileOk) {
        if (pc::dos::exists(out)) pc::dos::remove(out);
        if (!pc::dos::rename(temporary, out)) result = kvb::kCannotWrite;
    }
    if (result != kvb::kFileOk) {
        pc::dos::remove(temporary);
        std::fprintf(stderr, "Error while saving %s :\n%s.\n", out.c_str(), kvb::fileErrorMessage(result));
        return 1;
    }
    return 0;
}

} // namespace zkplay
