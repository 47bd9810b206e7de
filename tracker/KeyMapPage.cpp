// The "Key map" page of the Configuration window: the commands of a class
// with their keys, and rebinding by pressing the new key.
#include "tracker/ConfigPages.h"

#include "gfx/Font.h"
#include "gui/Button.h"
#include "gui/GroupFrame.h"
#include "gui/ListView.h"
#include "gui/MessageBox.h"
#include "gui/RadioButton.h"
#include "gui/RadioGroup.h"
#include "tracker/AppState.h"
#include "tracker/KeyMap.h"
#include "tracker/ScrollArrowButton.h"

#include <cstdio>
#include <vector>

namespace zk {

namespace {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u16;

// Twelve rows of 14 pixels make 168, the height of the list from 8 to 175 inclusive.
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
    // The base class gets the address of value, so the chosen class can be read and set through
    // this member.
    ClassGroup() : RadioGroup(&value) {}
    void chosen(i32 newValue) override;
    i32 value = 0;
    // The list of the page now shown, or null. KeyMapList's destructor clears it, because this
    // group lives on after the page.
    KeyMapList* list = nullptr;
};
// Creates the group on first use and keeps it in the application settings. The cast relies on
// keyClasses holding nothing but a ClassGroup.
ClassGroup& classes() {
    std::unique_ptr<gui::RadioGroup>& group = app().settings.keyClasses;
    if (!group) group = std::make_unique<ClassGroup>();
    return static_cast<ClassGroup&>(*group);
}

// Shows the commands of one class and rebinds the selected one. A capture is a state, not a loop:
// startCapture() sets the flag, paintItem() shows the prompt, and the next keyEvent() stores the
// key and ends it.
class KeyMapList final : public gui::ListView {
  public:
    KeyMapList() : ListView(Rect{104, 8, 381, 175}, kVisibleRows, kRowHeight) {
        fill(KeyClass::Global);
        selected = 0;
    }

    ~KeyMapList() override {
        // Clears the pointer only if it is still this list, since a page built later may already
        // have put its own list there.
        if (classes().list == this) classes().list = nullptr;
    }

    // The new list from its top; a capture under way goes on, for its first
    // row.
    void showClass(KeyClass keyClass) {
        fill(keyClass);
        first = 0;
        selected = 0;
        // The bar exists only once makeScrollBar() has been called.
        if (bar) bar->repaintBar();
        repaintList();
    }

    void paintItem(Point rowOrigin, i32 index) override {
        if (index < 0 || index >= i32(commands_.size())) return;
        // A row number is not a command number, since the list holds a single class; commands_
        // translates between them.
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
        // Must come before the other tests, or Enter would start a new capture and the list would
        // take its own movement keys.
        if (capturing) {
            // Whatever the key, Esc and Enter included, it becomes the binding.
            capturing = false;
            // The key map is changed at once, with no separate step to confirm it.
            if (const int command = selectedCommand(); command >= 0)
                app().keyMap.codes[std::size_t(command)] = keyCodeOf(key);
            repaintRow(selected);
            return true;
        }
        // Only the low byte, the character, is compared. The focus test leaves Enter to others
        // when another widget of the page has the focus.
        if ((key & 0xFF) == kEnterCharacter && parent && parent->focused == this) {
            startCapture();
            return true;
        }
        return ListView::keyEvent(key, origin);
    }

    // Returns the command of the selected row, or -1 when no row is selected. Callers must test
    // for that before they index the key map.
    int selectedCommand() const {
        if (selected < 0 || selected >= i32(commands_.size())) return -1;
        return commands_[std::size_t(selected)];
    }

    // Restores the key of the selected command alone; the other bindings stay as they are.
    void setDefaultKey() {
        const int command = selectedCommand();
        if (command < 0) return;
        app().keyMap.codes[std::size_t(command)] = keyCommandInfo(command).defaultCode;
        repaintRow(selected);
    }

    bool capturing = false;

