/*
 * Edits a sample by reading it into a vector of 16-bit-scaled values, changing that copy and
 * handing the result back to the sound library in one replacement. Loop points are carried along
 * in frames and turned back into bytes at the end. The clipboard outlives the single operation,
 * while undo holds one step for one sample, known by its address.
 */
#include "tracker/common/SampleEdit.h"

#include "sound/SampleEditing.h"

#include <algorithm>
#include <cstdlib>

namespace zk {

using kvb::i16;
using kvb::i64;
using kvb::i8;
using kvb::u16;

namespace {

bool wide(const kvb::Sample& s) {
    return (s.flags & kvb::SAMPLE_16BIT) != 0;
}

// The sample's values scaled to 16 bits, and back into its own width.
std::vector<i32> readValues(const kvb::Sample& s) {
    std::vector<i32> v(sampleFrames(s));
    for (u32 i = 0; i < v.size(); ++i)
        v[i] = frameValue(s, i);
    return v;
}

std::vector<u8> toBytes(const std::vector<i32>& values, bool sixteen) {
    std::vector<u8> out(values.size() * (sixteen ? 2 : 1));
    for (size_t i = 0; i < values.size(); ++i) {
        i32 v = std::clamp(values[i], -32768, 32767);
        if (sixteen) {
            out[2 * i] = u8(v & 0xFF);
            out[2 * i + 1] = u8((v >> 8) & 0xFF);
        } else {
            // For example -300 gives -1, where a shift would give -2. A value read from 8-bit data
            // and left unchanged comes back exactly.
            out[i] = u8(i8(v / 256)); // toward zero, so both signs scale alike
        }
    }
    return out;
}

// Loop points (in frames) after frames [a, b) were removed.
u32 afterRemove(u32 p, u32 a, u32 b) {
    // With [10, 20) removed, 5 stays, 15 falls to 10 and 25 becomes 15.
    return p < a ? p : (p >= b ? p - (b - a) : a);
}
// After n frames were put in at a.
u32 afterInsert(u32 p, u32 a, u32 n) {
    // A point exactly at a stays, so a loop beginning there takes in the new frames and a loop
    // ending there does not grow.
    return p > a ? p + n : p;
}

} // namespace

u32 sampleFrames(const kvb::Sample& s) {
    u32 bytes = kvb::sampleDataLimit(s);
    // An odd last byte of 16-bit data makes no frame and is dropped.
    return wide(s) ? bytes / 2 : bytes;
}

i32 frameValue(const kvb::Sample& s, u32 frame) {
    // The low byte comes first, and the cast through i16 brings back the sign. The caller keeps
    // frame below sampleFrames.
    if (wide(s)) return i32(i16(u16(s.data[2 * frame] | s.data[2 * frame + 1] << 8)));
    return i32(i8(s.data[frame])) * 256;
}

bool SampleEdit::apply(kvb::Sample& s, WaveOperation op, FrameRange& sel) {
    if (!s.data) return false;
    const u32 frames = sampleFrames(s);
    const u32 unit = wide(s) ? 2 : 1;
    // The end is limited before the start, which is then held to it. The caller's selection keeps
    // these limits even when the operation returns false.
    sel.to = std::min(sel.to, frames);
    sel.from = std::min(sel.from, sel.to);
    std::vector<i32> v = readValues(s);
    u32 loopBegin = s.loopBegin / unit, loopEnd = s.loopEnd / unit;
    FrameRange range = sel;
    const bool wholeWhenEmpty = op == WaveOperation::Silence || op == WaveOperation::Reverse ||
                                op == WaveOperation::Normalise || op == WaveOperation::FadeIn ||
                                op == WaveOperation::FadeOut;
    // Only the working range grows to the whole sample; the selection stays empty and is handed
    // back so.
    if (range.empty() && wholeWhenEmpty) range = FrameRange{0, frames};
    // Paste may go on with an empty range, which makes it a plain insertion at range.from.
    if (op != WaveOperation::Paste && range.empty()) return false;
    auto first = v.begin() + range.from, last = v.begin() + range.to;
    FrameRange after = sel;

    switch (op) {
    case WaveOperation::Copy:
        clipboard_.assign(first, last);
        return true; // the sample is left alone
    case WaveOperation::Cut:
        clipboard_.assign(first, last);
        v.erase(first, last);
        loopBegin = afterRemove(loopBegin, range.from, range.to);
        loopEnd = afterRemove(loopEnd, range.from, range.to);
        after = FrameRange{range.from, range.from};
        break;
    case WaveOperation::Paste: {
        if (clipboard_.empty()) return false;
        v.erase(first, last);
        loopBegin = afterRemove(loopBegin, range.from, range.to);
        loopEnd = afterRemove(loopEnd, range.from, range.to);
        // The erase made first and last invalid, so the position is counted from the beginning
        // again. Replacing [10, 20) by 4 frames turns a loop of 15 to 25 into 10 to 15, then 10 to
        // 19.
        v.insert(v.begin() + range.from, clipboard_.begin(), clipboard_.end());
        u32 n = u32(clipboard_.size());
        loopBegin = afterInsert(loopBegin, range.from, n);
        loopEnd = afterInsert(loopEnd, range.from, n);
        after = FrameRange{range.from, range.from + n};
        break;
    }
    case WaveOperation::Crop:
        // The tail goes first, while the positions still count from the old beginning. Cropping to
        // [10, 30) turns a loop of 5 to 25 into 0 to 15.
        v.erase(last, v.end());
        v.erase(v.begin(), v.begin() + range.from);
        loopBegin = std::clamp(loopBegin, range.from, range.to) - range.from;
        loopEnd = std::clamp(loopEnd, range.from, range.to) - range.from;
        after = FrameRange{};
        break;
    case WaveOperation::Silence:
        std::fill(first, last, 0);
        break;
    case WaveOperation::Reverse:
        std::reverse(first, last);
        break;
    case WaveOperation::Normalise: {
        i32 peak = 0;
        for (auto i = first; i != last; ++i)
            peak = std::max(peak, std::abs(*i));
        // Silence has nothing to scale, and the division below needs a peak above zero.
        if (peak == 0) return false;
        // Full scale of the sample's own width, so 8-bit data reaches 127.
        const i32 full = wide(s) ? 32767 : 127 * 256;
        for (auto i = first; i != last; ++i)
            *i = i32(i64(*i) * full / peak);
        break;
    }
    case WaveOperation::FadeIn:
    case WaveOperation::FadeOut: {
        const i64 n = range.size();
        for (i64 k = 0; k < n; ++k) {
            // Five frames get gains of 0/4 to 4/4, so one end is silent and the other unchanged. A
            // single frame gets 1/1, which avoids dividing by zero.
            i64 gain = n > 1 ? (op == WaveOperation::FadeIn ? k : n - 1 - k) : 1;
            i64 den = n > 1 ? n - 1 : 1;
            first[k] = i32(first[k] * gain / den);
        }
        break;
    }
    }

    // The old bytes are copied before the replacement but become the undo step only once it
    // succeeds, so a failure keeps the earlier step.
    Snapshot before;
    before.bytes.assign(s.data, s.data + frames * unit);
    before.loopBegin = s.loopBegin;
    before.loopEnd = s.loopEnd;
    std::vector<u8> bytes = toBytes(v, unit == 2);
    if (!kvb::replaceSampleData(s, bytes.data(), u32(bytes.size()), loopBegin * unit,
                                loopEnd * unit))
        return false;
    undo_ = std::move(before);
    undoSample_ = &s;
    sel = after;
    return true;
}

bool SampleEdit::undo(kvb::Sample& s) {
    if (!canUndo(&s)) return false;
    if (!kvb::replaceSampleData(s, undo_.bytes.data(), u32(undo_.bytes.size()), undo_.loopBegin,
                                undo_.loopEnd))
        return false;
    // Forgotten only after success, so a failed undo can be tried again, and a second undo has
    // nothing to restore.
    forgetUndo();
    return true;
}

void SampleEdit::forgetUndo() {
    undoSample_ = nullptr;
    undo_ = Snapshot{};
}

} // namespace zk
