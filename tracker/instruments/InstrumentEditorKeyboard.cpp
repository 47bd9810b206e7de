// The instrument editor's keyboard: six octaves showing the sample map, a
// left drag assigning the selected sample to a range of notes, a right press
// auditioning the note under the pointer.
#include "gfx/DrawContext.h"
#include "gui/Desktop.h"
#include "gui/Input.h"
#include "gui/RepeatButton.h"
#include "tracker/common/AppState.h"
#include "tracker/instruments/InstrumentEditorWindow.h"

#include <algorithm>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u8;

namespace {

// Seven white keys of 10 pixels; six octaves make the 420 pixels of the keyboard's place.
constexpr int kOctaveWidth = 70;
constexpr int kOctaves = 6;
constexpr int kBlackKeyRows = 30; // y below which the black keys lie
constexpr int kWhiteSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// The -1 entries are the two gaps without a black key, where noteAt() falls back to the white key.
constexpr int kBlackSemitones[7] = {1, 3, -1, 6, 8, 10, -1};
// Left edge of each black key's number (the keys straddle the borders of
// the white keys at 10, 20, 40, 50 and 60).
constexpr int kBlackKeyX[5] = {7, 17, 37, 47, 57};
constexpr int kBlackKeyOf[12] = {-1, 0,  -1, 1,  -1, -1,
                                 2,  -1, 3,  -1, 4,  -1};                  // semitone -> black key
constexpr int kWhiteKeyOf[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6}; // semitone -> white key

constexpr u8 kWhite = 63, kBlack = 48, kLine = 56, kMark = 39;

// Draws the sample map and turns the mouse into notes. noteAt() serves both gestures and, like
// paintOctave(), counts from the editor's firstOctave, so the picture and the pointer agree after
// the octave arrows are used. assignRange() shares its range with paintOctave() through marking,
// markFrom and markTo, and writes the map only when the button is released.
class Keyboard : public gui::Widget {
  public:
    Keyboard(Rect place, InstrumentEditorWindow* editor)
        : gui::Widget(place, gui::kLeftPress | gui::kRightPress), editor(editor) {}

    // The note under a point of the keyboard (x clamped to its width).
    int noteAt(Point p) const {
        // The clamp lets a drag run off either side and still give the outermost key. y is not
        // limited: above the keyboard counts as the black-key rows, below it as the white keys.
        int x = std::clamp<int>(p.x, 0, kOctaves * kOctaveWidth - 1);
        int octave = x / kOctaveWidth, xo = x - kOctaveWidth * octave;
        int semitone = -1;
        // Each slot is 10 pixels wide and starts 5 pixels into a white key. In the upper rows xo
        // 22 gives slot 1 and semitone 3; xo 30 gives slot 2, which has no black key, so the next
        // line takes white key 3, semitone 5.
        if (p.y < kBlackKeyRows) semitone = kBlackSemitones[std::clamp((xo - 5) / 10, 0, 6)];
        if (semitone < 0) semitone = kWhiteSemitones[xo / 10];
        return semitone + 12 * (octave + editor->firstOctave);
    }

    void paint(Point origin, Rect) override {
        for (int o = 0; o < kOctaves; ++o)
            paintOctave(origin, o);
    }

    void paintOctave(Point origin, int o) {
        // The origin moves with the octave, so the coordinates below are the same for all six.
        gfx::DrawContext dc =
            gui::context(gui::offsetPoint(origin, o * kOctaveWidth, 0), kWhite, kLine);
        const kvb::Instrument& instrument = editor->instrument();
        const int base = 12 * (o + editor->firstOctave);
        gfx::fillRect(dc, Point{0, 0}, Point{kOctaveWidth - 1, 49});
        for (int k = 0; k < 7; ++k)
            gfx::vlineAt(dc, 10 * k + 9, 0, 49);
        dc.fill = kBlack;
        for (int b : kBlackKeyX)
            gfx::fillRect(dc, Point{i16(b - 1), 0}, Point{i16(b + 7), kBlackKeyRows - 1});
        const gfx::Font& big = gfx::font8x14();
        const gfx::Font& small = gfx::font8x8();
        dc.pen = kBlack;
        gfx::drawTextF(dc, Point{2, 1}, big, "%d", (o + editor->firstOctave) % 10);
        for (int s = 0; s < 12; ++s) {
            int note = base + s;
            // The highest octave shown may run past the last note; its remaining keys stay without
            // a number.
            if (note >= kvb::NOTE_COUNT) break;
            int v = instrument.sampleMap[note];
            bool black = kBlackKeyOf[s] >= 0;
            i16 x = i16(black ? kBlackKeyX[kBlackKeyOf[s]] : 2 + 10 * kWhiteKeyOf[s]);
            dc.pen = black ? kWhite : kBlack;
            // One digit fits in the large font. A larger number is stacked in the small one, tens
            // above units: 27 is a 2 over a 7. Hundreds are not shown.
            if (v < 10) {
                gfx::drawTextF(dc, Point{x, i16(black ? 15 : 34)}, big, "%d", v);
            } else {
                gfx::drawTextF(dc, Point{x, i16(black ? 14 : 33)}, small, "%d", (v / 10) % 10);
                gfx::drawTextF(dc, Point{x, i16(black ? 22 : 41)}, small, "%d", v % 10);
            }
            // The drag may run to the left, so markFrom can be the higher note.
            if (marking && note >= std::min(markFrom, markTo) &&
                note <= std::max(markFrom, markTo)) {
                dc.fill = kMark;
                if (black)
                    gfx::fillRect(dc, Point{i16(x - 1), 2}, Point{i16(x + 7), 5});
                else
                    gfx::fillRect(dc, Point{i16(x - 1), 31}, Point{i16(x + 6), 32});
                dc.fill = kBlack;
            }
        }
    }

    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if (!editor->boundInstrument()) return;
        if (event.flags & gui::kLeftPress)
            assignRange(point, origin);
        else if (event.flags & gui::kRightPress)
            audition(point, origin);
    }

