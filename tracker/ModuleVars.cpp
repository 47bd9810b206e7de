/*
 * Lets the user edit the song's name, composer, initial speed and tempo, frequency table and
 * format rules in one window. The text fields and number links point straight into the current
 * module, while the radio group and check box work on copies of its flag bits and write them back
 * when clicked. Because of those pointers, bind must run again whenever another song becomes
 * current; update notices this by comparing songGeneration with the generation last bound. Speed
 * and tempo changes also reach the player, but only while it holds this same song.
 */
#include "tracker/ModuleVars.h"

#include "gui/GroupFrame.h"
#include "gui/Label.h"
#include "gui/RadioButton.h"
#include "gui/RepeatButton.h"
#include "gui/EditField.h"
#include "gui/TextField.h"
#include "sound/Player.h"
#include "tracker/AppState.h"

#include <string>

namespace zk {

namespace {

using gui::Point;
using gui::Rect;

// While a field of this window edits, the global command keys and the note
// keys are off, so that typing a name plays no notes; the previous state
// comes back when the editing ends or the field goes.
class GlobalKeysHold {
  public:
    GlobalKeysHold() = default;
    // A copy would carry the saved state too and put it back a second time, perhaps in the middle
    // of another edit.
    GlobalKeysHold(const GlobalKeysHold&) = delete;
    GlobalKeysHold& operator=(const GlobalKeysHold&) = delete;
    ~GlobalKeysHold() { release(); }
    void hold() {
        // A second hold must not save again: it would store the 0 set by the first one, and
        // release would then leave the keys off.
        if (holding_) return;
        saved_ = app().globalKeysEnabled;
        app().globalKeysEnabled = 0;
        holding_ = true;
    }
    void release() {
        if (holding_) app().globalKeysEnabled = saved_;
        holding_ = false;
    }

  private:
    gui::u8 saved_ = 1;
    bool holding_ = false;
};

// The song's name or composer: every change marks the song modified. An
// edit field: Home, End and selections, the global keys off while it edits.
class SongTextField final : public gui::EditField {
  public:
    SongTextField(Rect r, char* buffer) : EditField(r, buffer, kvb::NAME_LENGTH) {}
    // Comparing the text before and after the key means that cursor movement, or a key that
    // changes nothing, does not mark the song modified.
    bool keyEvent(gui::u16 key, Point origin) override {
        std::string before = text();
        bool taken = EditField::keyEvent(key, origin);
        if (before != text()) markModified();
        return taken;
    }
};

// Takes its limits from the link, so typing and the repeat buttons share one range. The link must
// be set up before the field is built, since the constructor reads it.
class SongNumberField final : public gui::NumberField {
  public:
    SongNumberField(Rect r, gui::ValueLink* link, const char* format)
        : NumberField(r, link, link->minimum, link->maximum, format) {}
    void editingStarted() override {
        keys_.hold();
        NumberField::editingStarted();
    }
    void editingEnded() override {
        NumberField::editingEnded();
        keys_.release();
    }

