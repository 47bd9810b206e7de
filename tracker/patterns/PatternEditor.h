// The pattern editor window: the song's pattern at the player's position,
// centred on the player's row, with a cursor over the tracks and the nine
// character fields of an event, notes from the note keyboard, field entry,
// block marking and the editing commands.
//
// The editor keeps no row of its own: the cursor row is the player's row, so
// moving the cursor moves the song position and the view follows the song
// while it plays.
#pragma once

#include "gfx/Surface.h"
#include "gui/ValueLink.h"
#include "tracker/common/KeyMap.h"
#include "tracker/common/PatternOps.h"
#include "tracker/common/TrackerWindow.h"

#include <bitset>
#include <memory>
#include <vector>

namespace gui {
class ToggleButton;
class MenuButton;
class MenuList;
class EditField;
class NumberField;
class NumberDisplay;
class ScrollBar;
class Widget;
} // namespace gui

namespace zk {

class PatternEditor;

// The open pattern editor, or null.
PatternEditor* patternEditor();
gui::WindowBase* createPatternEditor(gui::Rect rect);

enum class EntryMode : gui::u8 { Single = 0, Chords = 1, Multi = 2 };

// Geometry of the client area.
struct PatternLayout {
    static constexpr gui::i16 kRowHeight = 14;
    static constexpr gui::i16 kTrackWidth = 118;
    static constexpr gui::i16 kRowNumberWidth = 16;
    static constexpr gui::i16 kPatternTop = 72; // client y of the first shown row
    static constexpr gui::i16 kBitmapX = 5;     // client x of the row bitmaps
    static constexpr int kMaxVisibleTracks = 16;
};

class PatternEditor : public TrackerWindow {
  public:
    explicit PatternEditor(gui::Rect rect);
    ~PatternEditor() override;

    bool wantsUpdate() override { return true; }
    void update() override;
    void paintTitle(bool active) override;
    bool keyEvent(gui::u16 key, gui::Point origin) override;
    bool mouseEvent(gui::Point point, const gui::MouseEvent& event, gui::Point origin) override;
    void paint(gui::Point origin, gui::Rect clip) override;
    void adjustSize(gui::i16& width, gui::i16& height) override;
    void placed(gui::Rect rect) override;

    // The key dispatch after the controls (also for keys other windows left).
    bool dispatchKey(gui::u16 key);
    // Moves the song position by n rows, across patterns unless one loops.
    void moveRows(int n);
    void setCursorTrack(int track);
    void setEditMode(bool on);
    void setEntryMode(EntryMode mode);
    // Undo of the newest operation, Redo of the newest one undone; each
    // beeps when there is none.
    void undo();
    void redo();
    // Enters a note as if it came from the note keys (or a MIDI keyboard,
    // with a velocity).
    void enterNote(int note, int velocity = 0);

    // The region commands of the menus and keys.
    enum class RegionCommand {
        Cut,
        Copy,
        Paste,
        AdvancedPaste,
        Clear,
        Remap,
        Reverse,
        InterpolateLeft,
        InterpolateRight
    };
    void regionCommand(RegionKind kind, RegionCommand command);
    void expand();
    void contract();
    void swapTracksDialog();
    // A new row count for the current pattern ("Len").
    void setPatternLength(int rows);

    // An edit of the pattern's name or a track name ended.
    void storeNames();
    void setHorizontal(int first);
    void setVerticalRow(int row);
    int visibleTracksShown() const;

    // The "Block" button's menu (also the right button's popup over the rows).
    gui::MenuList* blockMenu() const;

    int currentPattern() const;
    int currentRow() const;
    // Rows drawn since the window opened (the view redraws only what changed).
    long linesDrawn = 0;
    // Schedules a redraw of every shown row.
    void invalidate() { needsFullRedraw_ = true; }

    // State (public for the menus and tests).
    int cursorTrack = 0;
    int cursorColumn = 0; // 0 note, 1-2 instrument, 3-5 left effect, 6-8 right effect
    gui::i32 firstVisible = 0;
    int visibleTracks = 3;
    int halfRows = 1;
    gui::u8 editMode = 0;
    gui::i32 step = 1;
    EntryMode entryMode = EntryMode::Single;
    Block block;
    int previousTrack = 0, previousRow = 0;

