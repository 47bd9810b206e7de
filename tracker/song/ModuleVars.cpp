/*
 * Shows and edits the song's name, composer, initial speed and tempo, frequency table and format
 * rules. The text fields and number links work directly on the current song's memory, so bind must
 * point them at the new song whenever songGeneration changes; update watches for that. Numbers
 * pass through SongValueLink, which limits and stores them, hands them to the player if it holds
 * this song, and marks the song modified. Editing ends when the window loses its active title or
 * is bound again.
 */
#include "tracker/song/ModuleVars.h"

#include "gui/EditField.h"
#include "gui/GroupFrame.h"
#include "gui/Label.h"
#include "gui/RadioButton.h"
#include "gui/RepeatButton.h"
#include "gui/TextField.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"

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
    // A copy would give the saved state back a second time, perhaps over a newer one.
    GlobalKeysHold(const GlobalKeysHold&) = delete;
    GlobalKeysHold& operator=(const GlobalKeysHold&) = delete;
    ~GlobalKeysHold() { release(); }
    void hold() {
        // A second hold must not save the 0 set by the first, or the keys would stay off for good.
        if (holding_) return;
        saved_ = app().globalKeysEnabled;
        app().globalKeysEnabled = 0;
        holding_ = true;
    }
    void release() {
        // Without a hold this changes nothing, so editingEnded and the destructor may both call
        // it.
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
    bool keyEvent(gui::u16 key, Point origin) override {
        // The text is compared before and after the key, so Home, End or a selection does not mark
        // the song modified.
        std::string before = text();
        bool taken = EditField::keyEvent(key, origin);
        if (before != text()) markModified();
        return taken;
    }
};

class SongNumberField final : public gui::NumberField {
  public:
    // The limits come from the link, so typed numbers and the arrow buttons obey the same range.
    SongNumberField(Rect r, gui::ValueLink* link, const char* format)
        : NumberField(r, link, link->minimum, link->maximum, format) {}
    void editingStarted() override {
        // The keys go off before the base class starts editing and come back only after it has
        // ended.
        keys_.hold();
        NumberField::editingStarted();
    }
    void editingEnded() override {
        NumberField::editingEnded();
        keys_.release();
    }

  private:
    // As a member it also gives the keys back when the field is deleted in the middle of an edit.
    GlobalKeysHold keys_;
};

// The player may hold another module or none; its speed and tempo must then be left alone.
bool playerHasSong() {
    return kvb::player().module == &song();
}

} // namespace

// A link not yet bound to a song ignores the call. Values out of range are limited, not refused:
// with limits of 1 and 31, a 40 is stored as 31, and a second 40 no longer counts as a change.
void SongValueLink::set(gui::i32 v) {
    if (!value) return;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    // Taken before the store below, after which old and new could not be told apart.
    bool changedValue = *value != v;
    RepaintingLink::set(v);
    // Runs for an unchanged value too, so the player is set to it again.
    apply(v);
    if (changedValue) markModified();
}

void ModuleVarsWindow::SpeedLink::apply(gui::i32 v) {
    // The link has already stored the song's initial speed; this makes a song being played follow
    // at once.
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
    // The bit is cleared and then set again only for Linear, so choosing the table already in use
    // gives equal flags and does not mark the song. The other flags pass through unchanged.
    gui::u32 flags = m.flags & ~kvb::MODULE_LINEAR_FREQUENCIES;
    if (newValue) flags |= kvb::MODULE_LINEAR_FREQUENCIES;
    if (flags != m.flags) markModified();
    kvb::setFrequencyMode(m, flags);
}