    // Runs its own loop until the left button is up. Only the highlight changes during the drag,
    // and update passes keep it drawn.
    void assignRange(Point point, Point origin) {
        marking = true;
        markFrom = markTo = noteAt(point);
        repaint();
        for (;;) {
            gui::MouseStatus s = gui::input().mouseState();
            if (!(s.buttons & gui::kLeftButton)) break;
            int n = noteAt(s.position - origin);
            // Repaints only when the pointer reaches another note, not on every turn of the loop.
            if (n != markTo) {
                markTo = n;
                repaint();
            }
            if (desktop()) desktop()->updatePass();
            gui::input().idle();
        }
        marking = false;
        // The binding is asked for again because update passes ran during the drag; the range goes
        // to the instrument bound at release, and nothing is written if there is none.
        if (kvb::Instrument* instrument = editor->boundInstrument()) {
            int from = std::min(markFrom, markTo), to = std::max(markFrom, markTo);
            // Notes outside the map are dropped, since with a high firstOctave the last keys can
            // lie past its end.
            for (int n = std::max(from, 0); n <= to && n < kvb::NOTE_COUNT; ++n)
                instrument->sampleMap[n] = u8(editor->selectedSample);
            markModified();
        }
        repaint();
    }

    // Plays for as long as the right button is held and changes note as the pointer slides over
    // the keys.
    void audition(Point point, Point origin) {
        int note = noteAt(point);
        int track = auditionNoteOn(note);
        for (;;) {
            gui::MouseStatus s = gui::input().mouseState();
            if (!(s.buttons & gui::kRightButton)) break;
            Point local = s.position - origin;
            // noteAt() clamps x and would name a key even outside, so the area is tested first.
            // Off the keyboard the note is -1, which silences it until the pointer returns.
            int now = localRect().contains(local) ? noteAt(local) : -1;
            if (now != note) {
                // The old note is released before the next starts. Setting track to -1 keeps the
                // release after the loop from repeating this one, since auditionNoteOff() ignores
                // negative tracks.
                auditionNoteOff(track);
                track = -1;
                note = now;
                if (note >= 0) track = auditionNoteOn(note);
            }
            if (desktop()) desktop()->updatePass();
            gui::input().idle();
        }
        auditionNoteOff(track);
    }

    InstrumentEditorWindow* editor = nullptr;
    bool marking = false;
    // Where the drag began and where it is now, in either order; they count only while marking is
    // set.
    int markFrom = 0;
    int markTo = 0;
};

} // namespace

void buildKeyboard(InstrumentEditorWindow& editor) {
    // With six octaves on show, 4 as the first makes the last one 9.
    FieldLink* octave = editor.link(
        0, 4, [&editor] { return editor.firstOctave; },
        [&editor](i32 v) {
            editor.firstOctave = std::clamp(v, 0, 4);
            // The pointer is read when the setter runs, so the link can be made before the
            // keyboard; the Keys part below must be in place before the octave changes.
            editor.keyboard->repaint();
        });
    enum class Kind : u8 { Frame, Keys, Up, Down };
    struct Part {
        Kind kind;
        Rect place;
    };
    // The keyboard in its frame, the octave arrows to its right.
    // clang-format off
    static const Part kParts[] = {
        // kind       place
        {Kind::Frame, {7, 159, 446, 210}},
        {Kind::Keys,  {8, 160, 427, 209}},
        {Kind::Up,    {428, 160, 445, 184}},
        {Kind::Down,  {428, 185, 445, 209}},
    };
    // clang-format on
    for (const Part& p : kParts) {
        switch (p.kind) {
        case Kind::Frame:
            // The frame is one pixel larger on each side than the keyboard and arrows together,
            // and is added before them.
            editor.add(new FrameBox(p.place));
            break;
        case Kind::Keys:
            editor.keyboard = editor.put(new Keyboard(p.place, &editor));
            editor.needsInstrument(editor.keyboard);
            break;
        case Kind::Up:
            editor.add(new gui::RepeatButton(p.place, gui::RepeatButton::Direction::Up, octave));
            break;
        case Kind::Down:
            editor.add(new gui::RepeatButton(p.place, gui::RepeatButton::Direction::Down, octave));
            break;
        }
    }
}

} // namespace zk
