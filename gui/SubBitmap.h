// A rectangle of another bitmap seen as a bitmap of its own (the screen image
// of a window being moved), and the removal of the cursor's overlay bits from
// a copied image.
#pragma once

#include "gui/Types.h"

#include "gfx/Bitmap.h"
#include "gfx/Surface.h"

namespace gui {

class SubBitmap final : public gfx::Bitmap {
  public:
    // `area` is clipped to the source.
    SubBitmap(gfx::Bitmap& source, Rect area) : source_(source) {
        Rect whole{0, 0, i16(source.bitmapWidth() - 1), i16(source.bitmapHeight() - 1)};
        area_ = area.intersect(whole);
        // Rows keep the source's stride: one offset maps to the other by a shift.
        base_ = area_.empty() ? 0 : u32(area_.y1) * source.bitmapStride() + u32(area_.x1);
    }
    i32 bitmapWidth() const override { return area_.empty() ? 0 : area_.width(); }
    i32 bitmapHeight() const override { return area_.empty() ? 0 : area_.height(); }
    u32 bitmapStride() const override { return source_.bitmapStride(); }
    u32 bitmapSpan(u32 offset, const u8*& address) override {
        return source_.bitmapSpan(base_ + offset, address);
    }
    Rect area() const { return area_; }

  private:
    gfx::Bitmap& source_;
    Rect area_{};
    u32 base_ = 0;
};

// The software cursor is ORed into the frame buffer as bits 6 and 7; a copy
// of the screen drops them so the cursor does not travel with the copy.
inline void dropCursorBits(gfx::MemorySurface& image) {
    u8* p = image.buffer();
    for (u32 i = 0, n = u32(image.width()) * u32(image.height()); i < n; ++i)
        p[i] &= 0x3F;
}

} // namespace gui
