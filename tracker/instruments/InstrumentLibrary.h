// The instrument library: a window that lists a directory of instrument and
// sample files with their titles, auditions the selected file on the note
// keys, and moves instruments and samples between the song and the disk.
// Several may be open; they share the directory and the filter.
#pragma once

#include "gui/FileSelector.h"
#include "sound/Module.h"
#include "tracker/common/TrackerWindow.h"

#include <string>
#include <vector>

namespace gui {
class MenuButton;
} // namespace gui

namespace zk {

class LibraryList;

// What the library keeps for the whole run.
struct LibrarySettings {
    // "C:\SOUNDS", drive and path, by the folders' long names (keptFolder):
    // an alias would name another folder once a similar name arrives beside
    // it. Empty until a library opened.
    std::string directory;
    int filter = 0; // index into kLibraryFilters
    bool filterChosen = false;
};
LibrarySettings& librarySettings();

struct LibraryFilter {
    const char* label;
    const char* masks; // separated by single blanks
};
constexpr int kLibraryFilterCount = 4;
extern const LibraryFilter kLibraryFilters[kLibraryFilterCount];

// The save formats of the two pop-ups.
enum InstrumentSaveFormat : int { kSaveZki = 0, kSaveXi = 1 };
enum SampleSaveFormat : int { kSaveZks = 0, kSaveSmp = 1 };

class InstrumentLibrary : public TrackerWindow {
  public:
    static constexpr gui::i16 kListTop = 36;
    static constexpr gui::i16 kRowHeight = 14;
    static constexpr gui::i16 kBarWidth = 18;
    static constexpr gui::i32 kTitlePathWidth = 140;
    static constexpr std::size_t kDirectoryLength = 127;

    explicit InstrumentLibrary(gui::Rect rect);
    ~InstrumentLibrary() override;

    bool keyEvent(gui::u16 key, gui::Point origin) override;
    void paintTitle(bool active) override;
    void placed(gui::Rect rect) override;

    // The controls' actions.
    void loadInstrument();
    void saveInstrument();
    void loadSample();
    void saveSample();
    void makeDirectory();
    // Mkdir's OK: false (after the error box) when it could not be made.
    bool makeDirectoryNamed(const std::string& name);
    void deleteEntry();
    void chooseDrive(int drive);
    void chooseFilter(int filter);
    void chooseInstrumentFormat(int format);
    void chooseSampleFormat(int format);

    // Lists the library directory anew; selection none, scrolled to the top.
    void fillList();
    // Moves the selection (clamped), scrolls it into view and auditions the
    // file there.
    void selectEntry(int index);
    // Stops the voices playing the preview and frees it; the note keys then
    // play the current instrument again.
    void releasePreview();

    // The DOS path of a file of the library directory.
    static std::string pathIn(const std::string& name);
    int selected() const;
    int visibleRows() const;

    std::vector<gui::FileEntry> entries;
    kvb::Instrument* previewInstrument = nullptr;
    int instrumentFormat = kSaveZki;
    int sampleFormat = kSaveZks;
    bool focused = false;

    LibraryList* list = nullptr;
    gui::MenuButton* driveButton = nullptr;
    gui::MenuButton* filterButton = nullptr;
    gui::MenuButton* instrumentFormatButton = nullptr;
    gui::MenuButton* sampleFormatButton = nullptr;

  private:
    void showTitle();
    void loadPreview(const gui::FileEntry& entry);
    void enterDirectory(const std::string& name);
    void saved(const std::string& fileName);
    void layoutList();
};

// The sample index the instrument editor shows, 0 while no editor is open.
int currentSampleIndex();

// The registry's factory for the window's kind.
gui::WindowBase* createInstrumentLibrary(gui::Rect rect);

} // namespace zk
