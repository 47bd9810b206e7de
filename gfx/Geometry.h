// Points and rectangles of the screen: signed 16-bit coordinates; a rectangle
// includes both of its corners.
#pragma once

#include "pc/Types.h"

namespace gfx {

using pc::i16;
using pc::i32;
using pc::i64;
using pc::u16;
using pc::u32;
using pc::u8;

struct Point {
    i16 x = 0;
    i16 y = 0;

    friend bool operator==(const Point&, const Point&) = default;
    // Packed form used when events travel as 32-bit words: x low, y high.
    u32 packed() const { return u32(u16(x)) | (u32(u16(y)) << 16); }
    static Point unpack(u32 v) { return Point{i16(u16(v)), i16(u16(v >> 16))}; }
};

inline Point operator+(Point a, Point b) {
    return Point{i16(a.x + b.x), i16(a.y + b.y)};
}
inline Point operator-(Point a, Point b) {
    return Point{i16(a.x - b.x), i16(a.y - b.y)};
}

struct Rect {
    i16 x1 = 0;
    i16 y1 = 0;
    i16 x2 = -1; // a default rectangle is empty
    i16 y2 = -1;

    friend bool operator==(const Rect&, const Rect&) = default;
    static Rect fromCorners(Point a, Point b) {
        return Rect{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.x < b.x ? b.x : a.x,
                    a.y < b.y ? b.y : a.y};
    }
    bool empty() const { return x2 < x1 || y2 < y1; }
    bool contains(Point p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }
    i32 width() const { return i32(x2) - x1 + 1; }
    i32 height() const { return i32(y2) - y1 + 1; }
    Rect offset(Point d) const {
        return Rect{i16(x1 + d.x), i16(y1 + d.y), i16(x2 + d.x), i16(y2 + d.y)};
    }
    // The common part of two rectangles (empty if they do not meet).
    Rect intersect(const Rect& o) const {
        return Rect{x1 > o.x1 ? x1 : o.x1, y1 > o.y1 ? y1 : o.y1, x2 < o.x2 ? x2 : o.x2,
                    y2 < o.y2 ? y2 : o.y2};
    }
};

} // namespace gfx