  private:
    // Collects the commands of the class in the order of kKeyCommands and tells the list view the
    // new count. Selection and top row are left to the caller.
    void fill(KeyClass keyClass) {
        commands_.clear();
        for (const KeyCommandInfo& info : kKeyCommands)
            if (info.keyClass == keyClass) commands_.push_back(info.command);
        setCount(i32(commands_.size()));
    }

    void startCapture() {
        // With nothing selected there would be no row to show the prompt and no command to take
        // the key.
        if (selectedCommand() < 0) return;
        capturing = true;
        repaintRow(selected);
    }

    std::vector<int> commands_;
};

// Called with the number of the chosen class, which each radio button was given from KeyClass, so
// the cast back is exact.
void ClassGroup::chosen(i32 newValue) {
    if (list) list->showClass(KeyClass(newValue));
}

class DefaultKeyButton final : public gui::Button {
  public:
    explicit DefaultKeyButton(KeyMapList* list)
        : Button(Rect{8, 128, 95, 147}, "Default key"), list(list) {}
    void action() override { list->setDefaultKey(); }
    KeyMapList* list;
};

// Asks before it replaces the key map, and does nothing at all when the map already equals the
// default.
class DefaultMapButton final : public gui::Button {
  public:
    explicit DefaultMapButton(KeyMapList* list)
        : Button(Rect{8, 156, 95, 175}, "Default map"), list(list) {}
    void action() override {
        if (!keyMapDiffers()) return;
        // Answer 1 is the first button, Yes. Any other result keeps the map.
        if (gui::messageBox("Warning", "Replace with default key map ?", "Yes,No") != 1) return;
        resetKeyMap();
        list->repaintList();
    }
    KeyMapList* list;
};

class SunkenFrame final : public gui::Widget {
  public:
    explicit SunkenFrame(Rect rect) : Widget(rect) {}
    void paint(Point origin, Rect) override {
        gfx::bevel(gui::context(origin), Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)},
                   true);
    }
};

} // namespace

// True between the start of a capture and the key that ends it; false when no key map page exists.
bool keyMapCaptureUnderWay() { return classes().list && classes().list->capturing; }

// Builds a fresh page around the lasting class group. The buttons get plain pointers to the list,
// so list and buttons must live on the same page.
void buildKeyMapPage(gui::WidgetList& page) {
    // Matches the Global class that the KeyMapList constructor fills in, so the radio buttons and
    // the list agree from the start.
    classes().value = i32(KeyClass::Global);
    // May still refer to a radio button of an earlier page, so it is cleared before the new ones
    // are made.
    classes().selected = nullptr;

    // One pixel larger on each side than the list and its scroll bar together.
    page.add(new SunkenFrame(Rect{103, 7, 400, 176}));
    auto* list = new KeyMapList();
    classes().list = list;
    page.add(list);
    // The bar comes before the two arrow buttons because they are built with a pointer to it.
    gui::ScrollBar* bar = list->makeScrollBar(Rect{382, 8, 399, 139});
    page.add(bar);
    page.add(
        new ScrollArrowButton(Rect{382, 140, 399, 157}, gui::RepeatButton::Direction::Up, bar));
    page.add(
        new ScrollArrowButton(Rect{382, 158, 399, 175}, gui::RepeatButton::Direction::Down, bar));

    page.add(new gui::GroupFrame(Rect{8, 8, 96, 96}, "Class"));
    // label, class
    static const struct {
        const char* label;
        KeyClass keyClass;
    } kClasses[] = {{"Global", KeyClass::Global},
                    {"Move", KeyClass::Move},
                    {"Editor", KeyClass::Editor},
                    {"Block", KeyClass::Block}};
    // The four buttons stand 16 pixels apart, at 24, 40, 56 and 72, inside the frame that ends at
    // 96.
    i16 y = 24;
    for (const auto& c : kClasses) {
        page.add(new gui::RadioButton(&classes(), i32(c.keyClass), Point{16, y}, c.label));
        y = i16(y + 16);
    }
    page.add(new DefaultKeyButton(list));
    page.add(new DefaultMapButton(list));
}

} // namespace zk
