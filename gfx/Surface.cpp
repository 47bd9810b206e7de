/*
 * Turns drawing requests into byte writes on a surface whose memory may be visible only in pieces.
 * Shapes are first clipped to the surface, then cut into runs by the clip mask if it is active and
 * fits, and the runs go out through fillBytes and copyBytes, which ask the concrete surface for
 * one writable span after another. Single pixels and vertical lines translate an address for each
 * pixel instead. The memory surface at the end supplies spans from a plain buffer.
 */
#include "gfx/Surface.h"

#include "gfx/ClipMask.h"
#include "gfx/Font.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gfx {

namespace {

// Calls fn(start, end) for each run of set mask bits of row y inside [x1, x2],
// 32 pixels at a time.
template <typename Fn> void forEachMaskRun(const ClipMask& mask, i32 y, i32 x1, i32 x2, Fn fn) {
    // Bit 31 of a word is its leftmost pixel. With a first word of 0x0FF00000 and x1 = 0, the run
    // starts at 4, the first clear bit is 12, and fn gets (4, 11). The caller must have clipped x1
    // and x2 to the row.
    const u32* row = mask.rowWords(y);
    const i32 words = i32(mask.wordsPerRow());
    i32 x = x1;
    while (x <= x2) {
        i32 wi = x / 32;
        // Drops the pixels left of x, so a search resumed inside a word cannot find an earlier run
        // again.
        u32 w = row[wi] & (0xFFFFFFFFu >> (x % 32));
        if (w == 0) {
            x = (wi + 1) * 32;
            continue;
        }
        i32 start = wi * 32 + std::countl_zero(w);
        if (start > x2) return;
        i32 ci = start / 32;
        u32 clear = ~row[ci] & (0xFFFFFFFFu >> (start % 32));
        // A run may go on through several words. If no clear bit turns up before the row ends, the
        // row's end closes the run.
        while (clear == 0 && ++ci < words)
            clear = ~row[ci];
        i32 end = ci >= words ? words * 32 : ci * 32 + std::countl_zero(clear); // first clear bit
        fn(start, std::min(end - 1, x2));
        x = end;
    }
}

} // namespace

bool Surface::maskBit(i32 x, i32 y) const {
    return mask_->bit(x, y);
}

// The mask applies only when it describes this surface's rows.
static bool usableMask(const Surface& s, const ClipMask* m, i32 y) {
    // False means the caller draws unmasked, so rows below the mask's last one are painted, not
    // hidden.
    return m && m->stride() == s.stride() && y < m->height();
}

// A fill of 100 bytes at offset 65500, with a 64 KB window at base 0, writes 36 bytes, then asks
// again at 65536 for the other 64. An empty span or null address drops the rest silently.
void Surface::fillBytes(u32 offset, u32 count, u8 colour) {
    while (count > 0) {
        u8* at = nullptr;
        u32 n = std::min(writeSpan(offset, at), count);
        if (n == 0 || !at) return;
        std::memset(at, colour, n);
        offset += n;
        count -= n;
    }
}

void Surface::copyBytes(u32 offset, const u8* from, u32 count) {
    while (count > 0) {
        u8* at = nullptr;
        u32 n = std::min(writeSpan(offset, at), count);
        if (n == 0 || !at) return;
        std::memcpy(at, from, n);
        offset += n;
        from += n;
        count -= n;
    }
}

// Off the surface the result is 0, which a caller cannot tell from a pixel of colour 0.
u8 Surface::pixel(i32 x, i32 y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height()) return 0;
    const u8* at = readAddress(u32(y) * stride_ + u32(x));
    return at ? *at : 0;
}

void Surface::putPixel(Point p, u8 colour) {
    if (p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height()) return;
    if (maskActive() && usableMask(*this, mask_, p.y) && !maskBit(p.x, p.y)) return;
    u8* at = writeAddress(u32(p.y) * stride_ + u32(p.x));
    if (at) *at = colour;
}

void Surface::hline(i32 x1, i32 x2, i32 y, u8 colour) {
    // Ends given in reverse are accepted. The swap must precede the clamping, which pins the left
    // end to 0 and the right end to the last column; a line wholly outside then has x1 > x2 and is
    // dropped.
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width_ - 1);
    if (y < 0 || y >= height() || x1 > x2) return;
    u32 row = u32(y) * stride_;
    if (maskActive() && usableMask(*this, mask_, y)) {
        forEachMaskRun(*mask_, y, x1, x2,
                       [&](i32 a, i32 b) { fillBytes(row + u32(a), u32(b - a + 1), colour); });
    } else {
        fillBytes(row + u32(x1), u32(x2 - x1 + 1), colour);
    }
}

void Surface::vline(i32 x, i32 y1, i32 y2, u8 colour) {
    if (y1 > y2) std::swap(y1, y2);
    y1 = std::max(y1, 0);
    y2 = std::min(y2, height() - 1);
    if (x < 0 || x >= width_) return;
    bool masked = maskActive();
    // Each row gets its own address, since a stride's step can leave the current window. The mask
    // is also checked by row because its height may be less than the surface's.
    for (i32 y = y1; y <= y2; ++y) {
        if (masked && usableMask(*this, mask_, y) && !maskBit(x, y)) continue;
        u8* at = writeAddress(u32(y) * stride_ + u32(x));
        if (at) *at = colour;
    }
}

