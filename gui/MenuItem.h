// One entry of a popup menu; `choose` performs it, `prepare` may update the
// label or flags just before it is drawn.
#pragma once

#include "gui/Types.h"

#include <string>

namespace gui {

class MenuItem {
  public:
    static constexpr u8 kDisabled = 0x01;
    static constexpr u8 kSeparator = 0x02;
    static constexpr u8 kTicked = 0x04;

    explicit MenuItem(const char* label, u8 flags = 0) : flags(flags), label(label ? label : "") {}
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // The virtual operations, in their fixed order.
    virtual void choose() {}
    virtual void prepare() {}
    // The list deletes its items through this.
    virtual ~MenuItem() = default;

    bool selectable() const { return !(flags & (kDisabled | kSeparator)); }
    static MenuItem* separator() { return new MenuItem("", kSeparator); }

    u8 flags = 0;
    std::string label;
    MenuItem* next = nullptr;
    MenuItem* previous = nullptr;
};

// An item that runs a command function.
class CommandItem : public MenuItem {
  public:
    using Command = void (*)();
    CommandItem(const char* label, Command command, u8 flags = 0)
        : MenuItem(label, flags), command(command) {}
    void choose() override {
        if (command) command();
    }
    Command command = nullptr;
};

} // namespace gui
