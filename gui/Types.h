// Shared vocabulary of the toolkit: points and rectangles of the drawing layer,
// mouse events as the mouse layer queues them, and the key codes it looks at.
#pragma once

#include "gfx/Geometry.h"
#include "gfx/Mouse.h"

namespace gui {

using gfx::Point;
using gfx::Rect;
using pc::i16;
using pc::i32;
using pc::i64;
using pc::u16;
using pc::u32;
using pc::u8;

// Mouse events and their flags as the mouse layer queues them.
using gfx::MouseEvent;
constexpr u16 kMouseMoved = gfx::kMouseMoved;
constexpr u16 kLeftPress = gfx::kLeftPressed;
constexpr u16 kLeftRelease = gfx::kLeftReleased;
constexpr u16 kRightPress = gfx::kRightPressed;
constexpr u16 kRightRelease = gfx::kRightReleased;
constexpr u16 kMiddlePress = gfx::kMiddlePressed;
constexpr u16 kMiddleRelease = gfx::kMiddleReleased;
constexpr u16 kLeftDoubleClick = gfx::kLeftDoubleClick;
using gfx::kLeftButton;
using gfx::kMiddleButton;
using gfx::kRightButton;

// Key codes: the character in the low byte, the extended code in the high
// byte when the character is 0.
constexpr u16 kKeyBackspace = 0x0008;
constexpr u16 kKeyEnter = 0x000D;
constexpr u16 kKeyEscape = 0x001B;
constexpr u16 kKeyHome = 0x4700;
constexpr u16 kKeyUp = 0x4800;
constexpr u16 kKeyPageUp = 0x4900;
constexpr u16 kKeyLeft = 0x4B00;
constexpr u16 kKeyRight = 0x4D00;
constexpr u16 kKeyEnd = 0x4F00;
constexpr u16 kKeyDown = 0x5000;
constexpr u16 kKeyPageDown = 0x5100;
constexpr u16 kKeyDelete = 0x5300;
constexpr u16 kKeyAltF3 = 0x6A00;
constexpr u16 kKeyAltTab = 0xA500;

inline Point offsetPoint(Point p, int dx, int dy) { return Point{i16(p.x + dx), i16(p.y + dy)}; }
inline bool overlaps(const Rect& a, const Rect& b) { return !a.intersect(b).empty(); }
// The smallest rectangle holding both.
inline Rect unite(const Rect& a, const Rect& b) {
    return Rect{a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1, a.x2 > b.x2 ? a.x2 : b.x2,
                a.y2 > b.y2 ? a.y2 : b.y2};
}

} // namespace gui
