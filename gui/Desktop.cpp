/*
 * Keeps the windows in a doubly linked list from top to bottom, sends mouse and key events to them
 * and repaints what changes uncover. Opening, closing, raising, moving and resizing first alter
 * the list or a rectangle, then set up the surface's shared clip mask and paint through it. The
 * mask and the drawing origin are shared state, so code that paints must set both for its window.
 * Closed windows leave the list at once but are deleted later if an event is still being handled.
 */
#include "gui/Desktop.h"

#include "gui/Input.h"
#include "gui/Widget.h"

#include "gfx/ClipMask.h"
#include "gfx/DrawContext.h"
#include "gfx/Surface.h"

#include <algorithm>

namespace gui {

namespace {
Desktop* g_current = nullptr;

bool covers(const Rect& outer, const Rect& inner) {
    return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && outer.x2 >= inner.x2 &&
           outer.y2 >= inner.y2;
}
} // namespace

// Mouse presses that always reach the top window, whatever its mask.
constexpr u16 kAlwaysDelivered = kLeftPress | kRightPress;

// Desktops nest: the new one becomes current and remembers the one before it, which the destructor
// puts back.
Desktop::Desktop(Rect screenRect) : screen(screenRect), previous_(g_current) {
    g_current = this;
}

Desktop::~Desktop() {
    collectClosed();
    while (top) {
        WindowBase* w = top;
        // Unlinked before deletion, so the list does not hold a dying window while its destructor
        // runs. canClose is not asked here.
        unlink(w);
        delete w;
    }
    if (g_current == this) g_current = previous_;
}

Desktop* Desktop::current() {
    return g_current;
}

bool modalActive() {
    return g_current && g_current->modalDepth > 0;
}

gfx::ClipMask* Desktop::mask() const {
    gfx::Surface* s = gfx::drawSurface();
    return s ? s->mask() : nullptr;
}

void Desktop::setMaskActive(bool on) const {
    if (gfx::Surface* s = gfx::drawSurface()) s->setMaskActive(on);
}

void Desktop::setEventMask(u16 mask) {
    eventMask_ = mask;
    input().setEventMask(mask);
}

u16 Desktop::eventMask() const {
    return eventMask_;
}

void Desktop::unlink(WindowBase* w) {
    if (w->above)
        w->above->below = w->below;
    else if (top == w)
        top = w->below;
    if (w->below)
        w->below->above = w->above;
    else if (bottom == w)
        bottom = w->above;
    w->above = w->below = nullptr;
}

void Desktop::pushTop(WindowBase* w) {
    w->above = nullptr;
    w->below = top;
    if (top) top->above = w;
    top = w;
    if (!bottom) bottom = w;
}

int Desktop::windowCount() const {
    int n = 0;
    for (WindowBase* w = top; w; w = w->below)
        ++n;
    return n;
}

WindowBase* Desktop::windowAt(Point p) const {
    for (WindowBase* w = top; w; w = w->below)
        if (w->rect.contains(p)) return w;
    return nullptr;
}

void Desktop::collectClosed() {
    std::vector<WindowBase*> closed;
    // The list is emptied before deleting, so a destructor that closes another window adds to a
    // fresh list and not to the one being walked.
    closed.swap(closed_);
    for (WindowBase* w : closed)
        delete w;
}

void Desktop::paintWindow(WindowBase* w, Rect clip) {
    if (!gfx::drawSurface()) return;
    setDrawingOrigin(w->position);
    // The clip passed on is relative to the window: for a window at (100, 50), a left edge of 120
    // becomes 20.
    w->paint(w->position, clip.offset(Point{i16(-w->position.x), i16(-w->position.y)}));
}

void Desktop::fillBackground(Rect area) {
    // A negative background means no fill.
    if (background < 0 || !gfx::drawSurface()) return;
    gfx::DrawContext dc = context(Point{}, u8(background));
    gfx::fillRect(dc, Point{area.x1, area.y1}, Point{area.x2, area.y2});
}

void Desktop::constrainSize(WindowBase* w, Rect& r) {
    i16 width = i16(r.width()), height = i16(r.height());
    w->adjustSize(width, height);
    // The minimum is applied after adjustSize and so overrides a smaller size chosen there.
    width = std::max(width, w->minWidth);
    height = std::max(height, w->minHeight);
    // The edge that stays where it is decides which one gives way.
    if (r.x2 == w->rect.x2)
        r.x1 = i16(r.x2 + 1 - width);
    else
        r.x2 = i16(r.x1 + width - 1);
    if (r.y2 == w->rect.y2)
        r.y1 = i16(r.y2 + 1 - height);
    else
        r.y2 = i16(r.y1 + height - 1);
}

void Desktop::insert(WindowBase* w) {
    bool popup = (w->windowState & WindowBase::kPopup) != 0;
    // A popup leaves the title of the window below it drawn as active.
    if (top && !popup) top->paintTitle(false);
    if (underMouse && underMouse == top) {
        underMouse->mouseLeft();
        underMouse = nullptr;
    }
    Rect r = w->rect;
    constrainSize(w, r);
    w->setRect(r);
    pushTop(w);
    setEventMask(u16(w->eventMask() | kAlwaysDelivered));
    w->attach(this);
    w->placed(w->rect);
    // The new window is on top with nothing over it, so it can be painted without the mask.
    setMaskActive(false);
    paintWindow(w, w->rect);
    if (!popup) w->paintTitle(true);
}

void Desktop::closeTop() {
    WindowBase* w = top;
    if (!w || !w->canClose()) return;
    if (underMouse == w) underMouse = nullptr;
    // Out of the list before the redraw, or the closing window would be painted again.
    unlink(w);
    closed_.push_back(w);
    Rect area = w->rect.intersect(screen);
    if (gfx::ClipMask* m = mask(); m && !area.empty()) {
        damaged = area;
        // Makes redrawArea fill the background before the windows instead of after them.
        damagedSet = true;
        gfx::setDamagedArea(area);
        m->clearAll();
        m->setRect(area);
        setMaskActive(true);
        redrawArea(Point{}, area);
        setMaskActive(false);
        gfx::clearDamagedArea();
        damagedSet = false;
    }
    if (top) {
        setEventMask(u16(top->eventMask() | kAlwaysDelivered));
        if (!(w->windowState & WindowBase::kPopup)) top->paintTitle(true);
    }
    // During a dispatch the closed window's own handler may still be running, so its deletion
    // waits.
    if (dispatchDepth_ == 0) collectClosed();
}

void Desktop::raise(WindowBase* w) {
    if (!w || w == top) return;
    if (top) top->paintTitle(false);
    gfx::ClipMask* m = mask();
    if (m) {
        // Only what the windows above covered needs painting.
        m->clearAll();
        // Must run before unlink, which clears the links to the windows above.
        for (WindowBase* a = w->above; a; a = a->above)
            m->setRect(a->rect.intersect(w->rect));
    }
    unlink(w);
    pushTop(w);
    if (m) {
        setMaskActive(true);
        paintWindow(w, w->rect);
        setMaskActive(false);
    }
    w->paintTitle(true);
    setEventMask(u16(w->eventMask() | kAlwaysDelivered));
}

void Desktop::moveTop(Point p, bool repaintWindow) {
    WindowBase* w = top;
    if (!w) return;
    Rect old = w->rect;
    w->setRect(old.offset(p - w->position));
    if (repaintWindow) {
        setMaskActive(false);
        paintWindow(w, w->rect);
    }
    gfx::ClipMask* m = mask();
    if (!m) return;
    m->clearAll();
    m->setRect(old);
    // Leaves only the uncovered part. A window at columns 100 to 199 moved 10 to the right exposes
    // columns 100 to 109.
    m->clearRect(w->rect);
    // The moved window may still overlap its old area; the flag makes redrawArea skip it.
    w->windowState |= WindowBase::kMoving;
    setMaskActive(true);
    redrawArea(Point{}, old);
    setMaskActive(false);
    w->windowState &= u8(~WindowBase::kMoving);
}

void Desktop::resize(WindowBase* w, Rect r) {
    Rect old = w->rect;
    w->setRect(r);
    w->placed(r);
    gfx::ClipMask* m = mask();
    if (!m) return;
    // The union covers both what shrinking uncovers and what growing adds.
    Rect area = unite(old, r).intersect(screen);
    m->clearAll();
    m->setRect(area);
    setMaskActive(true);
    redrawArea(Point{}, area);
    setMaskActive(false);
}

void Desktop::redrawArea(Point origin, Rect area) {
    gfx::Surface* s = gfx::drawSurface();
    gfx::ClipMask* m = mask();
    if (!s || !m) return;
    // Painting always goes through the mask: a lower window painted whole
    // must not cover a window above it outside the area.
    bool wasActive = s->maskFlag();
    if (!wasActive) {
        m->clearAll();
        m->setRect(area);
        s->setMaskActive(true);
    }
    // With a mask prepared by the caller and no damaged area set, the background goes last and
    // fills only the bits that no window took.
    bool backgroundAfter = wasActive && !damagedSet;
    if (!backgroundAfter) fillBackground(area);
    for (WindowBase* w = top; w; w = w->below) {
        if (w->windowState & WindowBase::kMoving) continue;
        Rect cut = w->rect.intersect(area);
        if (cut.empty()) continue;
        paintWindow(w, cut);
        // Windows are painted from the top down, and each removes its part from the mask so that
        // lower ones cannot draw over it. A mask prepared by the caller is used up by this.
        m->clearRect(cut);
    }
    if (backgroundAfter) fillBackground(area);
    s->setMaskActive(wasActive);
}

// Prepares drawing into one window outside a normal repaint and returns true if no mask is needed.
// Each call pushes the origin and mask state, so it must be matched by endDraw; pairs may nest.
bool Desktop::beginDraw(WindowBase* w) {
    DrawState state;
    state.origin = drawingOrigin();
    gfx::ClipMask* m = mask();
    if (gfx::Surface* s = gfx::drawSurface()) state.maskOn = s->maskActive();
    // The words are copied only if the mask is in use, because the code below may overwrite them.
    if (state.maskOn && m) m->save(state.maskWords);
    drawStates_.push_back(std::move(state));
    setDrawingOrigin(w->position);
    bool overlapped = false;
    for (WindowBase* a = w->above; a; a = a->above)
        if (overlaps(a->rect, w->rect)) overlapped = true;
    if (!overlapped || !m) {
        setMaskActive(false);
        return true;
    }
    // Starts from everything allowed and takes away each window above.
    m->setAll();
    for (WindowBase* a = w->above; a; a = a->above)
        m->clearRect(a->rect);
    setMaskActive(true);
    return false;
}

void Desktop::endDraw() {
    // Without a matching beginDraw there is no state to put back, so only the mask is turned off.
    if (drawStates_.empty()) {
        setMaskActive(false);
        return;
    }
    DrawState state = std::move(drawStates_.back());
    drawStates_.pop_back();
    if (state.maskOn)
        if (gfx::ClipMask* m = mask()) m->restore(state.maskWords);
    setMaskActive(state.maskOn);
    setDrawingOrigin(state.origin);
}

void Desktop::updatePass() {
    gfx::ClipMask* m = mask();
    if (!m) return;
    Point saved = drawingOrigin();
    for (WindowBase* w = top; w;) {
        // Read before update, since unlinking the window there would clear its below link.
        WindowBase* next = w->below;
        if (!(w->windowState & WindowBase::kNoUpdate) && w->wantsUpdate()) {
            bool covered = false, overlapped = false;
            for (WindowBase* a = top; a && a != w; a = a->below) {
                // Only a single window hiding all of this one skips the update. Two that hide it
                // together still let it run, with the mask blocking its pixels.
                if (covers(a->rect, w->rect)) covered = true;
                if (overlaps(a->rect, w->rect)) overlapped = true;
            }
            if (!covered) {
                if (overlapped) {
                    // Everything but the windows above; prepared per window
                    // because widgets repainting themselves use the mask too.
                    m->setAll();
                    for (WindowBase* a = top; a && a != w; a = a->below)
                        m->clearRect(a->rect);
                }
                setMaskActive(overlapped);
                setDrawingOrigin(w->position);
                w->update();
            }
        }
        w = next;
    }
    setMaskActive(false);
    setDrawingOrigin(saved);
}

void Desktop::setSize(i16 width, i16 height) {
    screen = Rect{0, 0, i16(width - 1), i16(height - 1)};
    for (WindowBase* w = top; w; w = w->below) {
        i16 dx = 0, dy = 0;
        // Moves the window left by its overshoot, but not past column 0. On a 640 wide screen,
        // columns 500 to 699 become 440 to 639, while 10 to 709 become 0 to 699. Nothing is
        // repainted here.
        if (w->rect.x2 > screen.x2) dx = i16(std::max<i32>(screen.x2 - w->rect.x2, -w->rect.x1));
        if (w->rect.y2 > screen.y2) dy = i16(std::max<i32>(screen.y2 - w->rect.y2, -w->rect.y1));
        if (dx || dy) {
            w->setRect(w->rect.offset(Point{dx, dy}));
            w->placed(w->rect);
        }
    }
}

bool Desktop::mouseEvent(const MouseEvent& event) {
    DispatchScope scope(this);
    if (!top) return false;
    Point p = event.point();
    if (event.flags & kMouseMoved) {
        WindowBase* w = windowAt(p);
        // mouseLeft is sent once, when the pointer changes window, while mouseOver follows each
        // move.
        if (w != underMouse) {
            if (underMouse) underMouse->mouseLeft();
            underMouse = w;
        }
        if (w) w->mouseOver(p - w->position, event);
    }
    // Tested again because the handlers above may have closed the last window.
    if (!top) return false;
    if (top->rect.contains(p)) {
        WindowBase* w = top;
        setDrawingOrigin(w->position);
        return w->mouseEvent(p - w->position, event, w->position);
    }
    if ((event.flags & gfx::kWheelMoved) && !(event.flags & (kLeftPress | kRightPress))) {
        // The wheel scrolls the window under the pointer, without raising it.
        WindowBase* w = windowAt(p);
        if (!w) return false;
        setDrawingOrigin(w->position);
        return w->mouseEvent(p - w->position, event, w->position);
    }
    if (event.flags & (kLeftPress | kRightPress)) {
        WindowBase* w = windowAt(p);
        if (!w) return false;
        // Raised before delivery, so the window already is on top and has its event mask set when
        // it handles the press.
        raise(w);
        setDrawingOrigin(w->position);
        w->mouseEvent(p - w->position, event, w->position);
        // The press counts as handled whatever the window answers.
        return true;
    }
    return false;
}

bool Desktop::keyEvent(u16 key) {
    DispatchScope scope(this);
    if (!top) return false;
    if (key == kKeyAltTab) {
        // Raises the second window, so repeated presses swap the top two: A, B, C becomes B, A, C
        // and then A, B, C again. With one window the key is still consumed.
        if (top->below) raise(top->below);
        return true;
    }
    WindowBase* w = top;
    setDrawingOrigin(w->position);
    return w->keyEvent(key, w->position);
}

} // namespace gui
