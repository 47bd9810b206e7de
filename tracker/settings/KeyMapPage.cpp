// The "Key map" page of the Configuration window: the commands of a class
// with their keys, and rebinding by pressing the new key.
#include "tracker/settings/ConfigPages.h"

#include "gfx/Font.h"
#include "gui/Button.h"
#include "gui/GroupFrame.h"
#include "gui/ListView.h"
#include "gui/MessageBox.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "tracker/common/AppState.h"
#include "tracker/common/KeyMap.h"
#include "tracker/common/ScrollArrowButton.h"

#include <cstdio>
#include <vector>

namespace zk {

namespace {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u16;

// Twelve rows of 14 make 168, the exact height of the list's place in buildKeyMapPage (8 to 175);
// change one and the other has to follow.
constexpr i32 kRowHeight = 14;
constexpr i32 kVisibleRows = 12;
constexpr i16 kNameX = 2;
constexpr i16 kKeyX = 160;
// The font's cells are 16 rows and the rows 14: one row up keeps the
// descenders inside their own row, which is repainted alone.
constexpr i16 kTextY = -1;
constexpr u16 kEnterCharacter = 13;

class KeyMapList;

// The "Class" choice. It outlives every page built, since the radio buttons
// of a page refer to it until they go.
class ClassGroup final : public gui::RadioGroup {
  public:
    ClassGroup() : RadioGroup(&value) {}
    void chosen(i32 newValue) override;
    i32 value = 0;
    // Null while no page exists: buildKeyMapPage sets it and the list's destructor clears it.
    KeyMapList* list = nullptr;
};
// The group is made on first use and then kept in the application's settings. The cast holds only
// while nothing but a ClassGroup is stored there.
ClassGroup& classes() {
    std::unique_ptr<gui::RadioGroup>& group = app().settings.keyClasses;
    if (!group) group = std::make_unique<ClassGroup>();
    return static_cast<ClassGroup&>(*group);
}

// Shows one class of commands, a row each, and also catches the new key: while `capturing` is set,
// the next key goes to the command of the selected row. Rows are looked up in commands_, so a row
// index is not a command number.
class KeyMapList final : public gui::ListView {
  public:
    explicit KeyMapList(Rect r) : ListView(r, kVisibleRows, kRowHeight) {
        fill(KeyClass::Global);
        selected = 0;
    }

    ~KeyMapList() override {
        // Another page's list may have registered itself by now; a list clears the pointer only if
        // it is still the one registered.
        if (classes().list == this) classes().list = nullptr;
    }

    // The new list from its top; a capture under way goes on, for its first
    // row.
    void showClass(KeyClass keyClass) {
        fill(keyClass);
        first = 0;
        selected = 0;
        if (bar) bar->repaintBar();
        repaintList();
    }

    void paintItem(Point rowOrigin, i32 index) override {
        // A class with fewer than 12 commands leaves rows with nothing behind them; they get no
        // text.
        if (index < 0 || index >= i32(commands_.size())) return;
        const int command = commands_[std::size_t(index)];
        const gfx::Font& font = gfx::font8x16();
        gfx::DrawContext dc = gui::context(rowOrigin, 48, 63, gfx::kTextProportional);
        gfx::drawText(dc, Point{kNameX, kTextY}, font, keyCommandInfo(command).name);
        char name[28];
        if (capturing && index == selected)
            std::snprintf(name, sizeof name, "Press key");
        else
            keyName(name, app().keyMap[command]);
        gfx::drawText(dc, Point{kKeyX, kTextY}, font, name);
    }

    // The selected row pressed again.
    void activateItem() override { startCapture(); }

    bool keyEvent(u16 key, Point origin) override {
        if (capturing) {
            // Whatever the key, Esc and Enter included, it becomes the binding.
            capturing = false;
            // With no command selected the key is swallowed and nothing is bound. The new code is
            // not compared with the other bindings, so two commands may share one.
            if (const int command = selectedCommand(); command >= 0)
                app().keyMap.codes[std::size_t(command)] = keyCodeOf(key);
            repaintRow(selected);
            return true;
        }
        // The character is in the low byte of the key. The focus test leaves Enter to the base
        // class when another widget of the parent has the focus.
        if ((key & 0xFF) == kEnterCharacter && parent && parent->focused == this) {
            startCapture();
            return true;
        }
        return ListView::keyEvent(key, origin);
    }

    // Turns the selected row into a command number, or -1 for an empty class or a selection out of
    // range; the callers test for that before they index the key map.
    int selectedCommand() const {
        if (selected < 0 || selected >= i32(commands_.size())) return -1;
        return commands_[std::size_t(selected)];
    }

    void setDefaultKey() {
        const int command = selectedCommand();
        if (command < 0) return;
        app().keyMap.codes[std::size_t(command)] = keyCommandInfo(command).defaultCode;
        repaintRow(selected);
    }

    bool capturing = false;

  private:
    // Rows follow the order of kKeyCommands. The count goes to the base class last, so that it
    // matches commands_ when rows are next painted.
    void fill(KeyClass keyClass) {
        commands_.clear();
        for (const KeyCommandInfo& info : kKeyCommands)
            if (info.keyClass == keyClass) commands_.push_back(info.command);
        setCount(i32(commands_.size()));
    }

