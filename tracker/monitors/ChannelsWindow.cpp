/*
 * Shows a row for each track that fits: instrument, note, volume, two effects and a panning
 * slider. Nothing is pushed to the window; update() asks the player for every visible row, and
 * drawRow repaints just the columns that differ from the row's cache. layout() keeps the number of
 * sliders equal to the rows shown and voids the caches, so it must run whenever the song, its
 * track count or the height changes. Panning goes both ways: a slider or its menu sets the voice,
 * and syncSlider brings the slider back to what the voice reports.
 */
#include "tracker/monitors/ChannelsWindow.h"
#include "tracker/common/NoteNames.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "gui/Desktop.h"
#include "gui/MenuList.h"
#include "gui/PopupMenu.h"
#include "sound/Player.h"
#include "tracker/common/AppState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zk {

namespace {

using gui::i16;
using gui::Point;
using gui::Rect;
using gui::u8;

// Colours of the effect names by what the effect acts on.
constexpr u8 kPitch = 23, kVolume = 15, kPanning = 47, kSample = 39, kJump = 28, kFlow = 31,
             kSpeed = 55;
constexpr u8 kWhite = 63, kBlack = 48, kFace = 61;

// name, colour; by command number (the extended command 14 by its x below)
constexpr EffectName kEffects[41] = {
    {"Arpeggio", kPitch},
    {"Porta up", kPitch},
    {"Porta down", kPitch},
    {"Porta to", kPitch},
    {"Vibrato", kPitch},
    {"Porta+Vs", kVolume},
    {"Vibrato+Vs", kVolume},
    {"Tremolo", kVolume},
    {"Fine pan", kPanning},
    {"Smp offset", kSample},
    {"Vol up", kVolume},
    {"Pos jump", kJump},
    {"Volume", kVolume},
    {"Break patt", kFlow},
    {},
    {"Set speed", kSpeed},
    {"Global vol", kVolume},
    {"GVol slide", kVolume},
    {},
    {},
    {"Key off", kSample},
    {"Env pos", kSample},
    {},
    {},
    {},
    {"Pan slide", kPanning},
    {},
    {"Retrig+Vs", kSample},
    {},
    {"Tremor", kVolume},
    {"Fine vibr", kPitch},
    {},
    {},
    {"E F porta", kPitch},
    {},
    {},
    {"Vol slide", kVolume},
    {"Porta up", kPitch},
    {"Porta down", kPitch},
    {"Vibrato+Vs", kVolume},
    {"Set speed", kSpeed},
};
// E0x and EFx have no name.
constexpr EffectName kExtended[16] = {
    {},
    {"F porta up", kPitch},
    {"F porta dn", kPitch},
    {"Set gliss", kPitch},
    {"Set vibr", kPitch},
    {"Finetune", kPitch},
    {"Loop begin", kFlow},
    {"Set trem", kVolume},
    {"Panning", kPanning},
    {"Retrig", kSample},
    {"F vol up", kVolume},
    {"F vol down", kVolume},
    {"Cut note", kSample},
    {"Delay note", kSample},
    {"Patt delay", kFlow},
    {},
};

constexpr int kVolumeSlide = 10, kExtendedCommand = 14, kSpeedCommand = 15;

// Columns of a row: x of the first and last pixel.
constexpr i16 kNumberX = 4;
// The column widths are whole characters of 8 pixels: 160 for the 20 of an instrument name, 24 for
// a note, 16 for a volume and 80 for an effect name of up to 10. A longer name in the effect
// tables needs wider columns.
constexpr i16 kInstrumentX1 = 24, kInstrumentX2 = 183;
constexpr i16 kNoteX1 = 188, kNoteX2 = 211;
constexpr i16 kVolumeX1 = 216, kVolumeX2 = 231;
constexpr i16 kEffectX1[2] = {236, 320}, kEffectX2[2] = {315, 399};
constexpr i16 kSliderX1 = 404, kSliderX2 = 563;
constexpr int kInstrumentChars = 20;
// The raised frames between the columns.
constexpr i16 kFrames[][2] = {{0, 23}, {184, 187}, {212, 215}, {232, 235}, {316, 319}, {400, 403}};

constexpr gui::i32 kPanPage = 32;
// Outside the -64 to 64 of real positions, so it can share a variable with them. It must be sorted
// out before a value is clamped, or surround would turn into far left.
constexpr int kSurroundPanning = -128;

const gfx::Font& rowFont() {
    return gfx::font8x14();
}

i16 rowTop(int track) {
    return i16(track * kChannelRowHeight);
}

// Works on a copy of the context, so the caller's fill colour stays as it was.
void fillColumn(const gfx::DrawContext& base, int track, i16 x1, i16 x2) {
    gfx::DrawContext dc = base;
    dc.fill = kBlack;
    gfx::fillRect(dc, Point{x1, rowTop(track)},
                  Point{x2, i16(rowTop(track) + kChannelRowHeight - 1)});
}

// Wipes the column first, even for empty text, which is how an old entry disappears. x2 bounds the
// wipe and not the text, so callers keep their text to the column's length.
void drawColumnText(const gfx::DrawContext& base, int track, i16 x1, i16 x2,
                    const std::string& text, u8 colour) {
    fillColumn(base, track, x1, x2);
    if (text.empty()) return;
    gfx::DrawContext dc = base;
    dc.pen = colour;
    dc.style = 0;
    gfx::drawText(dc, Point{x1, rowTop(track)}, rowFont(), text);
}

// One place in the slider's pop-up menu. It sets the voice and leaves the slider alone, which
// follows at the window's next update.
class PanItem final : public gui::MenuItem {
  public:
    PanItem(const char* label, int track, int panning)
        : MenuItem(label), track(track), panning(panning) {}
    void choose() override {
        if (panning == kSurroundPanning) {
            // The device's entry may be unset; the choice then has no effect.
            if (kvb::soundDevice.setVoiceSurround) kvb::soundDevice.setVoiceSurround(track, 1);
        } else {
            // Through the player, so that its own idea of the voice's panning
            // (which slides start from) follows.
            kvb::setTrackPanning(track, panning);
        }
    }
    int track = 0;
    int panning = 0;
};

} // namespace

