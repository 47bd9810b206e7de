// The waveform operations of the instrument editor's "Wave" page, apart from
// the window so they are tested on a sample without a screen. Positions are
// in frames (one value: a byte, or two for 16-bit data); a selection is the
// half-open range [from, to). The sample's storage is replaced through the
// sound library, so the mixer and a wavetable card play what was made.
#pragma once

#include "sound/Module.h"

#include <vector>

namespace zk {

using kvb::i32;
using kvb::u32;
using kvb::u8;

struct FrameRange {
    u32 from = 0;
    u32 to = 0;
    bool empty() const { return to <= from; }
    u32 size() const { return empty() ? 0 : to - from; }
};

enum class WaveOperation { Cut, Copy, Paste, Crop, Silence, Reverse, Normalise, FadeIn, FadeOut };

// Frames of a sample (its length in values).
u32 sampleFrames(const kvb::Sample& sample);
// One value of the data scaled to 16 bits (8-bit values shifted up).
i32 frameValue(const kvb::Sample& sample, u32 frame);

class SampleEdit {
  public:
    // Applies the operation to the selection (Silence, Reverse, Normalise and
    // the fades take the whole sample when nothing is selected). Afterwards
    // the selection covers what the operation left (a paste selects what it
    // put in, a cut or crop leaves none). False when nothing changed: no
    // data, no selection where one is needed, an empty clipboard, a silent
    // sample to normalise, or memory short.
    bool apply(kvb::Sample& sample, WaveOperation operation, FrameRange& selection);
    // Gives the sample back as it was before the last operation on it.
    bool undo(kvb::Sample& sample);
    bool canUndo(const kvb::Sample* sample) const { return sample && undoSample_ == sample; }
    bool hasClipboard() const { return !clipboard_.empty(); }
    // The sample records may move (the instrument changed): undo ends.
    void forgetUndo();

  private:
    struct Snapshot {
        std::vector<u8> bytes;
        u32 loopBegin = 0;
        u32 loopEnd = 0;
    };
    // The clipboard keeps values scaled to 16 bits so that it pastes into
    // 8-bit and 16-bit samples alike.
    std::vector<i32> clipboard_;
    const kvb::Sample* undoSample_ = nullptr;
    Snapshot undo_;
};

} // namespace zk
