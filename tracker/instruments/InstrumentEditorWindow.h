// The instrument editor's window class, shared by the files that build its
// parts (samples and settings, keyboard, envelope pages, misc page, wave page).
#pragma once

#include "gui/ListView.h"
#include "gui/TabPanel.h"
#include "gui/TextField.h"
#include "sound/Module.h"
#include "tracker/common/SampleEdit.h"
#include "tracker/common/TrackerWindow.h"
#include "tracker/instruments/InstrumentEditorControls.h"

#include <memory>
#include <vector>

namespace zk {

class SampleList;

class InstrumentEditorWindow : public TrackerWindow {
  public:
    explicit InstrumentEditorWindow(gui::Rect rect);
    ~InstrumentEditorWindow() override;

    bool wantsUpdate() override { return true; }
    void update() override;
    void paint(gui::Point origin, gui::Rect clip) override;

    // The records the controls edit: the bound instrument and sample, or
    // private dummies while there is none (the controls are disabled then).
    kvb::Instrument& instrument() {
        kvb::Instrument* i = boundInstrument();
        return i ? *i : dummyInstrument_;
    }
    kvb::Sample& sample() {
        kvb::Sample* s = boundSample();
        return s ? *s : dummySample_;
    }
    // Looked up afresh every time: the arrays move when instruments or
    // samples are added or removed, and a new song frees them all.
    kvb::Instrument* boundInstrument() const;
    kvb::Sample* boundSample() const;

    // Points every control at the current instrument (or the dummies).
    void rebind();
    // Another sample was selected: the sample controls only.
    void rebindSample();
    // The next update binds everything again.
    void forget() { shownInstrument_ = -1; }

    // A link to an integer of the bound instrument or sample; the change
    // marks the song modified and runs `after`.
    FieldLink* instrumentLink(gui::i32 minimum, gui::i32 maximum, gui::i32 kvb::Instrument::*field,
                              std::function<void()> after = {});
    FieldLink* sampleLink(gui::i32 minimum, gui::i32 maximum, gui::i32 kvb::Sample::*field,
                          std::function<void()> after = {});
    FieldLink* link(gui::i32 minimum, gui::i32 maximum, std::function<gui::i32()> read,
                    std::function<void(gui::i32)> write);

    // Widgets that work only with a valid instrument, or with a sample.
    void needsInstrument(gui::Widget* w) { instrumentControls_.push_back(w); }
    void needsSample(gui::Widget* w) { sampleControls_.push_back(w); }

    // Adds a child (client coordinates) or a widget to a page.
    template <class W> W* put(W* w) {
        add(w);
        return w;
    }

    // Stops the voices that play the bound instrument (before its envelopes
    // or sample array change).
    void stopInstrumentVoices();

    int selectedSample = 0;
    int firstOctave = 2; // of the keyboard, 0..4
    gui::TabPanel* pages = nullptr;
    SampleList* sampleList = nullptr;
    SampleEdit waveEdit;
    gui::Widget* keyboard = nullptr;
    // Run when the sample controls are bound again.
    std::vector<std::function<void()>> bindingResets;
    FieldLink* loopBeginLink = nullptr;
    FieldLink* loopEndLink = nullptr;
    gui::Widget* lengthShown = nullptr;
    gui::Widget* endShown = nullptr; // the loop End field

  private:
    void buildSamplePart();
    void addSample();
    void removeSample();
    void placeNameField();
    bool nameFieldCurrent() const;
    void setEnabled(std::vector<gui::Widget*>& widgets, bool on);

    std::vector<std::unique_ptr<FieldLink>> links_;
    std::vector<gui::Widget*> instrumentControls_;
    std::vector<gui::Widget*> sampleControls_;
    gui::TextField* nameField = nullptr;
    char emptyName_[1] = {};
    // What undo of the wave page belongs to.
    const kvb::Instrument* lastInstrument_ = nullptr;
    const kvb::Sample* lastSample_ = nullptr;
    kvb::Instrument dummyInstrument_{};
    kvb::Sample dummySample_{};
    int shownInstrument_ = -1;
    gui::u32 shownGeneration_ = 0;
};

// The parts, each in its own file.
void buildKeyboard(InstrumentEditorWindow& editor);
void buildEnvelopePage(InstrumentEditorWindow& editor, gui::WidgetList& page, bool panning);
void buildMiscPage(InstrumentEditorWindow& editor, gui::WidgetList& page);
void buildWavePage(InstrumentEditorWindow& editor, gui::WidgetList& page);

// The note's name in the configured note set ("C-4"), "..." for none and
// three key-off marks for a key off.
void noteName(int note, char out[4]);

// The note keys while the editor reads one itself (the "Base note"
// prompt): the next note key from the BIOS keyboard, -1 for none yet,
// kNoteKeyCancel for Escape. Auditions from the mouse keyboard start a note
// on a free track and release it.
constexpr int kNoteKeyCancel = -2;
int readNoteKey();
int auditionNoteOn(int note); // the track, or -1
void auditionNoteOff(int track);

} // namespace zk
