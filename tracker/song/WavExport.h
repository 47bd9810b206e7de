// The song as audio: rendered from its first position to its end through the
// software mixer at 44100 Hz, 16-bit stereo, in virtual time, into a WAV
// file (or one file per track, each with only that track sounding). The
// tracker's own playback is set aside while the export renders and goes on
// afterwards as it was.
#pragma once

#include "sound/Module.h"

#include <string>

namespace zk {

constexpr kvb::u32 kExportRate = 44100;
// A song that never comes back to a row ends here.
constexpr kvb::u32 kExportLongestSeconds = 30 * 60;

enum class ExportOutcome { Done, Cancelled, Failed };

// How the export's mixer reads between sample values (kvb::MixerInterpolation)
// and whether it ramps volumes; the tracker's own mixer keeps its choice.
struct ExportMixing {
    int interpolation = 0;
    bool ramp = false;
};

// Called now and then with the part done (0..1); false cancels the export.
using ExportProgress = bool (*)(void* context, double done);

// "C:\OUT\SONG.WAV", track 0 -> "C:\OUT\SONG_01.WAV".
std::string trackFileName(const std::string& path, int track);

// Renders `song` into `path` (with `perTrack`, into one file per track in
// use, named by trackFileName). `amplification` as the mixer takes it (128 =
// unity). A cancelled or failed export leaves no file of its own and any
// file it was to replace as it was.
ExportOutcome exportWav(kvb::Module& song, const std::string& path, kvb::u16 amplification,
                        bool perTrack, ExportProgress progress = nullptr, void* context = nullptr,
                        const ExportMixing& mixing = ExportMixing{});

} // namespace zk