void Surface::blit(Point p, Bitmap& bitmap) {
    i32 bw = bitmap.bitmapWidth(), bh = bitmap.bitmapHeight();
    // The source part is half-open, sx0 to sx1. A bitmap 50 wide placed at x = -10 on a 640-wide
    // surface gives 10 to 50, so 40 pixels land in columns 0 to 39.
    i32 sx0 = std::max(0, -i32(p.x)), sy0 = std::max(0, -i32(p.y));
    i32 sx1 = std::min(bw, width_ - p.x), sy1 = std::min(bh, height() - p.y);
    if (sx0 >= sx1 || sy0 >= sy1) return;
    std::vector<u8> line(std::size_t(sx1 - sx0));
    for (i32 sy = sy0; sy < sy1; ++sy) {
        // The source row first: it may be this surface, seen through another bank.
        u32 from = u32(sy) * bitmap.bitmapStride() + u32(sx0);
        u32 got = 0;
        while (got < line.size()) {
            const u8* at = nullptr;
            u32 n = std::min<u32>(bitmap.bitmapSpan(from + got, at), u32(line.size()) - got);
            if (n == 0 || !at) break;
            std::memcpy(line.data() + got, at, n);
            got += n;
        }
        // Source bytes that could not be read are drawn as colour 0, so nothing from the previous
        // row is left in the buffer.
        if (got < line.size()) std::memset(line.data() + got, 0, line.size() - got);
        i32 y = p.y + sy;
        i32 x1 = p.x + sx0, x2 = p.x + sx1 - 1;
        u32 row = u32(y) * stride_;
        if (maskActive() && usableMask(*this, mask_, y)) {
            forEachMaskRun(*mask_, y, x1, x2, [&](i32 a, i32 b) {
                // Run positions are surface columns, while the buffer starts at column x1, hence
                // the subtraction.
                copyBytes(row + u32(a), line.data() + (a - x1), u32(b - a + 1));
            });
        } else {
            copyBytes(row + u32(x1), line.data(), u32(x2 - x1 + 1));
        }
    }
}

void Surface::drawGlyphOpaque(i32 x, i32 y, const Font& font, u8 code, u8 fg, u8 bg) {
    const u8* g = font.glyph(code);
    // The direct path needs the whole cell on the surface because copyBytes does not clip: at x =
    // 636 on a 640-wide surface, a row would spill past the right edge.
    bool inside = x >= 0 && y >= 0 && x + 8 <= width_ && y + font.height <= height();
    if (maskActive() || !inside) {
        for (i32 r = 0; r < font.height; ++r)
            for (i32 c = 0; c < 8; ++c)
                putPixel(Point{i16(x + c), i16(y + r)}, (g[r] & (0x80 >> c)) ? fg : bg);
        return;
    }
    // Direct rows; the eighth column is always background, whatever bit 0 says.
    u8 cells[8];
    for (i32 r = 0; r < font.height; ++r) {
        for (int c = 0; c < 7; ++c)
            cells[c] = (g[r] & (0x80 >> c)) ? fg : bg;
        cells[7] = bg;
        copyBytes(u32(y + r) * stride_ + u32(x), cells, 8);
    }
}

void Surface::drawGlyph(i32 x, i32 y, const Font& font, u8 code, u8 colour) {
    const u8* g = font.glyph(code);
    for (i32 r = 0; r < font.height; ++r) {
        u8 bits = g[r];
        // Stops once no set bits remain: 0x90 draws columns 0 and 3, then ends, and an empty row
        // draws nothing.
        for (i32 c = 0; bits; ++c, bits = u8(bits << 1))
            if (bits & 0x80) putPixel(Point{i16(x + c), i16(y + r)}, colour);
    }
}

// ---- MemorySurface ----------------------------------------------------------

namespace {
constexpr u32 kMemoryWriteSpan = 65535;
constexpr u32 kMemoryReadSpan = 16777215;
} // namespace

std::unique_ptr<MemorySurface> MemorySurface::create(i32 width, i32 height) {
    if (width <= 0 || height <= 0) return nullptr;
    // The trailing parentheses zero the buffer, so a new surface starts in colour 0.
    u8* buffer = new (std::nothrow) u8[std::size_t(width) * std::size_t(height)]();
    if (!buffer) return nullptr;
    return std::unique_ptr<MemorySurface>(new MemorySurface(buffer, width, height, true));
}

MemorySurface::MemorySurface(u8* buffer, i32 width, i32 height)
    : MemorySurface(buffer, width, height, false) {}

MemorySurface::MemorySurface(u8* buffer, i32 width, i32 height, bool owned)
    : Surface(width, height, u32(width)), buffer_(buffer), owned_(owned) {}

MemorySurface::~MemorySurface() {
    // A wrapped buffer stays the caller's to free and must outlive its use here.
    if (owned_) delete[] buffer_;
}

// The address is filled in even past the end, so a caller must check for a span of 0 before using
// it.
u32 MemorySurface::writeSpan(u32 offset, u8*& address) {
    address = buffer_ + offset;
    u32 size = stride_ * u32(height_);
    return offset < size ? std::min(kMemoryWriteSpan, size - offset) : 0;
}

u32 MemorySurface::readSpan(u32 offset, const u8*& address) {
    address = buffer_ + offset;
    u32 size = stride_ * u32(height_);
    return offset < size ? std::min(kMemoryReadSpan, size - offset) : 0;
}

} // namespace gfx
