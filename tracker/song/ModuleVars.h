// The "Module vars" window: the song's name and composer, its frequency
// table, initial speed and tempo (acting on the player at once) and whether
// it follows the effect rules of the foreign formats.
#pragma once

#include "gui/CheckBox.h"
#include "gui/NumberField.h"
#include "gui/RadioGroup.h"
#include "gui/ValueLink.h"
#include "tracker/common/TrackerWindow.h"

namespace zk {

// A song-header integer: setting it marks the song modified and repaints the
// field; the player's side of the value follows through `apply`.
class SongValueLink : public gui::RepaintingLink {
  public:
    using RepaintingLink::RepaintingLink;
    void set(gui::i32 v) override;
    virtual void apply(gui::i32 v) {}
};

class ModuleVarsWindow : public TrackerWindow {
  public:
    explicit ModuleVarsWindow(gui::Rect rect);
    ~ModuleVarsWindow() override;

    bool wantsUpdate() override { return true; }
    // Rebinds every control when another song replaced this one.
    void update() override;
    // A window taking the top ends the editing here: keys no longer come.
    void paintTitle(bool active) override;

    // Points the controls at the current song.
    void bind();

    class SpeedLink final : public SongValueLink {
      public:
        using SongValueLink::SongValueLink;
        void apply(gui::i32 v) override;
    };
    class TempoLink final : public SongValueLink {
      public:
        using SongValueLink::SongValueLink;
        void apply(gui::i32 v) override;
    };
    class FrequencyGroup final : public gui::RadioGroup {
      public:
        using RadioGroup::RadioGroup;
        void chosen(gui::i32 newValue) override;
    };
    class FormatRulesBox final : public gui::CheckBox {
      public:
        using CheckBox::CheckBox;
        bool changing(gui::u8 newValue) override;
    };

    SpeedLink speedLink{nullptr, 1, 99, 1};
    TempoLink tempoLink{nullptr, 20, 255, 1};
    gui::i32 frequencyMode = 0; // 0 periodic, 1 linear
    FrequencyGroup frequencyGroup{&frequencyMode};
    gui::u8 formatRules = 0;

    gui::TextField* nameField = nullptr;
    gui::TextField* composerField = nullptr;
    gui::NumberField* speedField = nullptr;
    gui::NumberField* tempoField = nullptr;
    gui::RadioButton* frequencyButtons[2] = {};
    FormatRulesBox* formatRulesBox = nullptr;

  private:
    void endEditing();
    gui::u32 generation_ = 0;
};

gui::WindowBase* createModuleVarsWindow(gui::Rect rect);

} // namespace zk