// Writes the flag straight into the song and marks it modified on every call, without comparing
// old and new.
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
    frequencyMode = (m.flags & kvb::MODULE_LINEAR_FREQUENCIES) ? 1 : 0;

    // A number has its down/up arrows in the 32 pixels before it; a label's,
    // a radio button's and a check box's place is its corner.
    enum class Kind : gui::u8 { Label, Name, Composer, Group, Radio, Number, Rules };
    // One row per control. Only Number rows use link and format, and only Radio rows use value;
    // the rest leave them empty.
    struct Control {
        const char* name;
        Kind kind;
        Rect place;
        SongValueLink* link;
        const char* format;
        int value;
    };
    // clang-format off
    const Control controls[] = {
        // name             kind            place                link        format  value
        {"Song name",       Kind::Label,    {8, 8, 8, 8},        {},         {},     0},
        {"Composer",        Kind::Label,    {8, 32, 8, 32},      {},         {},     0},
        {"Initial speed",   Kind::Label,    {168, 72, 168, 72},  {},         {},     0},
        {"Initial tempo",   Kind::Label,    {168, 96, 168, 96},  {},         {},     0},
        {{},                Kind::Name,     {88, 8, 345, 23},    {},         {},     0},
        {{},                Kind::Composer, {88, 32, 345, 47},   {},         {},     0},
        {"Frequency table", Kind::Group,    {8, 56, 152, 120},   {},         {},     0},
        {"Periodic",        Kind::Radio,    {16, 80, 16, 80},    {},         {},     0},
        {"Linear",          Kind::Radio,    {16, 96, 16, 96},    {},         {},     1},
        {{},                Kind::Number,   {296, 72, 327, 87},  &speedLink, "%02i", 0},
        {{},                Kind::Number,   {296, 96, 327, 111}, &tempoLink, "%03i", 0},
        {"Format rules",    Kind::Rules,    {168, 52, 168, 52},  {},         {},     0},
    };
    // clang-format on
    for (const Control& c : controls) {
        const Rect& r = c.place;
        const Point corner{r.x1, r.y1};
        switch (c.kind) {
        case Kind::Label:
            add(new gui::Label(corner, c.name));
            break;
        case Kind::Name:
            add(nameField = new SongTextField(r, m.songName));
            break;
        case Kind::Composer:
            add(composerField = new SongTextField(r, m.composer));
            break;
        case Kind::Group:
            add(new gui::GroupFrame(r, c.name));
            break;
        case Kind::Radio:
            // The row's value is both the group's value and the index here, which lets bind find
            // the chosen button by frequencyMode.
            add(frequencyButtons[c.value] =
                    new gui::RadioButton(&frequencyGroup, c.value, corner, c.name));
            break;
        case Kind::Number: {
            using Dir = gui::RepeatButton::Direction;
            // Two buttons of 16 pixels side by side: for a field starting at 296, down covers 264
            // to 279 and up covers 280 to 295.
            const Rect down{gui::i16(r.x1 - 32), r.y1, gui::i16(r.x1 - 17), r.y2};
            const Rect up{gui::i16(r.x1 - 16), r.y1, gui::i16(r.x1 - 1), r.y2};
            add(new gui::RepeatButton(down, Dir::Down, c.link));
            add(new gui::RepeatButton(up, Dir::Up, c.link));
            // Field and arrows share one link, so limits, player and modified mark work alike for
            // typing and clicks.
            auto* field = new SongNumberField(r, c.link, c.format);
            (c.link == &speedLink ? speedField : tempoField) = field;
            c.link->target = field;
            add(field);
            break;
        }
        case Kind::Rules:
            add(formatRulesBox = new FormatRulesBox(&formatRules, corner, c.name));
            break;
        }
    }
    // Must follow the loop, as bind uses the control pointers stored there.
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
    // An inactive title means another window has taken over; ending the edit here turns the global
    // keys back on.
    if (!active) endEditing();
    TrackerWindow::paintTitle(active);
}

void ModuleVarsWindow::bind() {
    kvb::Module& m = song();
    generation_ = app().songGeneration;
    // Ends any edit before the fields change songs, so that it does not go on in the new song's
    // text.
    endEditing();
    nameField->setBuffer(m.songName);
    composerField->setBuffer(m.composer);
    speedLink.value = &m.initialSpeed;
    tempoLink.value = &m.initialTempo;
    // The radio group and the check box work on copies of the flag bits, not on pointers into the
    // song, so they are read afresh here.
    frequencyMode = (m.flags & kvb::MODULE_LINEAR_FREQUENCIES) ? 1 : 0;
    frequencyGroup.selected = frequencyButtons[frequencyMode];
    formatRules = (m.flags & kvb::MODULE_FORMAT_RULES) ? 1 : 0;
    // Outside a desktop, there is nothing to repaint.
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
    // A counter is compared and not the song's address, since a new song may be given the address
    // of the old one.
    if (generation_ != app().songGeneration) bind();
}

gui::WindowBase* createModuleVarsWindow(Rect rect) {
    return new ModuleVarsWindow(rect);
}

} // namespace zk