  private:
    void buildControls();
    void layoutControls();
    void refreshTrackHeaders();
    void rebindPattern();
    void takeNotes();
    void advance();
    void nextTrack(int direction);
    void writeEntry(int note, int track, int velocity);
    bool moveKey(gui::u16 key, KeyCode code, bool& extend);
    bool blockKey(KeyCode code);
    bool editKey(gui::u16 key, KeyCode code);
    bool fieldEntry(gui::u16 key, KeyCode code);
    void extendBlock(int track, int row);
    void markBlock(bool begin);
    void dragBlock(gui::Point point);
    bool cellAtPoint(gui::Point windowPoint, int& track, int& row) const;
    void horizontalScrolled();
    // Undo (forward false) or Redo of one operation, with the cursor moved to it.
    void replay(bool forward);

    // Drawing.
    void allocateBitmaps();
    void drawView(bool rowsToo, bool inPaint);
    void drawLine(gfx::Surface& surface, int y, int pattern, int row, bool bar);
    bool lineSource(int offset, int& pattern, int& row) const;
    void blitBitmap(gfx::Surface& bitmap, gui::i16 clientY, bool inPaint);

    struct LineKey {
        int pattern = -2, row = -2; // what a bitmap line shows (-1: blank, -2: unknown)
        bool operator==(const LineKey&) const = default;
    };
    void refreshLines(gfx::MemorySurface& bitmap, std::vector<LineKey>& keys, int firstOffset,
                      bool full);
    bool contentStale() const;

    std::unique_ptr<gfx::MemorySurface> above_, below_, bar_;
    std::vector<LineKey> aboveKeys_, belowKeys_;
    bool needsFullRedraw_ = true;
    bool cursorRowChanged_ = true;
    std::bitset<128> heldCopy_;
    gui::u32 lastChordTime_ = 0;
    gui::u32 lastMarkTime_ = 0;
    bool markTimeValid_ = false;
    struct Shown {
        int pattern = -1, row = -1, position = -1, loop = -1, tracks = -1, first = -1;
        gui::u32 generation = 0xFFFFFFFF;
        int rows = -1;
        int noteSet = -1;
    } shown_;
    gui::u32 boundGeneration_ = 0xFFFFFFFF;
    int boundPattern_ = -1;

    // Controls.
    gui::ToggleButton* editButton_ = nullptr;
    gui::MenuButton* entryButton_ = nullptr;
    gui::MenuButton* blockButton_ = nullptr;
    gui::Widget* redoButton_ = nullptr;
    gui::EditField* nameField_ = nullptr;
    gui::NumberField* lengthField_ = nullptr;
    gui::NumberDisplay* stepDisplay_ = nullptr;
    gui::ScrollBar* vertical_ = nullptr;
    gui::ScrollBar* horizontal_ = nullptr;
    gui::Widget* verticalUp_ = nullptr;
    gui::Widget* verticalDown_ = nullptr;
    gui::Widget* horizontalLeft_ = nullptr;
    gui::Widget* horizontalRight_ = nullptr;
    gui::EditField* trackNames_[PatternLayout::kMaxVisibleTracks] = {};
    gui::ToggleButton* trackButtons_[PatternLayout::kMaxVisibleTracks] = {};
    gui::ToggleButton* lockButtons_[PatternLayout::kMaxVisibleTracks] = {};
    gui::i32 rowValue_ = 0;
    gui::i32 lengthValue_ = 64;
    gui::i32 horizontalMax_ = 0;
    char noName_[1] = {};
    // The fields edit copies, so that they never point into a pattern or a
    // song that was replaced meanwhile; an ended edit is stored back.
    char patternName_[kvb::NAME_LENGTH + 1] = {};
    char trackNameCopies_[PatternLayout::kMaxVisibleTracks][kvb::TRACK_NAME_SIZE] = {};
    int trackNameOf_[PatternLayout::kMaxVisibleTracks] = {};
    std::unique_ptr<gui::ValueLink> lengthLink_, stepLink_;
};

} // namespace zk
