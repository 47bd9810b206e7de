// One bit per screen pixel: a set bit lets the pixel be drawn. Pixel at byte
// offset o = y * stride + x is bit 31 - (o % 32) of word o / 32, so the most
// significant bit is the leftmost pixel. Consulted by the screen surface while
// its mask flag is set; the desktop clears the rectangles of covering windows.
#pragma once

#include "gfx/Geometry.h"

#include <vector>

namespace gfx {

class ClipMask {
  public:
    // stride: the screen's bytes per scan line (a multiple of 32 in every mode).
    ClipMask(u32 stride, i32 height);

    void setAll();
    void clearAll();
    // Sets or clears the bits of a rectangle (clipped to the mask).
    void setRect(const Rect& r);
    void clearRect(const Rect& r);

    bool bit(i32 x, i32 y) const;
    u32 stride() const { return stride_; }
    i32 height() const { return height_; }
    u32 wordsPerRow() const { return stride_ / 32; }
    // Word `index` of row y.
    u32 word(i32 y, u32 index) const { return words_[std::size_t(y) * wordsPerRow() + index]; }
    const u32* rowWords(i32 y) const { return words_.data() + std::size_t(y) * wordsPerRow(); }
    // All bits, to be put back later (as they were, for the same mask).
    void save(std::vector<u32>& out) const { out = words_; }
    void restore(const std::vector<u32>& saved) {
        if (saved.size() == words_.size()) words_ = saved;
    }

  private:
    void apply(const Rect& r, bool set);
    u32 stride_ = 0;
    i32 height_ = 0;
    std::vector<u32> words_;
};

} // namespace gfx
