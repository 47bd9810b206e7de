// The pixel store that all drawing goes through: the screen's frame buffer
// (through 64 KB banked windows or a linear frame buffer) or a buffer in
// memory. 8 bits per pixel; pixel (x, y) is at byte offset y * stride + x.
#pragma once

#include "gfx/Bitmap.h"
#include "gfx/Geometry.h"

#include <memory>
#include <vector>

namespace gfx {

class ClipMask;
struct Font;

class Surface : public Bitmap {
  public:
    Surface(i32 width, i32 height, u32 stride) : width_(width), height_(height), stride_(stride) {}
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // The virtual operations, in their fixed order.
    virtual const char* name() const = 0;
    // Writes one pixel; with the mask active only where its mask bit is set.
    virtual void putPixel(Point p, u8 colour);
    // Fills x1..x2 of row y (x1 <= x2, inside the surface); mask-aware.
    virtual void hline(i32 x1, i32 x2, i32 y, u8 colour);
    // Copies a bitmap with its top-left at p, clipped to the surface; mask-aware.
    virtual void blit(Point p, Bitmap& bitmap);
    virtual u8* writeAddress(u32 offset) = 0;
    virtual const u8* readAddress(u32 offset) = 0;
    // Like writeAddress; returns how many bytes from there on can be written
    // without another translation.
    virtual u32 writeSpan(u32 offset, u8*& address) = 0;
    ~Surface() override = default;
    // Loads palette entries first..last from 8-bit red, green, blue triplets.
    virtual void setPalette(int first, int last, const u8* rgb) = 0;
    virtual void setBorderColour(u8 colour) = 0;
    virtual u32 readSpan(u32 offset, const u8*& address) = 0;
    // Fills column x from y1 to y2 (y1 <= y2, inside the surface); mask-aware.
    virtual void vline(i32 x, i32 y1, i32 y2, u8 colour);
    virtual i32 height() const { return height_; }
    // One glyph cell (8 columns) with set bits in fg and clear bits in bg.
    virtual void drawGlyphOpaque(i32 x, i32 y, const Font& font, u8 code, u8 fg, u8 bg);
    // The glyph's set bits only.
    virtual void drawGlyph(i32 x, i32 y, const Font& font, u8 code, u8 colour);

    i32 width() const { return width_; }
    u32 stride() const { return stride_; }

    // The clip mask consulted while the mask flag is set (the screen's).
    void setMask(ClipMask* mask) { mask_ = mask; }
    ClipMask* mask() const { return mask_; }
    bool maskActive() const { return maskActive_ && mask_ != nullptr; }
    void setMaskActive(bool on) { maskActive_ = on; }
    bool maskFlag() const { return maskActive_; }

    // Reads one pixel (for tests and the cursor).
    u8 pixel(i32 x, i32 y);

    // The Bitmap view.
    i32 bitmapWidth() const override { return width_; }
    i32 bitmapHeight() const override { return height(); }
    u32 bitmapStride() const override { return stride_; }
    u32 bitmapSpan(u32 offset, const u8*& address) override { return readSpan(offset, address); }

  protected:
    // Fills `count` bytes from `offset` through write spans.
    void fillBytes(u32 offset, u32 count, u8 colour);
    // Copies `count` bytes to `offset` through write spans.
    void copyBytes(u32 offset, const u8* from, u32 count);
    bool maskBit(i32 x, i32 y) const;

    i32 width_ = 0;
    i32 height_ = 0;
    u32 stride_ = 0;
    bool maskActive_ = false;
    ClipMask* mask_ = nullptr;
};

// A surface in memory: its own buffer of width * height bytes, or one it
// wraps without owning.
class MemorySurface final : public Surface {
  public:
    // Null when the buffer cannot be allocated.
    static std::unique_ptr<MemorySurface> create(i32 width, i32 height);
    MemorySurface(u8* buffer, i32 width, i32 height);
    ~MemorySurface() override;

    const char* name() const override { return "Default"; }
    u8* writeAddress(u32 offset) override { return buffer_ + offset; }
    const u8* readAddress(u32 offset) override { return buffer_ + offset; }
    u32 writeSpan(u32 offset, u8*& address) override;
    void setPalette(int, int, const u8*) override {}
    void setBorderColour(u8) override {}
    u32 readSpan(u32 offset, const u8*& address) override;

    u8* buffer() { return buffer_; }

  private:
    MemorySurface(u8* buffer, i32 width, i32 height, bool owned);
    u8* buffer_ = nullptr;
    bool owned_ = false;
};

// Writes the VGA DAC (port 0x3C8 then red, green, blue >> 2 at 0x3C9) and the
// attribute controller's overscan register; shared by the screen surfaces.
void writeDacPalette(int first, int last, const u8* rgb);
void writeBorderColour(u8 colour);

// Moves a 64 KB window of the card to a bank (in granularity units).
using BankSwitch = void (*)(u16 window, u16 bank);

// The frame buffer through the card's windows at segment:0.
class BankedSurface final : public Surface {
  public:
    struct Windows {
        u16 segmentA = 0xA000;
        u16 segmentB = 0xA000;
        u8 attributesA = 0x07; // bit 0 present, bit 1 readable, bit 2 writeable
        u8 attributesB = 0x00;
        u16 granularityKb = 64;
    };
    BankedSurface(i32 width, i32 height, u32 stride, const Windows& windows, BankSwitch bankSwitch);

    const char* name() const override { return "Banked"; }
    u8* writeAddress(u32 offset) override;
    const u8* readAddress(u32 offset) override;
    u32 writeSpan(u32 offset, u8*& address) override;
    void setPalette(int first, int last, const u8* rgb) override {
        writeDacPalette(first, last, rgb);
    }
    void setBorderColour(u8 colour) override { writeBorderColour(colour); }
    u32 readSpan(u32 offset, const u8*& address) override;

    int writeWindow() const { return writeWindow_; }
    int readWindow() const { return readWindow_; }
    u32 windowBase(int window) const { return base_[window & 1]; }
    int granularityShift() const { return shift_; }

  private:
    // Makes `offset` visible in the window; returns its address there.
    u8* select(int window, u32 offset);

    u32 base_[2] = {0, 0};
    u16 segment_[2] = {0xA000, 0xA000};
    int writeWindow_ = 0;
    int readWindow_ = 0;
    int shift_ = 16;
    BankSwitch bankSwitch_ = nullptr;
};

// The frame buffer mapped whole into the address space.
class LinearSurface final : public Surface {
  public:
    static constexpr u32 kSpan = 2048;
    // `base` is the mapped frame buffer at linear address `linear`, of `size`
    // bytes; the destructor gives the mapping back (DPMI 0x0801).
    LinearSurface(i32 width, i32 height, u32 stride, u8* base, u32 linear, u32 size);
    ~LinearSurface() override;

    const char* name() const override { return "Linear"; }
    u8* writeAddress(u32 offset) override { return base_ + offset; }
    const u8* readAddress(u32 offset) override { return base_ + offset; }
    u32 writeSpan(u32 offset, u8*& address) override;
    void setPalette(int first, int last, const u8* rgb) override {
        writeDacPalette(first, last, rgb);
    }
    void setBorderColour(u8 colour) override { writeBorderColour(colour); }
    u32 readSpan(u32 offset, const u8*& address) override;

  private:
    u32 spanAt(u32 offset) const;
    u8* base_ = nullptr;
    u32 linear_ = 0;
    u32 size_ = 0;
};

} // namespace gfx