    void startCapture() {
        // A capture without a command would use up the next key for nothing, since the dialog
        // routes keys here while `capturing` is set.
        if (selectedCommand() < 0) return;
        capturing = true;
        repaintRow(selected);
    }

    std::vector<int> commands_;
};

// The radio buttons carry the KeyClass as a number, turned back here. Without a page there is no
// list to change.
void ClassGroup::chosen(i32 newValue) {
    if (list) list->showClass(KeyClass(newValue));
}

class DefaultKeyButton final : public gui::Button {
  public:
    DefaultKeyButton(Rect r, const char* label, KeyMapList* list) : Button(r, label), list(list) {}
    void action() override { list->setDefaultKey(); }
    KeyMapList* list;
};

class DefaultMapButton final : public gui::Button {
  public:
    DefaultMapButton(Rect r, const char* label, KeyMapList* list) : Button(r, label), list(list) {}
    void action() override {
        if (!keyMapDiffers()) return;
        // Any answer but 1, the first button, leaves the map as it is.
        if (gui::messageBox("Warning", "Replace with default key map ?", "Yes,No") != 1) return;
        resetKeyMap();
        list->repaintList();
    }
    KeyMapList* list;
};

// Lies one pixel outside the list and its bar on each side: 103, 7 to 400, 176 around 104, 8 to
// 399, 175.
class SunkenFrame final : public gui::Widget {
  public:
    explicit SunkenFrame(Rect rect) : Widget(rect) {}
    void paint(Point origin, Rect) override {
        gfx::bevel(gui::context(origin), Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)},
                   true);
    }
};

} // namespace

// Turns false once the list is destroyed, even in mid-capture, because its destructor clears the
// pointer.
bool keyMapCaptureUnderWay() {
    return classes().list && classes().list->capturing;
}

void buildKeyMapPage(gui::WidgetList& page) {
    // The group outlives the pages and keeps its last class, while a new list starts with Global;
    // without this the buttons and the rows could disagree.
    classes().value = i32(KeyClass::Global);
    // This may still point at a radio button of an earlier page.
    classes().selected = nullptr;

    // The bar, its arrows and the buttons work on the list: it comes first.
    // A radio button's place is its corner; it stands for key class `value`.
    enum class Kind : gui::u8 { Frame, List, Bar, Up, Down, Group, Class, DefaultKey, DefaultMap };
    struct Control {
        const char* name;
        Kind kind;
        Rect place;
        KeyClass value;
    };
    // clang-format off
    const Control controls[] = {
        // name           kind              place                  value
        {{},              Kind::Frame,      {103, 7, 400, 176},    KeyClass::Global},
        {{},              Kind::List,       {104, 8, 381, 175},    KeyClass::Global},
        {{},              Kind::Bar,        {382, 8, 399, 139},    KeyClass::Global},
        {{},              Kind::Up,         {382, 140, 399, 157},  KeyClass::Global},
        {{},              Kind::Down,       {382, 158, 399, 175},  KeyClass::Global},
        {"Class",         Kind::Group,      {8, 8, 96, 96},        KeyClass::Global},
        {"Global",        Kind::Class,      {16, 24, 16, 24},      KeyClass::Global},
        {"Move",          Kind::Class,      {16, 40, 16, 40},      KeyClass::Move},
        {"Editor",        Kind::Class,      {16, 56, 16, 56},      KeyClass::Editor},
        {"Block",         Kind::Class,      {16, 72, 16, 72},      KeyClass::Block},
        {"Default key",   Kind::DefaultKey, {8, 128, 95, 147},     KeyClass::Global},
        {"Default map",   Kind::DefaultMap, {8, 156, 95, 175},     KeyClass::Global},
    };
    // clang-format on
    KeyMapList* list = nullptr;
    // Set by the Bar row and passed to the arrows, so that row has to stay above Up and Down in
    // the table.
    gui::ScrollBar* bar = nullptr;
    using Dir = gui::RepeatButton::Direction;
    for (const Control& c : controls) {
        const Rect& r = c.place;
        switch (c.kind) {
        case Kind::Frame:
            page.add(new SunkenFrame(r));
            break;
        case Kind::List:
            list = new KeyMapList(r);
            classes().list = list;
            page.add(list);
            break;
        case Kind::Bar:
            bar = list->makeScrollBar(r);
            page.add(bar);
            break;
        case Kind::Up:
        case Kind::Down:
            page.add(new ScrollArrowButton(r, c.kind == Kind::Up ? Dir::Up : Dir::Down, bar));
            break;
        case Kind::Group:
            page.add(new gui::GroupFrame(r, c.name));
            break;
        case Kind::Class:
            page.add(new gui::RadioButton(&classes(), i32(c.value), Point{r.x1, r.y1}, c.name));
            break;
        case Kind::DefaultKey:
            page.add(new DefaultKeyButton(r, c.name, list));
            break;
        case Kind::DefaultMap:
            page.add(new DefaultMapButton(r, c.name, list));
            break;
        }
    }
}

} // namespace zk
