// Small controls shared by the instrument windows: buttons that call a
// function, and value links that read and write a field of whatever record
// the window is bound to at the moment, so rebinding a window is a matter of
// changing what the functions look at.
#pragma once

#include "gui/Button.h"
#include "gui/CheckBox.h"
#include "gui/CommandButton.h"
#include "gui/EditField.h"
#include "gui/NumberField.h"
#include "gui/ScrollBar.h"
#include "gui/ToggleButton.h"
#include "gui/ValueLink.h"
#include "gui/Widget.h"

#include <functional>
#include <string>
#include <vector>

namespace zk {

using ActionButton = gui::CommandButton;

// A value read and written through functions; after a change it repaints
// the widgets that show it.
class FieldLink : public gui::ValueLink {
  public:
    FieldLink(gui::i32 minimum, gui::i32 maximum, std::function<gui::i32()> read,
              std::function<void(gui::i32)> write)
        : gui::ValueLink(nullptr, minimum, maximum, 1), read(std::move(read)),
          write(std::move(write)) {}
    gui::i32 get() override { return read ? read() : 0; }
    void set(gui::i32 v) override {
        if (write) write(v);
        for (gui::Widget* w : shows)
            w->repaint();
    }
    std::function<gui::i32()> read;
    std::function<void(gui::i32)> write;
    std::vector<gui::Widget*> shows;
};

// A slider over a FieldLink: the thumb shows the link's value.
class LinkSlider : public gui::ValueScrollBar {
  public:
    LinkSlider(gui::Rect rect, FieldLink* link, gui::i32 page)
        : gui::ValueScrollBar(rect, &shown_, link->minimum, link->maximum, page), link(link) {
        link->shows.push_back(this);
    }
    void paint(gui::Point origin, gui::Rect clip) override {
        if (!dragging) shown_ = link->get();
        gui::ValueScrollBar::paint(origin, clip);
    }
    void scrolled() override {
        gui::i32 v = shown_;
        if (v != link->get()) link->set(v);
        shown_ = v;
    }
    FieldLink* link = nullptr;

  private:
    gui::i32 shown_ = 0;
};

// A name field of the instrument windows: while it edits, the global keys
// are off so that letters do not play notes, and the edit marks the song
// modified.
class NameEditField : public gui::EditField {
  public:
    using gui::EditField::EditField;
    void editingStarted() override;
    void editingEnded() override;
    // Until it edits, the field looks like the selected row it lies over.
    void paint(gui::Point origin, gui::Rect clip) override;

  private:
    gui::u8 savedKeys_ = 1;
    bool holding_ = false;
    std::string before_;
};

// A number field of the instrument windows: while it edits, the global keys
// are off, so that the digits that are note keys reach the field.
class KeyedNumberField : public gui::NumberField {
  public:
    using gui::NumberField::NumberField;
    ~KeyedNumberField() override;
    void editingStarted() override;
    void editingEnded() override;

  private:
    void release();
    gui::u8 savedKeys_ = 1;
    bool holding_ = false;
};

// A check box over a FieldLink of 0 and 1.
class LinkCheckBox : public gui::CheckBox {
  public:
    LinkCheckBox(FieldLink* link, gui::Point position, const char* label)
        : gui::CheckBox(&shown_, position, label), link(link) {
        link->shows.push_back(this);
    }
    void paint(gui::Point origin, gui::Rect clip) override {
        shown_ = link->get() ? 1 : 0;
        gui::CheckBox::paint(origin, clip);
    }
    bool changing(gui::u8 next) override {
        link->set(next);
        return true;
    }
    FieldLink* link = nullptr;

  private:
    gui::u8 shown_ = 0;
};

// One of a group of toggle buttons choosing a value of a FieldLink: pressing
// one selects its value, pressing the selected one again keeps it.
class ChoiceButton : public gui::ToggleButton {
  public:
    ChoiceButton(gui::Rect rect, FieldLink* link, gui::i32 value, const char* label = "")
        : gui::ToggleButton(rect), link(link), value(value), label(label) {
        link->shows.push_back(this);
    }
    void paint(gui::Point origin, gui::Rect clip) override {
        state = link->get() == value ? 1 : 0;
        gui::ToggleButton::paint(origin, clip);
    }
    bool toggled(gui::u8 next) override {
        if (next) link->set(value);
        return false; // the link repaints every button of the group
    }
    void paintIcon(gui::Point origin) override;
    FieldLink* link = nullptr;
    gui::i32 value = 0;
    const char* label = "";
};

// A frame drawn around a group of controls; takes no events.
class FrameBox : public gui::Widget {
  public:
    explicit FrameBox(gui::Rect rect, gui::u8 colour = 48) : gui::Widget(rect, 0), colour(colour) {}
    void paint(gui::Point origin, gui::Rect clip) override;
    gui::u8 colour = 48;
};

} // namespace zk