// Gives the name and colour for a command as the player holds it, or an empty name for an unknown
// command and for 0 with parameter 0, which is no effect at all. x and y are the parameter's high
// and low four bits.
EffectName effectName(int command, int parameter) {
    if (command < 0 || command > 40) return {};
    int x = (parameter >> 4) & 15, y = parameter & 15;
    if (command == 0 && parameter == 0) return {};
    // A low digit decides the direction: parameter 0x04 is "Vol down", 0x40 "Vol up". With both
    // digits set, down wins.
    if (command == kVolumeSlide && y != 0) return {"Vol down", kVolume};
    // 32 is still a speed; 33 is the first tempo.
    if (command == kSpeedCommand && parameter > 32) return {"Set tempo", kSpeed};
    if (command == kExtendedCommand) {
        // 0x60 begins a loop, while 0x63 ends one.
        if (x == 6 && y != 0) return {"Loop end", kFlow};
        return kExtended[x];
    }
    return kEffects[command];
}

// Notes count from 0 in semitones: 49 is name 1 of octave 4. Out of range, such as the -1 of an
// idle voice, gives empty text. The octave is a single digit, which holds for notes below 120.
std::string noteText(int note, int noteSet) {
    if (note < 0 || note >= kvb::NOTE_COUNT) return {};
    std::string text = noteNames(noteSet)[note % 12];
    text += char('0' + note / 12);
    return text;
}

// The five colours repeat, so octave 7 has the colour of octave 2; a negative octave takes the
// first.
gui::u8 octaveColour(int octave) {
    static constexpr u8 kColours[5] = {15, 23, 31, 39, 47};
    return kColours[(octave < 0 ? 0 : octave) % 5];
}

// ---- the panning slider ---------------------------------------------------------------

ChannelsWindow::PanSlider::PanSlider(Rect rect, int track, gui::i32* position)
    : ValueScrollBar(rect, position, -64, 64, kPanPage), track(track) {
    // Added to the events a scroll bar already takes, for the menu in mouseEvent.
    eventMask |= gui::kRightPress;
}

void ChannelsWindow::PanSlider::mouseEvent(Point point, const gui::MouseEvent& event,
                                           Point origin) {
    if (event.flags & gui::kRightPress) {
        gui::MenuList menu;
        // label, panning
        static const struct {
            const char* label;
            int panning;
        } kPlaces[] = {{"Surround", kSurroundPanning}, {"Left", -64}, {"Middle", 0}, {"Right", 64}};
        for (const auto& p : kPlaces)
            menu.append(new PanItem(p.label, track, p.panning));
        gui::runPopup(menu, origin + point);
        // The right press ends here, so the scroll bar does not also act on it.
        return;
    }
    ValueScrollBar::mouseEvent(point, event, origin);
}

