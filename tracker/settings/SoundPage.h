// What the "Sound" page of the Configuration window shows besides its
// controls (buildSoundPage is declared with the other pages).
#pragma once

#include "gui/Widget.h"

#include <string>

namespace zk {

constexpr gui::i32 kMinMixingKHz = 8;
constexpr gui::i32 kMaxMixingKHz = 45;
constexpr gui::i32 kMaxAmplification = 64; // x 8 for the mixer: 512, four times unity

// The wavetable card's memory as the page shows it.
struct SoundPageFigures {
    gui::u32 memorySize = 0; // bytes of card memory for samples
    gui::u32 memoryFree = 0;
    // "%3i%%": the card memory the samples take against their full length;
    // empty while no sample is loaded.
    std::string ratio;
};
SoundPageFigures soundPageFigures();

// A value shown white on black; framed, in a sunken frame (the device's
// name), otherwise a bare black box whose text may take its full width.
class SoundValueBox final : public gui::Widget {
  public:
    SoundValueBox(gui::Rect r, std::string text, bool framed = false)
        : Widget(r), text(std::move(text)), framed(framed) {}
    void paint(gui::Point origin, gui::Rect clip) override;
    void setText(std::string t);
    std::string text;
    bool framed = false;
};

// The output filter can be switched (a Sound Blaster Pro).
bool soundPageHasFilter();

} // namespace zk
