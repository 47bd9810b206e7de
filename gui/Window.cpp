/*
 * Paints a framed window and turns mouse and key events into moves, resizes, closing or calls to
 * its children. mouseEvent sorts a point by zone: a left press on the title bar starts move, one
 * on a resizable part of the frame starts resizeEdges, and other events inside the frame go to the
 * child list. Both drags run their own loop until the left button is up, calling the desktop's
 * updatePass and the input's idle on each round. The style byte holds the resizable sides and also
 * the title's active state, which paintTitle writes and paint reads back.
 */
#include "gui/Window.h"

#include "gui/Control.h"
#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/SubBitmap.h"

#include "gfx/ClipMask.h"
#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gfx/Mouse.h"
#include "gfx/Surface.h"

#include <algorithm>

namespace gui {

namespace {

// The 18 x 18 box at the left of the title bar that closes the top window.
class CloseBox final : public Control {
  public:
    // These are client coordinates: with the client origin at (6, 24), rows -18 to -1 are the
    // window's rows 6 to 23, inside the title bar.
    CloseBox() : Control(Rect{0, -18, 17, -1}) {}
    void paint(Point origin, Rect clip) override {
        paintFace(origin);
        gfx::DrawContext dc = context(origin + shift(), face, 48);
        gfx::line(dc, Point{5, 5}, Point{11, 11});
        gfx::line(dc, Point{11, 5}, Point{5, 11});
    }
    void action() override {
        if (Desktop* d = desktop()) d->closeTop();
    }
};

// Draws an outline frame with plain pixel writes, and removes it again by
// repainting the strips it covered.
void drawOutline(const Rect& r) {
    gfx::DrawContext dc = context(Point{}, 61, 63);
    gfx::frameRectPixels(dc, Point{r.x1, r.y1}, Point{r.x2, r.y2});
}

void eraseOutline(Desktop* d, const Rect& r) {
    gfx::ClipMask* mask = gfx::drawSurface() ? gfx::drawSurface()->mask() : nullptr;
    if (!mask) return;
    // Only the four one-pixel edges are set in the mask, so redrawing the whole rectangle changes
    // just the pixels of the outline.
    mask->clearAll();
    mask->setRect(Rect{r.x1, r.y1, r.x2, r.y1});
    mask->setRect(Rect{r.x1, r.y2, r.x2, r.y2});
    mask->setRect(Rect{r.x1, r.y1, r.x1, r.y2});
    mask->setRect(Rect{r.x2, r.y1, r.x2, r.y2});
    gfx::drawSurface()->setMaskActive(true);
    d->redrawArea(Point{}, r);
    gfx::drawSurface()->setMaskActive(false);
}

} // namespace

Window::Window(Rect r, const char* text, u8 windowStyle)
    : WindowBase(r), children(this), title(text ? text : ""), hasTitle(text != nullptr),
      style(windowStyle) {
    clientOffset = Point{kClientX, kClientY};
    if (style & kCloseBox) {
        // Keeps the title panel, and the zone where a press starts a move, clear of the close box.
        leftReserve = 18;
        children.add(new CloseBox());
    }
}

// Tests each axis on its own, so near a corner two edges come back together. In a 200 x 100 window
// resizable both ways, (10, 2) gives left and top, while (100, 2) gives only top. The distance to
// the frame is not checked here; callers ask only for points on it.
u8 Window::grabbedEdges(Point p) const {
    u8 edges = 0;
    if (style & kWidthResizable) {
        if (p.x < kCorner)
            edges |= kEdgeLeft;
        else if (p.x > width() - kCorner)
            edges |= kEdgeRight;
    }
    if (style & kHeightResizable) {
        if (p.y < kCorner)
            edges |= kEdgeTop;
        else if (p.y > height() - kCorner)
            edges |= kEdgeBottom;
    }
    return edges;
}

void Window::paintTitle(bool active) {
    // The state is stored even when nothing can be drawn, so that a later paint shows the title
    // correctly.
    if (active)
        style |= kTitleActive;
    else
        style &= u8(~kTitleActive);
    if (!hasTitle || !gfx::drawSurface()) return;
    i16 x1 = i16(6 + leftReserve), x2 = i16(width() - 6 - rightReserve);
    if (x2 < x1) return;
    gfx::DrawContext dc =
        context(position, active ? 28 : 61, active ? 63 : 48, gfx::kTextProportional);
    gfx::panel(dc, Point{x1, 6}, Point{x2, 23}, false);
    const gfx::Font& font = gfx::font8x16();
    i32 w = gfx::textWidth(font, dc.style, title);
    // Centres the text: in a 200-pixel window without reserves the panel runs from 6 to 194, and a
    // text of 80 pixels starts at 6 + (189 - 80) / 2 = 60. A text too wide for the panel starts at
    // x1 + 2.
    i32 x = x1 + (x2 - x1 + 1 - w) / 2;
    gfx::drawText(dc, Point{i16(std::max<i32>(x, x1 + 2)), 7}, font, title);
}

void Window::paint(Point origin, Rect clip) {
    i16 w = width(), h = height();
    gfx::DrawContext dc = context(origin, 61, 48);
    gfx::panel(dc, Point{0, 0}, Point{i16(w - 1), i16(h - 1)}, false);
    gfx::bevel(dc, Point{5, 5}, Point{i16(w - 6), i16(h - 6)}, true);
    u8 dark = gfx::darker(61), light = gfx::lighter(61);
    if (style & kWidthResizable) {
        // Notches across the top and bottom edges mark the corner zones.
        for (int edgeY : {0, h - 5}) {
            // On the left, the dark line at 23 is the last column of the corner zone and the light
            // one at 24 the first beyond it.
            dc.pen = dark;
            gfx::vlineAt(dc, 23, edgeY, edgeY + 4);
            gfx::vlineAt(dc, w - 1 - 23, edgeY, edgeY + 4);
            dc.pen = light;
            gfx::vlineAt(dc, 24, edgeY, edgeY + 4);
            gfx::vlineAt(dc, w - 1 - 24, edgeY, edgeY + 4);
        }
    }
    if (style & kHeightResizable) {
        for (int edgeX : {0, w - 5}) {
            dc.pen = dark;
            gfx::hlineAt(dc, edgeX, edgeX + 4, 23);
            gfx::hlineAt(dc, edgeX, edgeX + 4, h - 1 - 23);
            dc.pen = light;
            gfx::hlineAt(dc, edgeX, edgeX + 4, 24);
            gfx::hlineAt(dc, edgeX, edgeX + 4, h - 1 - 24);
        }
    }
    bool wasActive = (style & kTitleActive) != 0;
    Point saved = position;
    // paintTitle draws at position, so the origin passed in has to stand there during the call.
    position = origin;
    paintTitle(wasActive);
    position = saved;
    children.paintAll(origin + clientOffset, clip.offset(Point{i16(-kClientX), i16(-kClientY)}));
}

bool Window::keyEvent(u16 key, Point origin) {
    // Alt+F3 is used up even when this window is not on top, so no child sees it.
    if (key == kKeyAltF3) {
        if (desktop && desktop->top == this) desktop->closeTop();
        return true;
    }
    return children.dispatchKey(key, origin + clientOffset);
}

bool Window::mouseEvent(Point p, const MouseEvent& event, Point origin) {
    i16 w = width(), h = height();
    if (p.x >= kFrame && p.y >= kFrame && p.x <= w - kFrame && p.y <= h - kFrame) {
        // A press on the close box fails the reserve test (x 23 gives 17, below 18) and so reaches
        // the children, where the box takes it.
        if ((event.flags & kLeftPress) && p.y < kClientY && p.x - 6 >= leftReserve &&
            p.x - 6 <= w - 12 - rightReserve) {
            move(p);
            return true;
        }
        return children.dispatchMouse(p - clientOffset, event, origin + clientOffset);
    }
    if (!(event.flags & kLeftPress)) return true;
    u8 edges = grabbedEdges(p);
    if (edges) resizeEdges(edges, origin + p);
    return true;
}

void Window::mouseOver(Point p, const MouseEvent& event) {
    i16 w = width(), h = height();
    // The same frame test as in mouseEvent, so the cursor shows what a press would grab. Change
    // both together.
    bool onFrame = !(p.x >= kFrame && p.y >= kFrame && p.x <= w - kFrame && p.y <= h - kFrame);
    u8 edges = onFrame ? grabbedEdges(p) : 0;
    CursorShape shape = CursorShape::Arrow;
    switch (edges) {
    case kEdgeLeft:
        shape = CursorShape::ResizeLeft;
        break;
    case kEdgeRight:
        shape = CursorShape::ResizeRight;
        break;
    case kEdgeTop:
        shape = CursorShape::ResizeTop;
        break;
    case kEdgeBottom:
        shape = CursorShape::ResizeBottom;
        break;
    case kEdgeLeft | kEdgeTop:
        shape = CursorShape::ResizeTopLeft;
        break;
    case kEdgeRight | kEdgeTop:
        shape = CursorShape::ResizeTopRight;
        break;
    case kEdgeLeft | kEdgeBottom:
        shape = CursorShape::ResizeBottomLeft;
        break;
    case kEdgeRight | kEdgeBottom:
        shape = CursorShape::ResizeBottomRight;
        break;
    default:
        break;
    }
    if (shape != CursorShape::Arrow) {
        if (input().cursor() != shape) input().setCursor(shape);
        resizeCursorShown_ = true;
    } else if (resizeCursorShown_) {
        // The arrow is put back only if this window had set a resize shape, which leaves a cursor
        // set elsewhere alone.
        input().setCursor(CursorShape::Arrow);
        resizeCursorShown_ = false;
    }
}

void Window::mouseLeft() {
    if (resizeCursorShown_) {
        input().setCursor(CursorShape::Arrow);
        resizeCursorShown_ = false;
    }
}

// The grab point is relative to the window, so pointer minus grab gives the new top-left. With
// opaqueMove an image of the window is copied along at each step; otherwise an outline follows the
// pointer and the window itself moves after the release.
void Window::move(Point grab) {
    Desktop* d = desktop;
    if (!d) return;
    gfx::Surface* screen = gfx::drawSurface();
    std::unique_ptr<gfx::MemorySurface> image;
    bool opaque = d->options.opaqueMove;
    if (opaque) {
        image = gfx::MemorySurface::create(width(), height());
        if (!image || !screen) return;
    }
    auto place = [&](Point pointer) {
        i32 x = pointer.x - grab.x, y = pointer.y - grab.y;
        // On a screen with x2 at 639, a 200-pixel window stays between 0 and 440. The inner max
        // holds a window wider than the screen at 0.
        x = std::min<i32>(std::max<i32>(x, 0), std::max<i32>(d->screen.x2 - width() + 1, 0));
        y = std::min<i32>(std::max<i32>(y, 0), std::max<i32>(d->screen.y2 - height() + 1, 0));
        return Point{i16(x), i16(y)};
    };
    Point target = position;
    bool imageTaken = false;
    bool outlineShown = false;
    Rect outline{};
    for (;;) {
        MouseStatus s = input().mouseState();
        if (!(s.buttons & kLeftButton)) break;
        Point next = place(s.position);
        if (next != target) {
            target = next;
            if (opaque) {
                if (!imageTaken) {
                    // The image is read from the screen before the window leaves its place, then
                    // reused for further steps. kNoUpdate keeps the update pass off the window
                    // meanwhile, since the next copy would overwrite newer contents with the old
                    // image.
                    SubBitmap view(*screen, rect);
                    image->blit(Point{0, 0}, view);
                    dropCursorBits(*image);
                    windowState |= kNoUpdate;
                    imageTaken = true;
                }
                bool wasMasked = screen->maskFlag();
                bool cursorShown = gfx::cursorState() == gfx::CursorState::Shown;
                Rect placed{target.x, target.y, i16(target.x + width() - 1),
                            i16(target.y + height() - 1)};
                if (cursorShown) gfx::excludeCursor(placed);
                // With the mask off the whole image is written; the former flag is put back
                // afterwards.
                screen->setMaskActive(false);
                screen->blit(target, *image);
                screen->setMaskActive(wasMasked);
                // The copy carries no cursor: lay it over the new image again.
                if (cursorShown) gfx::showCursor();
                d->moveTop(target, false);
            } else {
                if (outlineShown) eraseOutline(d, outline);
                outline = Rect{target.x, target.y, i16(target.x + width() - 1),
                               i16(target.y + height() - 1)};
                drawOutline(outline);
                outlineShown = true;
            }
        } else if (opaque && imageTaken) {
            // Resting: let the window keep updating; its image is taken anew.
            windowState &= u8(~kNoUpdate);
            imageTaken = false;
        }
        d->updatePass();
        input().idle();
    }
    // The button may come up while the image is still in use, so the flag is cleared here too.
    windowState &= u8(~kNoUpdate);
    if (!opaque) {
        if (outlineShown) eraseOutline(d, outline);
        // An opaque move has called moveTop at each step. With an outline it is called once, after
        // the outline is erased, and not at all if the target is back at the start.
        if (target != position) d->moveTop(target, true);
    }
}

void Window::resizeEdges(u8 edges, Point pointer) {
    Desktop* d = desktop;
    if (!d) return;
    Rect start = rect;
    // Each grabbed edge keeps its distance to the pointer.
    i32 dl = pointer.x - start.x1, dr = pointer.x - start.x2;
    i32 dt = pointer.y - start.y1, db = pointer.y - start.y2;
    Rect current = rect;
    bool outlineShown = false;
    for (;;) {
        MouseStatus s = input().mouseState();
        if (!(s.buttons & kLeftButton)) break;
        Rect r = rect;
        if (edges & kEdgeLeft) r.x1 = i16(std::max<i32>(s.position.x - dl, 0));
        // With the edge at 300 and the press at 297, dr is -3, so a pointer at 350 puts the edge
        // at 353, or at the screen's edge if that is less.
        if (edges & kEdgeRight) r.x2 = i16(std::min<i32>(s.position.x - dr, d->screen.x2));
        if (edges & kEdgeTop) r.y1 = i16(std::max<i32>(s.position.y - dt, 0));
        if (edges & kEdgeBottom) r.y2 = i16(std::min<i32>(s.position.y - db, d->screen.y2));
        d->constrainSize(this, r);
        // Compared after constrainSize, so pointer movement that leaves the permitted rectangle
        // unchanged causes no resize or new outline.
        if (!(r == current)) {
            Rect old = current;
            current = r;
            if (d->options.liveResize) {
                d->resize(this, r);
            } else {
                if (outlineShown) eraseOutline(d, old);
                drawOutline(r);
                outlineShown = true;
            }
        }
        d->updatePass();
        input().idle();
    }
    if (!d->options.liveResize) {
        // The outline is erased while the window still has its old size; the one real resize
        // follows, unless the rectangle ended where it began.
        if (outlineShown) eraseOutline(d, current);
        if (!(current == rect)) d->resize(this, current);
    }
}

} // namespace gui
