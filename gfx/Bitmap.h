// A readable block of pixels: the source of a blit. Every Surface is one; a
// PixelBitmap wraps plain memory (a cursor image, a prepared picture).
#pragma once

#include "gfx/Geometry.h"

namespace gfx {

class Bitmap {
  public:
    virtual ~Bitmap() = default;
    virtual i32 bitmapWidth() const = 0;
    virtual i32 bitmapHeight() const = 0;
    // Bytes from one row to the next; pixel (x, y) is at offset y * stride + x.
    virtual u32 bitmapStride() const = 0;
    // Address of the pixel at `offset` and how many bytes from there on can be
    // read without asking again.
    virtual u32 bitmapSpan(u32 offset, const u8*& address) = 0;
};

// Plain memory that it does not own.
class PixelBitmap final : public Bitmap {
  public:
    PixelBitmap(const u8* pixels, i32 width, i32 height, u32 stride)
        : pixels_(pixels), width_(width), height_(height), stride_(stride) {}
    PixelBitmap(const u8* pixels, i32 width, i32 height)
        : PixelBitmap(pixels, width, height, u32(width)) {}

    i32 bitmapWidth() const override { return width_; }
    i32 bitmapHeight() const override { return height_; }
    u32 bitmapStride() const override { return stride_; }
    u32 bitmapSpan(u32 offset, const u8*& address) override {
        address = pixels_ + offset;
        u32 size = stride_ * u32(height_);
        return offset < size ? size - offset : 0;
    }

  private:
    const u8* pixels_ = nullptr;
    i32 width_ = 0;
    i32 height_ = 0;
    u32 stride_ = 0;
};

} // namespace gfx
