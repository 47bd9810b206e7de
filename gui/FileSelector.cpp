/*
 * Browses by changing the real DOS drive and directory, so listing, relative names and deletion
 * all work in the place shown. A change of place ends in showDirectory, which records the new path
 * in the shared state, and then fillList, which rereads the entries. A press in the list copies
 * the entry's name into the name field; Enter, the OK button and a double click all lead to ok(),
 * which either offers a plain name to accept() or treats the text as navigation. The caller's
 * state keeps mask and directory for the next opening, while saved_ brings back the place found at
 * the start.
 */
#include "gui/FileSelector.h"

#include "gui/CommandButton.h"
#include "gui/Desktop.h"
#include "gui/EditField.h"
#include "gui/Label.h"
#include "gui/MessageBox.h"
#include "gui/RadioButton.h"
#include "gui/RepeatButton.h"
#include "gui/TextField.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "pc/Dos.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace gui {

namespace {

bool hasWildcard(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// The cast is needed because toupper is undefined for negative values, which a signed char gives
// for bytes above 127.
std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool isDirectory(const std::string& path) {
    if (path.empty()) return false;
    pc::dos::FindData f;
    // In a DOS search these attributes add to the ordinary files found instead of excluding them,
    // so the directory bit of the result still has to be tested.
    if (pc::dos::findFirst(path, pc::dos::kDirectory | pc::dos::kHidden | pc::dos::kSystem, f)) {
        pc::dos::findClose(f);
        if (f.attributes & pc::dos::kDirectory) return true;
    }
    // Roots, "." and ".." are not found by a search for themselves: try to
    // enter them, and put that drive's directory back.
    int drive = driveOf(path);
    if (!pc::dos::driveExists(drive)) return false;
    std::string before = drivePath(drive);
    if (!pc::dos::changeDirectory(path)) return false;
    pc::dos::changeDirectory(before);
    return true;
}

// The sunken box around the directory field.
class DirectoryFrame final : public Widget {
  public:
    explicit DirectoryFrame(Rect r) : Widget(r, 0) {}
    void paint(Point origin, Rect clip) override {
        gfx::DrawContext dc = context(origin, 61, 48, gfx::kTextProportional);
        gfx::bevel(dc, Point{0, 0}, Point{i16(width() - 1), i16(height() - 1)}, true);
        dc.fill = 48;
        gfx::fillRect(dc, Point{1, 1}, Point{i16(width() - 2), i16(height() - 2)});
    }
};

// An edit field: while it edits, the program's command and note keys wait.
class ScrollingField : public EditField {
  public:
    ScrollingField(Rect r, char* buffer, int capacity) : EditField(r, buffer, capacity) {}
};

// The current directory, shortened to fit; a click edits the whole path.
class DirectoryField final : public ScrollingField {
  public:
    // The base gets the address of text_ before that array is initialized. The array is zeroed
    // after the base constructor returns, so the first text has to come later, through show().
    DirectoryField(Rect r, FileSelector* owner)
        : ScrollingField(r, text_, kCapacity), owner_(owner) {}
    // A refresh during an edit leaves the typed text alone; editingEnded sets the field
    // afterwards.
    void show(const std::string& shown) {
        if (!editing()) setText(shown.c_str());
    }
    // The shortened form may hold "\..." in place of folders and cannot be used as a path, so the
    // edit starts from the full one.
    void editingStarted() override {
        ScrollingField::editingStarted();
        setText(owner_->directoryText().c_str());
    }
    // directoryTyped changes directoryShown only when the move succeeds, so the last line shows
    // either the new path or, after a rejected one, the old path again.
    void editingEnded() override {
        ScrollingField::editingEnded();
        owner_->directoryTyped(text_);
        setText(owner_->directoryShown.c_str());
    }

  private:
    // The array has one byte more than the capacity given to the base, for the terminating null.
    static constexpr int kCapacity = 259;
    char text_[kCapacity + 1] = {};
    FileSelector* owner_;
};

class FileListView final : public ListView {
  public:
    FileListView(Rect r, FileSelector* owner)
        : ListView(r, FileSelector::kRows, 16), owner_(owner) {}
    void paint(Point origin, Rect clip) override {
        ListView::paint(origin, clip);
        if (count == 0) {
            gfx::DrawContext dc = context(origin, 48, 63, gfx::kTextProportional);
            gfx::drawText(dc, Point{1, 0}, gfx::font8x16(), "No file found");
        }
    }
    void paintItem(Point origin, i32 index) override {
        const FileEntry& e = owner_->entries[std::size_t(index)];
        const gfx::Font& font = gfx::font8x16();
        gfx::DrawContext dc = context(origin, 48, 63, gfx::kTextProportional);
        gfx::drawText(dc, Point{1, 0}, font, fitText(e.shown(), FileSelector::kNameColumnWidth));
        gfx::drawText(dc, Point{120, 0}, font, e.title);
        if (!e.directory()) {
            char size[16];
            std::snprintf(size, sizeof size, "%d", int(e.size));
            i32 w = gfx::textWidth(font, dc.style, size);
            // Right-aligned so that the last pixel falls on column 429: a size 24 pixels wide
            // starts at 406.
            gfx::drawText(dc, Point{i16(429 - w + 1), 0}, font, size);
        }
    }
    void mouseEvent(Point point, const MouseEvent& event, Point origin) override {
        // The wheel scrolls the list as in any list view.
        if (event.flags & gfx::kWheelMoved) return ListView::mouseEvent(point, event, origin);
        if (!(event.flags & kLeftPress)) return;
        // With first at 5 and rows 16 pixels high, a press at y 40 gives 5 + 2, row 7. A press
        // below the last entry is ignored.
        i32 row = first + point.y / rowHeight;
        if (row >= count) return;
        // The first press of a double click selects the row and fills in the name; the second
        // finds it selected and carries the double-click flag, which confirms it.
        if (row == selected)
            owner_->entryChosen(row, (event.flags & kLeftDoubleClick) != 0);
        else
            select(row);
    }
    // The name field is filled only when the selection really moves to a row, so selecting the
    // same row again does not overwrite a name typed since.
    void select(i32 index) override {
        i32 before = selected;
        ListView::select(index);
        if (selected != before && selected >= 0) owner_->entryChosen(selected, false);
    }

  private:
    FileSelector* owner_;
};

// Steps the list's first row, within the bar's range.
class ScrollLink final : public ValueLink {
  public:
    explicit ScrollLink(ListView* l) : list(l) {}
    i32 get() override { return list->first; }
    // The limits are copied from the bar at each call, because the range belongs to the bar and
    // this link holds only its own copy of it.
    void set(i32 v) override {
        if (list->bar) {
            minimum = list->bar->minimum;
            maximum = list->bar->maximum;
            list->bar->setScrollPosition(std::clamp(v, minimum, maximum));
        }
        list->repaintList();
    }
    ListView* list;
};

// The arrows under the list's bar: up shows earlier rows, down later ones.
class StepButton final : public RepeatButton {
  public:
    StepButton(Rect r, Direction d, ListView* list) : RepeatButton(r, d, nullptr), link_(list) {}
    // Replaces the base's click handling, which was given no link. A target outside the bar's
    // range is dropped, so the up arrow does nothing once the list is at its minimum.
    void clicked(Point p, const MouseEvent& e, Point o) override {
        ListView* list = link_.list;
        i32 target = list->first + (direction == Direction::Up ? -1 : 1);
        if (list->bar && target >= list->bar->minimum && target <= list->bar->maximum)
            link_.set(target);
    }

  private:
    ScrollLink link_;
};

class DriveButton final : public RadioButton {
  public:
    DriveButton(RadioGroup* g, int drive, Point p, const char* label, FileSelector* owner)
        : RadioButton(g, drive, p, label), owner_(owner) {}
    // A press on the drive already chosen must not reread the list. The base moves the selection
    // first; chooseDrive puts it back if the drive cannot be used.
    void clicked(Point point, const MouseEvent& event, Point origin) override {
        if (isSelected()) return;
        RadioButton::clicked(point, event, origin);
        owner_->chooseDrive(value);
    }

  private:
    FileSelector* owner_;
};

} // namespace

// The mark's width counts towards the limit, so characters are dropped until text and mark fit
// together. If not even the mark fits, it is returned alone.
std::string fitText(const std::string& text, i32 width) {
    const gfx::Font& font = gfx::font8x16();
    auto w = [&](const std::string& s) { return gfx::textWidth(font, gfx::kTextProportional, s); };
    if (w(text) <= width) return text;
    const std::string mark = "\xAF"; // a small double arrow: more follows
    std::string cut = text;
    while (!cut.empty() && w(cut + mark) > width)
        cut.pop_back();
    return cut + mark;
}

// For C:\MUSIC\OLD\SONGS the candidates are C:\...\OLD\SONGS and then C:\...\SONGS, and the first
// that fits wins. If none fits, the shortest is returned although it is too wide; a path with a
// single folder has no candidate and comes back whole.
std::string shortenPath(const std::string& path, i32 width) {
    const gfx::Font& font = gfx::font8x16();
    auto fits = [&](const std::string& s) {
        return gfx::textWidth(font, gfx::kTextProportional, s) <= width;
    };
    if (fits(path) || path.size() < 3) return path;
    std::string drive = path.substr(0, 2); // "C:"
    // The tail from each backslash after the root, shortest last.
    std::size_t from = path.find('\\', 3);
    std::string candidate;
    while (from != std::string::npos) {
        candidate = drive + "\\..." + path.substr(from);
        if (fits(candidate)) return candidate;
        from = path.find('\\', from + 1);
    }
    return candidate.empty() ? path : candidate;
}

// Every control is placed d pixels lower, which leaves a free strip at the top; run() adds the
// same offset to the client height.
FileSelector::FileSelector(const char* title, FileSelectorState& s, const char* mask, i16 d)
    : Dialog(title), state(s), defaultMask(mask ? mask : "*.*"), offset(d), drives(&driveValue) {
    if (state.mask.empty()) state.mask = defaultMask;
    driveValue = saved_.drive();

    add(new Label(Point{8, i16(d + 8)}, "Drive"));
    i16 x = 88;
    for (int drive : readableDrives()) {
        // Buttons stand at x 88, 128 and so on up to 408, so at most nine drives get one. A drive
        // beyond these can still be reached by typing it.
        if (x >= 440) break;
        char label[3] = {char('A' + drive), ':', 0};
        auto* b = new DriveButton(&drives, drive, Point{x, i16(d + 8)}, label, this);
        driveButtons.push_back(b);
        add(b);
        x = i16(x + 40);
    }
    add(new Label(Point{8, i16(d + 32)}, "Directory"));
    // One pixel larger than the directory field on each side, so the bevel stays visible around
    // it.
    add(new DirectoryFrame(Rect{87, i16(d + 31), 456, i16(d + 48)}));
    directoryField_ = new DirectoryField(Rect{88, i16(d + 32), 455, i16(d + 47)}, this);
    add(directoryField_);
    add(new Label(Point{8, i16(d + 56)}, "Filename"));
    nameField = new ScrollingField(Rect{88, i16(d + 56), 455, i16(d + 71)}, name,
                                   pc::dos::longNamesOffered() ? kLongNameCapacity : kNameCapacity);
    add(nameField);
    list = new FileListView(Rect{8, i16(d + 80), 437, i16(d + 239)}, this);
    add(list);
    add(list->makeScrollBar(Rect{438, i16(d + 80), 455, i16(d + 203)}));
    add(new StepButton(Rect{438, i16(d + 204), 455, i16(d + 221)}, RepeatButton::Direction::Up,
                       list));
    add(new StepButton(Rect{438, i16(d + 222), 455, i16(d + 239)}, RepeatButton::Direction::Down,
                       list));
    add(new CommandButton(Rect{8, i16(d + 247), 71, i16(d + 265)}, "Delete",
                          [this] { deleteEntry(); }));
    add(new CommandButton(Rect{320, i16(d + 247), 383, i16(d + 265)}, "Cancel",
                          [this] { cancel(); }));
    add(new CommandButton(Rect{392, i16(d + 247), 455, i16(d + 265)}, "OK", [this] { ok(); }));

    // The remembered directory may no longer exist, so the path is read back after the attempt,
    // and button, field and list follow the place actually reached.
    if (!state.lastDirectory.empty()) enterPath(state.lastDirectory);
    state.lastDirectory = currentPath();
    selectDriveButton(pc::dos::currentDrive());
    showDirectory();
    fillList();
    // The mask, selected: the field has the keyboard and a typed name replaces it.
    proposeName(state.mask);
}

// When there is no desktop, runModal deletes the dialog without closing it, so canClose alone
// would not be enough.
FileSelector::~FileSelector() {
    saved_.restore();
}

// The selector must come from new and must not be used after this call, since runModal takes
// ownership of it.
int FileSelector::run(FileSelector* selector) {
    return runModal(selector, kClientWidth, i16(kClientHeight + selector->offset));
}

std::string FileSelector::currentPath() const {
    // A DOS current directory fits kDirectorySize; its long names need not,
    // and a cut one would name another folder.
    return keptFolder(gui::currentPath());
}

bool FileSelector::canClose() {
    // However the dialog closes, the drive and directory it found come back.
    saved_.restore();
    return true;
}

// Sets the group directly instead of going through clicked(), which would call chooseDrive again.
// A drive without a button leaves none selected.
void FileSelector::selectDriveButton(int drive) {
    driveValue = drive;
    RadioButton* chosen = nullptr;
    for (RadioButton* b : driveButtons)
        if (b->value == drive) chosen = b;
    RadioButton* old = drives.selected;
    drives.selected = chosen;
    if (old && old != chosen) old->repaint();
    if (chosen) chosen->repaint();
}

void FileSelector::showDirectory() {
    // Must come first: directoryText builds its result from state.lastDirectory.
    state.lastDirectory = currentPath();
    directoryShown = shortenPath(directoryText(), kDirectoryWidth);
    if (directoryField_) static_cast<DirectoryField*>(directoryField_)->show(directoryShown);
}

std::string FileSelector::directoryText() const {
    return shownPath(dosFolder(state.lastDirectory));
}

void FileSelector::directoryTyped(const std::string& path) {
    // An edit that changed nothing stops here, so the list keeps its selection and scroll
    // position.
    if (path.empty() || path == directoryText()) return;
    int previousDrive = pc::dos::currentDrive();
    int drive = driveOf(path);
    if (!driveReadable(drive)) return;
    // DOS keeps a current directory for each drive, and changing the directory on another drive
    // does not switch to it, so both calls are needed. If the second fails, the first is undone.
    pc::dos::setCurrentDrive(drive);
    if (!pc::dos::changeDirectory(path)) {
        pc::dos::setCurrentDrive(previousDrive);
        return;
    }
    selectDriveButton(drive);
    showDirectory();
    fillList();
}

void FileSelector::fillList() {
    entries = listFolder(state.mask, std::size_t(kMaxEntries));
    // Indexes into the old entries mean nothing now. The field is set directly, not through
    // select(), and so the name field is left as it is.
    list->selected = -1;
    if (!keepScroll) list->first = 0;
    list->setCount(i32(entries.size()));
    list->repaint();
    if (list->bar) list->bar->repaint();
}

void FileSelector::entryChosen(int index, bool confirm) {
    if (index < 0 || index >= int(entries.size())) return;
    const FileEntry& e = entries[std::size_t(index)];
    const std::string& shown = e.shown();
    // A directory's shown form has one extra character at each end, which is cut off here. The
    // text is a copy because ok() may refill entries, which would leave e and shown dangling.
    std::string text = e.directory() ? shown.substr(1, shown.size() - 2) : shown;
    nameField->endEditing();
    nameField->setText(text.c_str());
    if (confirm) ok();
}

bool FileSelector::keyEvent(u16 key, Point origin) {
    // Ending the edit is what applies the typed path. Enter is handled before the dialog's
    // children see it, and here it must not reach ok() as well.
    if (key == kKeyEnter && static_cast<TextField*>(directoryField_)->editing()) {
        static_cast<TextField*>(directoryField_)->endEditing();
        return true;
    }
    if (key == kKeyEnter) {
        nameField->endEditing();
        ok();
        return true;
    }
    if (Dialog::keyEvent(key, origin)) return true;
    // A name typed after a click on a button or on the list goes into the
    // name field, replacing it, as it does when the dialog opens; a space
    // does not start one (it belongs to the control that was clicked).
    const u8 ch = u8(key & 0xFF);
    if (ch <= 32 || ch == 0xFF || nameField->editing()) return false;
    Widget* old = children.focused;
    children.focused = nameField;
    if (old && old != nameField) old->focusChanged(false, old->screenOrigin());
    // The whole name is selected before the key is passed on, so that the typed character replaces
    // it.
    nameField->editSelected();
    return nameField->keyEvent(key, nameField->screenOrigin());
}

void FileSelector::ok() {
    nameField->endEditing();
    // An empty name becomes the mask, which normally takes the navigation branch and lists the
    // directory again.
    if (name[0] == 0) nameField->setText(state.mask.c_str());
    std::string t = name;
    bool driveAlone = t.size() == 2 && t[1] == ':';
    // SONG.DAT is a plain name, while D:, OLD\, .. and *.DAT are navigation. The empty test must
    // precede back() and t[0], and isDirectory comes last because it has to ask the disk.
    bool plainName = !hasWildcard(t) && !driveAlone && !(t.empty() || t.back() == '\\') &&
                     t[0] != '.' && !isDirectory(t);
    if (plainName) {
        // If accept() refuses, the dialog stays open with the name still in its field.
        if (accept(t)) {
            setResult(1);
            close();
        }
        return;
    }
    // Navigation: drive, directory, and a name that is a directory or a mask.
    std::string rest = t;
    int previousDrive = pc::dos::currentDrive();
    std::string previousDirectory = currentPath();
    // A failed change leaves drive, directory, list and field as they were.
    auto fail = [&] {
        pc::dos::setCurrentDrive(previousDrive);
        pc::dos::changeDirectory(previousDirectory);
        selectDriveButton(previousDrive);
    };
    if (rest.size() >= 2 && rest[1] == ':') {
        int drive = driveOf(rest);
        // Nothing has changed yet, so there is nothing to undo; later failures go through fail().
        if (!driveReadable(drive)) return;
        pc::dos::setCurrentDrive(drive);
        selectDriveButton(drive);
        rest = rest.substr(2);
    }
    std::size_t slash = rest.rfind('\\');
    std::string directory = slash == std::string::npos ? "" : rest.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (!directory.empty()) {
        if (directory.size() > 1) directory.pop_back(); // the root keeps its backslash
        if (!pc::dos::changeDirectory(directory)) return fail();
    }
    if (!file.empty()) {
        if (hasWildcard(file))
            state.mask = upper(file);
        else if (!pc::dos::changeDirectory(file))
            return fail();
    }
    nameField->setText(state.mask.c_str());
    showDirectory();
    fillList();
}

void FileSelector::proposeName(const std::string& proposed) {
    nameField->endEditing();
    nameField->setText(proposed.c_str());
    Widget* old = children.focused;
    // The new focus is stored before the old widget is told, so code running in focusChanged
    // already finds the name field there.
    children.focused = nameField;
    if (old && old != nameField) old->focusChanged(false, old->screenOrigin());
    nameField->editSelected();
}

void FileSelector::cancel() {
    close();
}

void FileSelector::deleteEntry() {
    nameField->endEditing();
    std::string t = name;
    // Wildcards are refused, so one confirmation covers a single named entry. A name that does not
    // exist is passed over without a message.
    if (t.empty() || hasWildcard(t)) return;
    bool directory = isDirectory(t);
    if (!directory && !pc::dos::exists(t)) return;
    char question[128];
    bool removed = false;
    if (directory) {
        std::snprintf(question, sizeof question, "Delete directory %s from disk ?", t.c_str());
        if (messageBox("Delete", question, "Yes,No", 2) == 1) {
            removed = pc::dos::removeDirectory(t);
            if (!removed) messageBox("Error", "Access denied.\nDirectory not empty.", "OK");
        }
    } else {
        std::snprintf(question, sizeof question, "Delete file %s from disk ?", t.c_str());
        if (messageBox("Delete", question, "Yes,No", 2) == 1) {
            removed = pc::dos::remove(t);
            if (!removed) messageBox("Error", "Access denied.", "OK");
        }
    }
    // The next Enter must not load (or save under) a name that is gone.
    if (removed) nameField->setText(state.mask.c_str());
    showDirectory();
    keepScroll = true; // the list stays where the user was
    fillList();
    // Reset at once, because a later change of directory has to start at the top of its list.
    keepScroll = false;
}

void FileSelector::chooseDrive(int drive) {
    int previous = pc::dos::currentDrive();
    // Switching can succeed on a drive that has no readable disk, so its directory is asked for
    // too. On failure the button must be set back, since the click has already moved the
    // selection.
    if (!pc::dos::setCurrentDrive(drive) || pc::dos::currentDirectory(drive).empty()) {
        // No readable directory there: stay where we were.
        pc::dos::setCurrentDrive(previous);
        selectDriveButton(previous);
        return;
    }
    showDirectory();
    fillList();
}

} // namespace gui
