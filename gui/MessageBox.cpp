/*
 * Builds a modal box from a text split at newlines and button labels split at commas, and returns
 * the number of the button that answered. An installed answer function replies in place of the
 * box; without one the layout is computed, the dialog filled from it and then run with the
 * computed client size. Buttons count from 1 in the dialog and in the results alike, which leaves
 * 0 for no button.
 */
#include "gui/MessageBox.h"

#include "gui/DialogButton.h"
#include "gui/Label.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace gui {

namespace {

// Pieces of `text` between separators; an empty text has none.
std::vector<std::string> split(const char* text, char separator) {
    std::vector<std::string> parts;
    std::string s = text ? text : "";
    if (s.empty()) return parts;
    std::size_t start = 0;
    // Empty pieces are kept: "Yes,,No" gives three parts, and a trailing separator gives an empty
    // last one.
    for (;;) {
        std::size_t cut = s.find(separator, start);
        parts.push_back(
            s.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    return parts;
}

class MessageBoxDialog final : public Dialog {
  public:
    MessageBoxDialog(const char* title, int defaultButton)
        : Dialog(title), current_(defaultButton) {}
    void addButton(DialogButton* button) {
        buttons_.push_back(button);
        add(button);
        // The size after the push is this button's number, so buttons must be added in the order
        // of their values.
        button->setCurrent(int(buttons_.size()) == current_);
    }
    // The keyboard answers as the mouse does: Tab and the arrows move
    // between the buttons, Enter and Space press the current one, the first
    // letter of a label presses that button; Esc closes the box with 0.
    bool keyEvent(u16 key, Point origin) override {
        // The base class goes first; a key it takes never reaches the buttons.
        if (Dialog::keyEvent(key, origin)) return true;
        int n = int(buttons_.size());
        if (n == 0) return false;
        if (key == gfx::kKeyTab || key == kKeyRight || key == kKeyDown ||
            key == gfx::kKeyShiftTab || key == kKeyLeft || key == kKeyUp) {
            bool back = key == gfx::kKeyShiftTab || key == kKeyLeft || key == kKeyUp;
            // Without a valid current button the start is picked so that the step lands on an end:
            // forward from n wraps to 1, back from 1 wraps to n.
            int from = current_ >= 1 && current_ <= n ? current_ : back ? 1 : n;
            // Adding n - 1 steps back without going negative before the modulo. With three
            // buttons, back from 1 gives (0 + 2) % 3 + 1 = 3.
            moveTo((from - 1 + (back ? n - 1 : 1)) % n + 1);
            return true;
        }
        if ((key == kKeyEnter || key == ' ') && current_ >= 1 && current_ <= n) {
            answer(current_);
            return true;
        }
        // Only the low byte of the key is compared. If two labels share a first letter, the
        // earlier button answers.
        u8 ch = u8(key & 0xFF);
        if (std::isalnum(ch)) {
            for (int i = 0; i < n; ++i) {
                const std::string& label = buttons_[std::size_t(i)]->label;
                if (!label.empty() &&
                    std::toupper(static_cast<unsigned char>(label[0])) == std::toupper(ch)) {
                    answer(i + 1);
                    return true;
                }
            }
        }
        return false;
    }

  private:
    void moveTo(int index) {
        for (int i = 0; i < int(buttons_.size()); ++i)
            buttons_[std::size_t(i)]->setCurrent(i + 1 == index);
        current_ = index;
    }
    void answer(int index) {
        setResult(index);
        close();
    }
    int current_ = 1;
    // In the order added: index i holds button i + 1.
    std::vector<DialogButton*> buttons_;
};

} // namespace

MessageBoxLayout messageBoxLayout(const char* text, const char* buttons) {
    using L = MessageBoxLayout;
    MessageBoxLayout layout;
    std::vector<std::string> lines = split(text, '\n');
    std::vector<std::string> labels = split(buttons, ',');
    i32 widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, gfx::textWidth(gfx::font8x16(), gfx::kTextProportional, line));
    i32 n = i32(labels.size());
    // The last button needs no gap after it, hence the 16 less: three buttons take 96 * 3 - 16 =
    // 272.
    i32 content = std::max(widest, L::kButtonPitch * n - 16);
    i32 y = L::kFirstLineY + L::kLineSpacing * i32(lines.size());
    layout.lines = int(lines.size());
    layout.buttons = int(n);
    layout.clientWidth = i16(content + 32);
    // The 51 is the 16 above the buttons, their height of 19 and 16 below them.
    layout.clientHeight = i16(y + 51);
    layout.buttonY = i16(y + 16);
    // Centres the button row in the content, then adds the left margin. Content 400 with two
    // buttons gives (400 - 192 + 16) / 2 + 16 = 128.
    layout.firstButtonX = i16((content - L::kButtonPitch * n + 16) / 2 + 16);
    return layout;
}

namespace {
MessageBoxAnswer g_answer = nullptr;
}

void setMessageBoxAnswer(MessageBoxAnswer answer) {
    g_answer = answer;
}

Dialog* buildMessageBox(const char* title, const char* text, const char* buttons,
                        MessageBoxLayout& layout, int defaultButton) {
    using L = MessageBoxLayout;
    layout = messageBoxLayout(text, buttons);
    // A default past the last button becomes the last one; with no buttons it becomes 0 and none
    // is current.
    if (defaultButton > layout.buttons) defaultButton = layout.buttons;
    auto* dialog = new MessageBoxDialog(title, defaultButton);
    i16 y = L::kFirstLineY;
    for (const std::string& line : split(text, '\n')) {
        dialog->add(new Label(Point{L::kTextX, y}, line.c_str()));
        y = i16(y + L::kLineSpacing);
    }
    int value = 1;
    i16 x = layout.firstButtonX;
    for (const std::string& name : split(buttons, ',')) {
        dialog->addButton(new DialogButton(Rect{x, layout.buttonY, i16(x + L::kButtonWidth - 1),
                                                i16(layout.buttonY + L::kButtonHeight - 1)},
                                           name.c_str(), value++));
        x = i16(x + L::kButtonPitch);
    }
    return dialog;
}

int messageBox(const char* title, const char* text, const char* buttons, int defaultButton) {
    // The function is not told the default button, so it must choose by the texts alone.
    if (g_answer) return g_answer(title, text, buttons);
    MessageBoxLayout layout;
    Dialog* dialog = buildMessageBox(title, text, buttons, layout, defaultButton);
    return runModal(dialog, layout.clientWidth, layout.clientHeight);
}

} // namespace gui