  private:
    GlobalKeysHold keys_;
};

struct LabelPlace {
    const char* text;
    gui::i16 x, y;
};
// text, x, y
constexpr LabelPlace kLabels[] = {
    {"Song name", 8, 8},
    {"Composer", 8, 32},
    {"Initial speed", 168, 72},
    {"Initial tempo", 168, 96},
};

// These rows match the y of the "Initial speed" and "Initial tempo" labels above; move both
// together.
constexpr gui::i16 kSpeedY = 72;
constexpr gui::i16 kTempoY = 96;
constexpr Point kFormatRulesAt{168, 52};

// Compares addresses, not contents: if the player holds another module or none, an edit changes
// only the stored initial value.
bool playerHasSong() {
    return kvb::player().module == &song();
}

} // namespace

// Does nothing until bind has supplied the value pointer. Out-of-range input is clamped rather
// than refused. Setting 6 over a stored 6 still calls apply, so the player receives the value
// again, but the song is not marked modified.
void SongValueLink::set(gui::i32 v) {
    if (!value) return;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    // Must be worked out before RepaintingLink::set stores the new value, or the two would always
    // be equal.
    bool changedValue = *value != v;
    RepaintingLink::set(v);
    apply(v);
    if (changedValue) markModified();
}

void ModuleVarsWindow::SpeedLink::apply(gui::i32 v) {
    if (playerHasSong()) kvb::player().speed = v;
}

void ModuleVarsWindow::TempoLink::apply(gui::i32 v) {
    if (playerHasSong()) kvb::setPlayerTempo(kvb::player(), v);
}

void ModuleVarsWindow::FrequencyGroup::chosen(gui::i32 newValue) {
    kvb::Module& m = song();
    // Notes sounding now would keep the old pitch scale's periods.
    for (int v = 0; v < m.trackCount && v < kvb::MAX_TRACKS; ++v)
        kvb::stopVoice(v);
    // The new flags are built in a local copy so they can be compared with the old ones;
    // setFrequencyMode then receives the complete set, with the other bits unchanged.
    gui::u32 flags = m.flags & ~kvb::MODULE_LINEAR_FREQUENCIES;
    if (newValue) flags |= kvb::MODULE_LINEAR_FREQUENCIES;
    if (flags != m.flags) markModified();
    kvb::setFrequencyMode(m, flags);
}

bool ModuleVarsWindow::FormatRulesBox::changing(gui::u8 newValue) {
    kvb::Module& m = song();
    if (newValue)
        m.flags |= kvb::MODULE_FORMAT_RULES;
    else
        m.flags &= ~kvb::MODULE_FORMAT_RULES;
    markModified();
    return true;
}

ModuleVarsWindow::ModuleVarsWindow(Rect rect)
    : TrackerWindow(rect, "Module vars", gui::Window::kCloseBox, kKindModuleVars) {
    kvb::Module& m = song();
    for (const LabelPlace& l : kLabels)
        add(new gui::Label(Point{l.x, l.y}, l.text));
    nameField = new SongTextField(Rect{88, 8, 345, 23}, m.songName);
    composerField = new SongTextField(Rect{88, 32, 345, 47}, m.composer);
    add(nameField);
    add(composerField);

    add(new gui::GroupFrame(Rect{8, 56, 152, 120}, "Frequency table"));
    frequencyMode = (m.flags & kvb::MODULE_LINEAR_FREQUENCIES) ? 1 : 0;
    // The index of each button equals its mode value, because bind picks the selected one with
    // frequencyButtons[frequencyMode].
    frequencyButtons[0] = new gui::RadioButton(&frequencyGroup, 0, Point{16, 80}, "Periodic");
    frequencyButtons[1] = new gui::RadioButton(&frequencyGroup, 1, Point{16, 96}, "Linear");
    add(frequencyButtons[0]);
    add(frequencyButtons[1]);

    // link, y, format
    const struct {
        SongValueLink* link;
        gui::i16 y;
        const char* format;
        gui::NumberField** field;
    } kNumbers[] = {
        {&speedLink, kSpeedY, "%02i", &speedField},
        {&tempoLink, kTempoY, "%03i", &tempoField},
    };
    // Both buttons and the field share one link, and the field is the link's target, so a button
    // press shows up in the field. For y = 72 each control covers rows 72 to 87.
    for (const auto& n : kNumbers) {
        using Dir = gui::RepeatButton::Direction;
        add(new gui::RepeatButton(Rect{264, n.y, 279, gui::i16(n.y + 15)}, Dir::Down, n.link));
        add(new gui::RepeatButton(Rect{280, n.y, 295, gui::i16(n.y + 15)}, Dir::Up, n.link));
        *n.field = new SongNumberField(Rect{296, n.y, 327, gui::i16(n.y + 15)}, n.link, n.format);
        n.link->target = *n.field;
        add(*n.field);
    }

    formatRulesBox = new FormatRulesBox(&formatRules, kFormatRulesAt, "Format rules");
    add(formatRulesBox);
    // Comes last because bind uses the fields and buttons created above and gives the number links
    // their values.
    bind();
}

ModuleVarsWindow::~ModuleVarsWindow() {
    // The fields give the global keys back as they go; the links they point
    // at are members, so no control may outlive them.
    children.clear();
}

void ModuleVarsWindow::endEditing() {
    for (gui::TextField* f :
         {static_cast<gui::TextField*>(nameField), static_cast<gui::TextField*>(composerField),
          static_cast<gui::TextField*>(speedField), static_cast<gui::TextField*>(tempoField)})
        f->endEditing();
}

void ModuleVarsWindow::paintTitle(bool active) {
    // An inactive title means the window has lost the focus, so editing stops here and the global
    // keys come back for the other windows.
    if (!active) endEditing();
    TrackerWindow::paintTitle(active);
}

void ModuleVarsWindow::bind() {
    kvb::Module& m = song();
    generation_ = app().songGeneration;
    endEditing();
    nameField->setBuffer(m.songName);
    composerField->setBuffer(m.composer);
    speedLink.value = &m.initialSpeed;
    tempoLink.value = &m.initialTempo;
    // Reduced to 0 or 1 because it serves as an array index below; the raw flag bit could be
    // larger.
    frequencyMode = (m.flags & kvb::MODULE_LINEAR_FREQUENCIES) ? 1 : 0;
    // Set directly instead of through chosen, so showing another song neither stops voices nor
    // marks it modified.
    frequencyGroup.selected = frequencyButtons[frequencyMode];
    formatRules = (m.flags & kvb::MODULE_FORMAT_RULES) ? 1 : 0;
    // Without a desktop there is nowhere to paint; the values are bound all the same.
    if (!desktop) return;
    for (gui::Widget* w :
         {static_cast<gui::Widget*>(nameField), static_cast<gui::Widget*>(composerField),
          static_cast<gui::Widget*>(speedField), static_cast<gui::Widget*>(tempoField),
          static_cast<gui::Widget*>(frequencyButtons[0]),
          static_cast<gui::Widget*>(frequencyButtons[1]),
          static_cast<gui::Widget*>(formatRulesBox)})
        w->repaint();
}

void ModuleVarsWindow::update() {
    // Tests for a difference, not for a higher number, since AppState::reset puts the counter back
    // to 0.
    if (generation_ != app().songGeneration) bind();
}

// Needs a current song, as the constructor dereferences it. The caller receives the new window.
gui::WindowBase* createModuleVarsWindow(Rect rect) {
    return new ModuleVarsWindow(rect);
}

} // namespace zk
