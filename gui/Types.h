// Shared vocabulary of the toolkit: points and rectangles of the drawing layer,
// mouse events as the mouse layer queues them, and the key codes it looks at.
#pragma once

#include "gfx/Geometry.h"
#include "gfx/Keyboard.h"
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

// Key codes (the character in the low byte, the extended code in the high
// byte when the character is 0) are the keyboard layer's.
using gfx::kKeyAltF3;
using gfx::kKeyAltTab;
using gfx::kKeyBackspace;
using gfx::kKeyDelete;
using gfx::kKeyDown;
using gfx::kKeyEnd;
using gfx::kKeyEnter;
using gfx::kKeyEscape;
using gfx::kKeyHome;
using gfx::kKeyLeft;
using gfx::kKeyPageDown;
using gfx::kKeyPageUp;
using gfx::kKeyRight;
using gfx::kKeyUp;

inline Point offsetPoint(Point p, int dx, int dy) {
    return Point{i16(p.x + dx), i16(p.y + dy)};
}
inline bool overlaps(const Rect& a, const Rect& b) {
    return !a.intersect(b).empty();
}
// The smallest rectangle holding both.
inline Rect unite(const Rect& a, const Rect& b) {
    return Rect{a.x1 < b.x1 ? a.x1 : b.x1, a.y1 < b.y1 ? a.y1 : b.y1, a.x2 > b.x2 ? a.x2 : b.x2,
                a.y2 > b.y2 ? a.y2 : b.y2};
}

} // namespace gui