// Surround has no position on the scale, so the bar gives way to a centred "Srn" on black.
void ChannelsWindow::PanSlider::paint(Point origin, Rect clip) {
    if (!surround) {
        ValueScrollBar::paint(origin, clip);
        return;
    }
    gfx::DrawContext dc = gui::context(origin, kBlack, kWhite, gfx::kTextProportional);
    gfx::fillRect(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)});
    const char* text = "Srn";
    gui::i32 x = (width() - gfx::textWidth(rowFont(), dc.style, text)) / 2;
    gfx::drawText(dc, Point{i16(x), 0}, rowFont(), text);
}

// Moving the slider ends surround: the flag is cleared so that paint shows the bar again, and the
// new position goes to the voice.
void ChannelsWindow::PanSlider::scrolled() {
    surround = false;
    kvb::setTrackPanning(track, value());
}

// ---- the window -----------------------------------------------------------------------

ChannelsWindow::ChannelsWindow(Rect rect)
    : TrackerWindow(rect, "Channels", gui::Window::kCloseBox | gui::Window::kHeightResizable,
                    kKindChannels) {
    minHeight = i16(kChannelRowHeight + 30);
    generation_ = app().songGeneration;
    layout();
}

void ChannelsWindow::adjustSize(i16& width, i16& height) {
    // At least one row, at most kChannelMaxRows. The 30 added below against the 29 taken off here
    // leaves one pixel to spare, so visibleRows() finds the same number of rows in the result.
    int rows = std::clamp((height - 29) / kChannelRowHeight, 1, kChannelMaxRows);
    height = i16(rows * kChannelRowHeight + 30);
}

int ChannelsWindow::visibleRows() const {
    return std::clamp((height() - 29) / kChannelRowHeight, 0, kChannelMaxRows);
}

int ChannelsWindow::shownTracks() const {
    return std::clamp(std::min(song().trackCount, visibleRows()), 0, kChannelMaxRows);
}

void ChannelsWindow::placed(Rect rect) {
    TrackerWindow::placed(rect);
    layout();
}

// Adds or removes sliders at the end, so the first sliderCount_ entries are the live ones and
// sliders that stay keep their place and state.
void ChannelsWindow::layout() {
    trackCount_ = song().trackCount;
    int shown = shownTracks();
    while (sliderCount_ > shown) {
        --sliderCount_;
        children.remove(sliders_[sliderCount_]);
        sliders_[sliderCount_] = nullptr;
    }
    while (sliderCount_ < shown) {
        int k = sliderCount_;
        int pan = kvb::voiceOps.getVoicePanning ? kvb::voiceOps.getVoicePanning(k) : 0;
        // The position must be stored before the slider is made, since the slider is given its
        // address. A surround voice gets the middle as a stand-by position.
        panning_[k] = pan == kSurroundPanning ? 0 : std::clamp(pan, -64, 64);
        sliders_[k] = new PanSlider(
            Rect{kSliderX1, rowTop(k), kSliderX2, i16(rowTop(k) + kChannelRowHeight - 1)}, k,
            &panning_[k]);
        sliders_[k]->surround = pan == kSurroundPanning;
        add(sliders_[k]);
        ++sliderCount_;
    }
    // A row that was hidden may hold an old cache that happens to match while its pixels are gone.
    for (RowCache& r : rows_)
        r.valid = false;
}

void ChannelsWindow::drawFrames(Point origin, int track) {
    gfx::DrawContext dc = gui::context(origin, kFace, kWhite);
    i16 y1 = rowTop(track), y2 = i16(y1 + kChannelRowHeight - 1);
    for (const auto& f : kFrames)
        gfx::panel(dc, Point{f[0], y1}, Point{f[1], y2}, false);
    gfx::drawTextF(dc, Point{kNumberX, y1}, rowFont(), "%2i", track + 1);
}

void ChannelsWindow::paint(Point origin, Rect clip) {
    // The sliders are painted with the window as they stand: a paint may
    // cover only part of them, and a widget repainting itself here would
    // paint beyond what the desktop asked for. The next update brings them
    // to the voices' panning.
    TrackerWindow::paint(origin, clip);
    Point client = origin + clientOffset;
    for (int k = 0; k < sliderCount_; ++k) {
        drawFrames(client, k);
        // Forced, because the window's painting has just covered whatever the cache says is on
        // screen.
        drawRow(k, true, client);
    }
}

