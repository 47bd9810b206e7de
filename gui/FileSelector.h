// The modal dialog in which the user picks a file to load or a name to save
// under: drives, the current directory, a file-name field and the list of
// directories and matching files with their titles and sizes. A subclass
// supplies `accept`, the action on a chosen name.
#pragma once

#include "gui/Dialog.h"
#include "gui/EditField.h"
#include "gui/FolderListing.h"
#include "gui/ListView.h"
#include "gui/RadioGroup.h"

#include <string>
#include <vector>

namespace gui {

class RadioButton;

// Long-lived per use of the dialog, owned by the caller.
struct FileSelectorState {
    static constexpr std::size_t kDirectorySize = 127;
    // Full path with drive letter, by the folders' long names (keptFolder),
    // so that the next dialog opens in the folder left whatever arrived
    // beside it; empty until used.
    std::string lastDirectory;
    std::string mask; // masks separated by single spaces
};

// The text cut to `width` pixels (8x16 font, proportional), with a mark at
// the end when it had to be cut.
std::string fitText(const std::string& text, i32 width);

// The directory shown in `width` pixels (8x16 font, proportional): the drive,
// ":\..." and as many of the last directories as fit.
std::string shortenPath(const std::string& path, i32 width);

class FileSelector : public Dialog {
  public:
    static constexpr int kMaxEntries = 400;
    static constexpr int kRows = 10;
    static constexpr i16 kClientWidth = 464;
    static constexpr i16 kClientHeight = 272;
    static constexpr i32 kDirectoryWidth = 372;
    static constexpr int kNameCapacity = 45;
    // A path as long as a DOS with long names takes.
    static constexpr int kLongNameCapacity = 259;
    static constexpr i32 kNameColumnWidth = 118;

    FileSelector(const char* title, FileSelectorState& state, const char* defaultMask,
                 i16 offset = 0);
    ~FileSelector() override;

    // Runs the dialog modally (the desktop then owns it); 1 when a name was
    // accepted, 0 otherwise.
    static int run(FileSelector* selector);

    // Called with the field's text when the user confirms a plain file name;
    // true closes the dialog.
    virtual bool accept(const std::string& path) { return true; }

    bool keyEvent(u16 key, Point origin) override;
    bool canClose() override;

    // The actions of the dialog's controls.
    void ok();
    void cancel();
    void deleteEntry();
    void chooseDrive(int drive);
    void fillList();
    void showDirectory();
    void entryChosen(int index, bool confirm);
    // The directory typed into the directory field: changed to when it
    // exists (the list follows), else the field shows the old one again.
    void directoryTyped(const std::string& path);
    // The current directory as the dialog shows it.
    std::string directoryText() const;
    // Puts a name into the file-name field in place of the mask, selected
    // and with the keyboard, so that a typed name replaces it.
    void proposeName(const std::string& proposed);

    FileSelectorState& state;
    std::string defaultMask;
    i16 offset = 0;
    std::vector<FileEntry> entries;
    bool keepScroll = false;
    char name[kLongNameCapacity + 1] = {};
    std::string directoryShown;

    EditField* nameField = nullptr;
    ListView* list = nullptr;
    i32 driveValue = 2;
    RadioGroup drives;
    std::vector<RadioButton*> driveButtons;

  private:
    // The current directory as lastDirectory keeps it.
    std::string currentPath() const;
    void selectDriveButton(int drive);
    Widget* directoryField_ = nullptr;
    // The drive and directory found, made current again when the dialog closes.
    SavedFolder saved_;
};

} // namespace gui
