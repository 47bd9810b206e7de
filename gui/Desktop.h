// The desktop: the Z-ordered windows on the screen, mouse and key routing,
// repainting of uncovered areas through the clip mask, and the update pass.
#pragma once

#include "gui/WindowBase.h"

#include <vector>

namespace gfx {
class ClipMask;
class Surface;
} // namespace gfx

namespace gui {

// How windows follow the pointer; the application sets these from its
// configuration.
struct WindowOptions {
    bool opaqueMove = true; // move the window's image, else an outline
    bool liveResize = true; // resize at each step, else an outline
};

class Desktop {
  public:
    explicit Desktop(Rect screen);
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The virtual operations, in their fixed order.
    virtual ~Desktop();
    // Repaints the windows over `area` (screen coordinates).
    virtual void redrawArea(Point origin, Rect area);
    virtual bool mouseEvent(const MouseEvent& event);
    virtual bool keyEvent(u16 key);
    // Installs the mouse handler with this mask.
    virtual void setEventMask(u16 mask);
    virtual u16 eventMask() const;
    virtual int reserved() { return 0; }

    void insert(WindowBase* window);
    void closeTop();
    void raise(WindowBase* window);
    void moveTop(Point position, bool repaintWindow);
    void resize(WindowBase* window, Rect rect);
    // Sets the drawing origin to the window and, when a window above overlaps
    // it, limits drawing to its visible part. True when nothing covers it.
    // endDraw gives back the origin and the mask that were in force, so that
    // a widget drawing itself in the midst of a paint or an update pass
    // leaves the rest of it limited as before.
    bool beginDraw(WindowBase* window);
    void endDraw();
    void updatePass();
    void setSize(i16 width, i16 height);
    // Applies adjustSize and the minimum size to `rect` for the window.
    void constrainSize(WindowBase* window, Rect& rect);

    // The topmost window containing the screen point, or null.
    WindowBase* windowAt(Point point) const;
    // Deletes the windows closed while their own code may still have run.
    void collectClosed();
    int windowCount() const;

    static Desktop* current();

    WindowBase* top = nullptr;
    WindowBase* bottom = nullptr;
    WindowBase* underMouse = nullptr;
    u8 quitRequested = 0;
    // Modal boxes, dialogs and menus running their own loop now (ModalScope).
    int modalDepth = 0;
    Rect screen{};
    Rect damaged{};
    bool damagedSet = false;
    WindowOptions options{};
    // Desktop background colour painted under the windows (-1: none).
    int background = -1;

  protected:
    gfx::ClipMask* mask() const;
    void setMaskActive(bool on) const;
    void paintWindow(WindowBase* window, Rect clip);
    void fillBackground(Rect area);

  private:
    void unlink(WindowBase* window);
    void pushTop(WindowBase* window);
    std::vector<WindowBase*> closed_;
    // What beginDraw found, for endDraw: the origin, and the mask if it was on.
    struct DrawState {
        Point origin;
        bool maskOn = false;
        std::vector<u32> maskWords;
    };
    std::vector<DrawState> drawStates_;
    int dispatchDepth_ = 0;
    u16 eventMask_ = 0;
    Desktop* previous_ = nullptr;

    friend struct DispatchScope;
};

// Counts nested dispatches so closed windows are deleted only once no code of
// theirs can be running.
struct DispatchScope {
    explicit DispatchScope(Desktop* d) : desktop(d) { ++desktop->dispatchDepth_; }
    ~DispatchScope() {
        if (--desktop->dispatchDepth_ == 0) desktop->collectClosed();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
    Desktop* desktop;
};

// Held by a loop that runs a modal box, dialog, file selector or menu: while
// one is held, keys belong to that box alone, and the windows behind it must
// take none (not the note keys either, which arrive by interrupt).
struct ModalScope {
    explicit ModalScope(Desktop* d) : desktop(d) {
        if (desktop) ++desktop->modalDepth;
    }
    ~ModalScope() {
        if (desktop) --desktop->modalDepth;
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    Desktop* desktop;
};

// True while a modal box of the current desktop is up.
bool modalActive();

} // namespace gui