// Draws the columns of row k whose value changed since the last call, or every column when forced
// or when the cache is void. `client` is the screen position of the client area.
void ChannelsWindow::drawRow(int k, bool force, Point client) {
    RowCache& c = rows_[k];
    if (force) c.valid = false;
    gfx::DrawContext dc = gui::context(client, kBlack, kWhite);

    const kvb::Instrument* instrument = kvb::voiceInstrument(k);
    // A voice needs both an instrument and a sample to count as sounding; otherwise the name and
    // note columns are cleared.
    bool idle = instrument == nullptr || kvb::voiceSample(k) == nullptr;
    if (idle) instrument = nullptr;
    if (!c.valid || c.instrument != instrument) {
        std::string name =
            instrument ? std::string(instrument->name).substr(0, kInstrumentChars) : "";
        drawColumnText(dc, k, kInstrumentX1, kInstrumentX2, name, kWhite);
        c.instrument = instrument;
    }

    int note = idle ? -1 : kvb::channelNote(k);
    if (!c.valid || c.note != note || noteSet_ != app().config.noteSet) {
        drawColumnText(dc, k, kNoteX1, kNoteX2, noteText(note, app().config.noteSet),
                       octaveColour(note / 12));
        c.note = note;
    }

    int volume = kvb::voiceVolume(k);
    if (!c.valid || c.volume != volume) {
        char text[8];
        // Held to 99 for the two-character column, while the cache below keeps the true volume.
        std::snprintf(text, sizeof text, "%2i", std::clamp(volume, 0, 99));
        drawColumnText(dc, k, kVolumeX1, kVolumeX2, text, kWhite);
        c.volume = volume;
    }

    // When the player is busy with another module, its effects do not belong to this song's tracks
    // and the columns stay empty.
    bool playing = kvb::player().playing && kvb::player().module == &song();
    for (int side = 0; side < 2; ++side) {
        // Left first: column 1 of the player's slots is the left one.
        int column = side == 0 ? 1 : 0;
        EffectName e = playing
                           ? effectName(kvb::slotCommand(k, column), kvb::slotParameter(k, column))
                           : EffectName{};
        // Comparing names is enough, because entries with the same name also have the same colour.
        if (!c.valid || c.effects[side] != e.name) {
            drawColumnText(dc, k, kEffectX1[side], kEffectX2[side], e.name, e.colour);
            c.effects[side] = e.name;
        }
    }

    // Set after the last column: set any earlier, the remaining columns of a void cache would be
    // compared with old values and might be skipped.
    c.valid = true;
}

// Takes the voice's panning over into the slider, unless the user is dragging it, when the slider
// leads and must not be pulled back.
void ChannelsWindow::syncSlider(int k) {
    PanSlider* slider = sliders_[k];
    if (!slider || slider->dragging) return;
    int pan = kvb::voiceOps.getVoicePanning ? kvb::voiceOps.getVoicePanning(k) : 0;
    bool surround = pan == kSurroundPanning;
    if (surround != slider->surround) {
        slider->surround = surround;
        // Leaving surround, the position is stored before the repaint that shows it.
        if (!surround) panning_[k] = std::clamp(pan, -64, 64);
        slider->repaint();
    } else if (!surround && pan != slider->value()) {
        slider->setScrollPosition(std::clamp(pan, -64, 64));
    }
}

void ChannelsWindow::update() {
    // A new song or track count may need other sliders, so the rows are laid out and painted
    // afresh instead of compared.
    if (generation_ != app().songGeneration || trackCount_ != song().trackCount) {
        generation_ = app().songGeneration;
        layout();
        repaint();
        return;
    }
    for (int k = 0; k < sliderCount_; ++k)
        drawRow(k, false, clientOrigin());
    // Taken over after the loop, so that each row still sees the change of note names and redraws
    // its note.
    noteSet_ = app().config.noteSet;
    // Last: a widget repainting itself leaves the desktop's clipping off.
    for (int k = 0; k < sliderCount_; ++k)
        syncSlider(k);
}

gui::WindowBase* createChannelsWindow(Rect rect) {
    return new ChannelsWindow(rect);
}

} // namespace zk
