/*
 * Turns rectangle edits into whole-word operations on a mask with one bit per pixel. Setting and
 * clearing share one routine, which clips the inclusive rectangle to the mask and then changes
 * each row word by word. Masks for the two edge words keep the pixels beside the rectangle as they
 * were. A new mask starts with every bit clear.
 */
#include "gfx/ClipMask.h"

#include <algorithm>

namespace gfx {

ClipMask::ClipMask(u32 stride, i32 height)
    : stride_(stride), height_(height > 0 ? height : 0),
      words_(std::size_t(stride / 32) * std::size_t(height > 0 ? height : 0), 0) {}

void ClipMask::setAll() {
    std::fill(words_.begin(), words_.end(), 0xFFFFFFFFu);
}
void ClipMask::clearAll() {
    std::fill(words_.begin(), words_.end(), 0u);
}
void ClipMask::setRect(const Rect& r) {
    apply(r, true);
}
void ClipMask::clearRect(const Rect& r) {
    apply(r, false);
}

bool ClipMask::bit(i32 x, i32 y) const {
    if (x < 0 || y < 0 || y >= height_ || u32(x) >= wordsPerRow() * 32) return false;
    return (words_[std::size_t(y) * wordsPerRow() + u32(x) / 32] >> (31 - u32(x) % 32)) & 1;
}

void ClipMask::apply(const Rect& r, bool set) {
    i32 x1 = std::max<i32>(r.x1, 0), y1 = std::max<i32>(r.y1, 0);
    i32 x2 = std::min<i32>(r.x2, i32(wordsPerRow() * 32) - 1),
        y2 = std::min<i32>(r.y2, height_ - 1);
    if (x1 > x2 || y1 > y2) return;
    u32 first = u32(x1) / 32, last = u32(x2) / 32;
    // Bits from x1 to the end of its word, and from the start of the last word to x2.
    u32 leftMask = 0xFFFFFFFFu >> (u32(x1) % 32);
    // For x1 = 5 and x2 = 40, word 0 gets 0x07FFFFFF and word 1 gets 0xFF800000. If both edges
    // fall in one word, the loop combines the two masks.
    u32 rightMask = 0xFFFFFFFFu << (31 - u32(x2) % 32);
    for (i32 y = y1; y <= y2; ++y) {
        u32* row = words_.data() + std::size_t(y) * wordsPerRow();
        for (u32 w = first; w <= last; ++w) {
            u32 m = 0xFFFFFFFFu;
            if (w == first) m &= leftMask;
            if (w == last) m &= rightMask;
            row[w] = set ? (row[w] | m) : (row[w] & ~m);
        }
    }
}

} // namespace gfx
