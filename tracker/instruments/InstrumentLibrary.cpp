/*
 * Runs the library window, which browses instrument and sample files, previews them on the note
 * keys, and loads them into the song or saves from it. Buttons, menus, mouse and keys end in the
 * window's methods; most changes of directory, filter or files go through fillList, which reads
 * the folder again and clears the selection. Selecting a file loads a private preview that the
 * keyboard interrupt reads, so releasePreview must detach it before freeing it. Loads read a
 * separate record first and swap it in with interrupts held off, because voices play straight from
 * the song's arrays.
 */
#include "tracker/instruments/InstrumentLibrary.h"
#include "tracker/song/ModuleFiles.h"

#include "tracker/common/AppState.h"
#include "tracker/common/NoteKeyboardHook.h"
#include "tracker/instruments/InstrumentEditor.h"
#include "tracker/instruments/InstrumentEditorWindow.h"
#include "tracker/instruments/InstrumentNames.h"

#include "gui/Button.h"
#include "gui/CommandButton.h"
#include "gui/Desktop.h"
#include "gui/DialogButton.h"
#include "gui/EditField.h"
#include "gui/FolderListing.h"
#include "gui/Input.h"
#include "gui/Label.h"
#include "gui/ListView.h"
#include "gui/MenuButton.h"
#include "gui/MessageBox.h"

#include "gfx/DrawContext.h"
#include "gfx/Font.h"
#include "pc/Dos.h"
#include "pc/Platform.h"
#include "sound/Player.h"
#include "sound/SampleStorage.h"
#include "sound/ZkiFormat.h"
#include "sound/ZksFormat.h"
#include "sound/formats/FileError.h"
#include "sound/formats/FormatTables.h"
#include "sound/formats/XmFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace zk {

using gui::i16;
using gui::i32;
using gui::Point;
using gui::Rect;
using gui::u16;
using gui::u8;

// The position in this table is the filter number kept in the settings and passed to chooseFilter,
// so reordering the rows changes what a stored number selects.
const LibraryFilter kLibraryFilters[kLibraryFilterCount] = {
    {"Ins+Smp", "*.ZKI *.XI *.S3I *.ZKS *.IFF *.SMP *.WAV *.RAW *.SND"},
    {"Instr", "*.ZKI *.XI"},
    {"Samples", "*.S3I *.ZKS *.IFF *.SMP *.WAV *.RAW *.SND"},
    {"*.*", "*.*"},
};

// The directory and filter live in the application state, not in the window, so closing the
// library and opening it again keeps them.
LibrarySettings& librarySettings() {
    return app().library;
}

// Zero-based. Without an open editor the cast gives null and the first sample is meant.
int currentSampleIndex() {
    auto* editor = dynamic_cast<InstrumentEditorWindow*>(instrumentEditor());
    return editor ? editor->selectedSample : 0;
}

namespace {

// The note keys audition the preview while there is one (the keyboard
// interrupt reads it).
void setAuditionInstrument(kvb::Instrument* instrument) {
    // The pointer is swapped with interrupts held off, so a note key cannot arrive in the middle.
    // Passing null detaches the preview, which releasePreview does before it frees the record.
    pc::InterruptGuard quiet;
    noteKeyboard().previewInstrument = instrument;
}

// Indexed by instrumentFormat and sampleFormat, which saving also compares with kSaveXi and
// kSaveSmp. The order here has to agree with those values.
const char* const kInstrumentExtensions[] = {"ZKI", "XI"};
const char* const kSampleExtensions[] = {"ZKS", "SMP"};

// The library directory made current for a while; the drive and directory
// found come back when the scope ends. A library directory that has gone
// is replaced by its drive's current directory, so that what is listed is
// what the library works in.
class LibraryDirectoryScope {
  public:
    // The member saved_ is constructed before this body runs, so it notes the caller's folder
    // before enterPath moves away from it.
    LibraryDirectoryScope() {
        // A reference, so the assignment below writes the directory really reached back into the
        // settings.
        std::string& library = librarySettings().directory;
        gui::enterPath(library);
        library = gui::keptFolder(gui::currentPath());
    }

  private:
    gui::SavedFolder saved_;
};

// The text cut to `width` pixels of the list's font, marked when cut.
std::string fitRow(const std::string& text, i32 width) {
    // Measures with the same font and style that paintItem draws with; another font here would cut
    // rows at the wrong place.
    auto w = [](const std::string& t) {
        return gfx::textWidth(gfx::font8x14(), gfx::kTextProportional, t);
    };
    if (w(text) <= width) return text;
    const std::string mark = "\xAF"; // more follows
    std::string cut = text;
    // The mark is measured together with the text, so the result fits including the mark. If not
    // even the mark fits, the text shrinks to nothing and the mark alone is returned.
    while (!cut.empty() && w(cut + mark) > width)
        cut.pop_back();
    return cut + mark;
}

// An entry's name as the user reads it: the host's own, without brackets.
std::string plainName(const gui::FileEntry& e) {
    // Directories are listed in brackets: "[DRUMS]" has 7 characters, and substr(1, 5) leaves
    // "DRUMS".
    const std::string& shown = e.shown();
    return e.directory() ? shown.substr(1, shown.size() - 2) : shown;
}

// Compares without regard to case. The casts matter because toupper is undefined for negative char
// values, which characters above 127 can have.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An empty name counts as blank too, since the loop then has nothing to reject.
bool blank(const char* name) {
    for (const char* p = name; *p; ++p)
        if (*p != ' ') return false;
    return true;
}

// The whole field is cleared first and at most NAME_LENGTH bytes are copied, so the last byte
// stays zero and a longer text is cut, still terminated.
void copyName(char (&field)[kvb::NAME_LENGTH + 1], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), kvb::NAME_LENGTH));
}

// The format must take exactly two strings, the file's name and then the message for the code.
// Longer text is cut at 255 characters.
void showFileError(const char* format, const std::string& name, u8 code) {
    char text[256];
    std::snprintf(text, sizeof text, format, name.c_str(), kvb::fileErrorMessage(code));
    gui::messageBox("Error", text, "OK");
}

// The instrument windows show what the library changed.
void redrawInstrumentWindows() {
    // The editor is refreshed before the repaint, since a load may have replaced the records its
    // controls are bound to.
    refreshInstrumentEditor();
    if (!app().desktop) return;
    for (gui::WindowBase* w = app().desktop->bottom; w; w = w->above)
        if (w->kind == kKindInstrumentList || w->kind == kKindInstrumentEditor) w->repaint();
}

// Shows the busy pointer for the length of a scope. The member initializer reads the old shape
// before the constructor body changes it. Copying is forbidden because each copy would set the old
// shape again when it ends.
struct BusyPointer {
    gui::CursorShape before = gui::input().cursor();
    BusyPointer() { gui::input().setCursor(gui::CursorShape::Busy); }
    ~BusyPointer() { gui::input().setCursor(before); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// A new instrument with the defaults at the end of the song's array; false
// when memory is short or the song holds 255. The voices point into the
// array, so none may sound while it moves.
bool appendInstrument(kvb::Module& m) {
    // The count stops at 255. The allocation comes before anything is touched, so a failure leaves
    // the song as it was. With 3 instruments, 4 records are allocated, 0 to 2 are copied and
    // record 3 is the new one.
    if (m.instrumentCount >= 255) return false;
    kvb::Instrument* grown = kvb::allocateInstruments(m.instrumentCount + 1u);
    if (!grown) return false;
    pc::InterruptGuard quiet;
    for (int v = 0; v < kvb::MAX_VOICES; ++v)
        kvb::stopVoice(v);
    for (int i = 0; i < m.instrumentCount; ++i)
        grown[i] = m.instruments[i];
    // The contents moved to the new array: only the old records go.
    delete[] m.instruments;
    // From here on every pointer or reference into the old array is dead; callers must look up
    // their instrument again, as loadInstrument does after this call.
    m.instruments = grown;
    ++m.instrumentCount;
    return true;
}

// Gives the instrument `count` samples, keeping the ones it has: the new
// ones are empty with full volume, as new samples are.
bool growSamples(kvb::Instrument& instrument, int count) {
    // The count must be at least the present sampleCount, because every old sample is copied, and
    // at most 255 to fit the byte it is stored in. Growing from 2 samples to 5 copies slots 0 and
    // 1 and leaves 2 to 4 empty at volume 64.
    auto* grown = new (std::nothrow) kvb::Sample[std::size_t(count)];
    if (!grown) return false;
    for (int s = 0; s < count; ++s)
        grown[s].baseVolume = 64;
    // Interrupts stay off from stopping the voices until the new array is in place, so no voice
    // can start on records about to be deleted.
    pc::InterruptGuard quiet;
    kvb::stopInstrumentVoices(&instrument);
    for (int s = 0; s < instrument.sampleCount; ++s) {
        grown[s] = instrument.samples[s];
        // The device's registry knows a sample by the address of its record, which has just
        // changed. Samples with a deviceIndex of zero are passed over.
        if (grown[s].deviceIndex) kvb::updateSampleRegistry(&grown[s]);
    }
    // Only the old records go; the sample data they pointed to now belongs to the copies.
    delete[] instrument.samples;
    instrument.samples = grown;
    instrument.sampleCount = kvb::u8(count);
    return true;
}

// Reads a library file into an emptied instrument or sample under the busy
// pointer; a failure is reported, a blank name becomes the file's. Either
// way the song has changed.
template <typename Load>
void loadFromLibrary(const gui::FileEntry& entry, char (&name)[kvb::NAME_LENGTH + 1], Load load) {
    // The loader gets the full DOS path and returns a file error code. The inner scope ends before
    // any message box opens, so the user does not answer under a busy pointer.
    u8 code = kvb::kFileOk;
    {
        BusyPointer busy;
        code = load(InstrumentLibrary::pathIn(entry.name));
        // Runs after a failed load too, because the caller has emptied the old instrument or
        // sample by then in either case.
        kvb::fitDeviceMemory();
    }
    if (code != kvb::kFileOk)
        showFileError("Error while loading %s :\n%s.", plainName(entry), code);
    else if (blank(name))
        copyName(name, plainName(entry));
    // Also marked after a failure, since the old contents are gone by now.
    markModified();
    redrawInstrumentWindows();
}

// Writes one file in the library directory with a writer that reports a
// FileError code; the file does not stay behind when writing failed.
template <typename Write> bool writeLibraryFile(const std::string& fileName, Write write) {
    std::string path = InstrumentLibrary::pathIn(fileName);
    pc::dos::Handle file = pc::dos::open(path, pc::dos::OpenMode::Create);
    if (file == pc::dos::kInvalidHandle) {
        gui::messageBox("Error", cannotCreateText(path).c_str(), "OK");
        return false;
    }
    // Cleared so that a code left over from an earlier file is not taken for this one's.
    kvb::FileError = kvb::kFileOk;
    u8 code = write(file);
    // Closing can fail when the last data does not reach the disk, and that counts as a write
    // error. An earlier error from the writer is kept, as it is nearer to the cause.
    if (!pc::dos::close(file) && code == kvb::kFileOk) code = kvb::kCannotWrite;
    if (code != kvb::kFileOk) {
        // The file is closed above before it is removed, whether or not writing went well.
        pc::dos::remove(path);
        kvb::FileError = code; // the message tells why, where the DOS said
        gui::messageBox("Error", fileErrorText("Error while saving", fileName).c_str(), "OK");
        return false;
    }
    return true;
}

} // namespace

// ---- the list ---------------------------------------------------------------

class LibraryList final : public gui::ListView {
  public:
    // Only whole rows are counted, and at least one, so a very low rectangle still gives a usable
    // list.
    LibraryList(Rect r, InstrumentLibrary* owner)
        : ListView(r, std::max(1, (r.y2 - r.y1 + 1) / InstrumentLibrary::kRowHeight),
                   InstrumentLibrary::kRowHeight),
          owner_(owner) {}

    void paint(Point origin, Rect clip) override {
        ListView::paint(origin, clip);
        if (count == 0) {
            gfx::DrawContext dc = gui::context(origin, 48, 63, gfx::kTextProportional);
            gfx::drawText(dc, Point{1, 0}, gfx::font8x14(), "No file found");
        }
    }
    void paintItem(Point origin, i32 index) override {
        const gui::FileEntry& e = owner_->entries[std::size_t(index)];
        const gfx::Font& font = gfx::font8x14();
        gfx::DrawContext dc = gui::context(origin, 48, 63, gfx::kTextProportional);
        // The right limit for name and title: the edge of the row for a directory, the start of
        // the right-aligned size for a file. In a row 250 wide with a size text of 30, sizeX is
        // 218. A title may then take 218 - 6 - 104 = 108 pixels, and a name without a title 212.
        i32 sizeX = width() - 1;
        if (!e.directory()) {
            char size[16];
            std::snprintf(size, sizeof size, "%d", int(e.size));
            sizeX = width() - 2 - gfx::textWidth(font, dc.style, size);
            gfx::drawText(dc, Point{i16(sizeX), 0}, font, size);
        }
        // A name without a title beside it may run on into the title's column.
        i32 nameWidth = e.title.empty() ? sizeX - 6 : kTitleX - 4;
        gfx::drawText(dc, Point{1, 0}, font, fitRow(e.shown(), nameWidth));
        gfx::drawText(dc, Point{kTitleX, 0}, font, fitRow(e.title, sizeX - 6 - kTitleX));
    }
    // Reacts to left presses only. The first press selects a row, so a double click finds it
    // selected already; on a file it does nothing more, and loading is left to the buttons and
    // Enter.
    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        if (!(event.flags & gui::kLeftPress)) return;
        i32 row = first + point.y / rowHeight;
        if (row >= count) return;
        // A double click walks into a directory.
        if (row == selected && (event.flags & gui::kLeftDoubleClick)) {
            if (owner_->entries[std::size_t(row)].directory()) owner_->loadInstrument();
            return;
        }
        owner_->selectEntry(row);
    }
    // Declines all keys: InstrumentLibrary::keyEvent moves the selection instead, by way of
    // selectEntry, so that the preview follows it.
    bool keyEvent(u16, Point) override { return false; }

  private:
    static constexpr i16 kTitleX = 104;
    InstrumentLibrary* owner_;
};

// ---- controls ---------------------------------------------------------------

namespace {

using Action = void (InstrumentLibrary::*)();
using Choice = void (InstrumentLibrary::*)(int);

// A menu entry that calls a method of the library with a fixed number, so one class serves
// formats, filters and drives. The owner must outlive the menu.
class ChoiceItem final : public gui::MenuItem {
  public:
    ChoiceItem(const char* label, InstrumentLibrary* owner, Choice c, int value)
        : MenuItem(label), owner_(owner), choice_(c), value_(value) {}
    void choose() override { (owner_->*choice_)(value_); }

  private:
    InstrumentLibrary* owner_;
    Choice choice_;
    int value_;
};

// Each entry passes its own position in labels, so the label array and the table that the chosen
// method indexes must have the same order.
gui::MenuList* choices(InstrumentLibrary* owner, Choice c, const char* const* labels, int count) {
    auto* list = new gui::MenuList;
    for (int i = 0; i < count; ++i)
        list->append(new ChoiceItem(labels[i], owner, c, i));
    return list;
}

// The drives are listed when the pop-up opens, so a drive mounted since shows.
class DriveList final : public gui::MenuList {
  public:
    explicit DriveList(InstrumentLibrary* owner) : owner_(owner) { refill(); }
    void refill() {
        while (first) {
            // The next pointer is read before the item is deleted. Afterwards first is null, and
            // last is cleared as well so that append does not link to a deleted item.
            gui::MenuItem* item = first;
            first = item->next;
            delete item;
        }
        last = nullptr;
        for (int d : gui::readableDrives()) {
            // Drive 0 is A, so drive 2 becomes "C:". The entry passes the number, not the letter,
            // to chooseDrive.
            char label[3] = {char('A' + d), ':', 0};
            append(new ChoiceItem(label, owner_, &InstrumentLibrary::chooseDrive, d));
        }
    }

  private:
    InstrumentLibrary* owner_;
};

class DriveButton final : public gui::MenuButton {
  public:
    DriveButton(Rect r, DriveList* list) : MenuButton(r, "", list), drives_(list) {}
    void mouseEvent(Point point, const gui::MouseEvent& event, Point origin) override {
        // Refilled before the base class handles the press and opens the menu. Doing it later
        // would delete the items being shown.
        if (event.flags & gui::kLeftPress) drives_->refill();
        MenuButton::mouseEvent(point, event, origin);
    }

  private:
    DriveList* drives_;
};

// Mkdir's question; OK leaves the typed name in `answer`.
class MakeDirectoryDialog final : public gui::Dialog {
  public:
    static constexpr i16 kWidth = 248;
    static constexpr i16 kHeight = 72;
    // Enough for a DOS name of eight characters, a dot and three more; name_ has one further byte
    // for the end.
    static constexpr int kNameLength = 12;

    // The string is kept by reference and written on OK, so it must outlive the dialog.
    explicit MakeDirectoryDialog(std::string& answer) : Dialog("Make directory"), answer_(answer) {
        add(new gui::Label(Point{8, 8}, "Name"));
        field_ = new NameField(Rect{56, 8, 239, 23}, name_, kNameLength);
        add(field_);
        // The name is typed at once.
        children.focused = field_;
        field_->startEditing();
        add(new OkButton(Rect{72, 40, 151, 58}, this));
        add(new gui::DialogButton(Rect{160, 40, 239, 58}, "Cancel", 0));
    }
    // Enter is caught before the dialog or its field sees it and acts as OK.
    bool keyEvent(u16 key, Point origin) override {
        if (key != gui::kKeyEnter) return Dialog::keyEvent(key, origin);
        confirm();
        return true;
    }
    void confirm() {
        // Editing is ended before name_ is read. The result 1 is what makeDirectory tests for;
        // Cancel carries 0 and leaves the answer as it was.
        field_->endEditing();
        answer_ = name_;
        setResult(1);
        close();
    }

  private:
    // Typing here turns the note and command keys off.
    class NameField final : public gui::EditField {
      public:
        using EditField::EditField;
        void startEditing() {
            editingStarted();
            placeCursor(0);
        }
    };
    class OkButton final : public gui::Button {
      public:
        OkButton(Rect r, MakeDirectoryDialog* owner) : Button(r, "OK"), owner_(owner) {}
        void action() override { owner_->confirm(); }

      private:
        MakeDirectoryDialog* owner_;
    };

    std::string& answer_;
    char name_[kNameLength + 1] = {};
    NameField* field_ = nullptr;
};

} // namespace

// ---- the window -------------------------------------------------------------

InstrumentLibrary::InstrumentLibrary(Rect rect)
    : TrackerWindow(rect, "Inst. library", gui::Window::kCloseBox | gui::Window::kHeightResizable,
                    kKindInstrumentLibrary) {
    // The width at opening is the smallest allowed, and the height may not shrink below three rows
    // of the list.
    minWidth = width();
    minHeight = i16(kClientY + kListTop + 3 * kRowHeight + kFrame);
    LibrarySettings& settings = librarySettings();
    if (settings.directory.empty()) {
        // The configuration keeps a DOS path; the run keeps its folder.
        settings.directory = gui::keptFolder(app().config.instrumentDirectory);
        if (settings.directory.empty()) settings.directory = gui::keptFolder(gui::currentPath());
    }
    const char* filterLabels[kLibraryFilterCount];
    for (int i = 0; i < kLibraryFilterCount; ++i)
        filterLabels[i] = kLibraryFilters[i].label;
    // The methods receive the position in the extension tables, 0 or 1.
    gui::MenuList* const instrumentFormats =
        choices(this, &InstrumentLibrary::chooseInstrumentFormat, kInstrumentExtensions, 2);
    gui::MenuList* const sampleFormats =
        choices(this, &InstrumentLibrary::chooseSampleFormat, kSampleExtensions, 2);
    auto* const drives = new DriveList(this);
    gui::MenuList* const filters =
        choices(this, &InstrumentLibrary::chooseFilter, filterLabels, kLibraryFilterCount);
    // Until a filter is chosen the button names the first one backwards.
    const char* const filterName =
        settings.filterChosen ? filterLabels[settings.filter] : "Smp+Ins";

    struct Button {
        const char* name;
        Rect place;
        Action action;
    };
    // A menu button opens its menu and is kept in its slot.
    struct Menu {
        const char* name;
        Rect place;
        gui::MenuList* menu;
        gui::MenuButton** slot;
    };
    using W = InstrumentLibrary;
    // clang-format off
    const Button buttons[] = {
        // name    place               action
        {"Load I", {0, 0, 55, 17},     &W::loadInstrument},
        {"Save I", {56, 0, 111, 17},   &W::saveInstrument},
        {"Load S", {144, 0, 199, 17},  &W::loadSample},
        {"Save S", {200, 0, 255, 17},  &W::saveSample},
        {"Mkdir",  {88, 18, 135, 35},  &W::makeDirectory},
        {"Del",    {136, 18, 167, 35}, &W::deleteEntry},
    };
    const Menu menus[] = {
        // name                    place              menu               slot
        {kInstrumentExtensions[0], {112, 0, 143, 17}, instrumentFormats, &instrumentFormatButton},
        {kSampleExtensions[0],     {256, 0, 287, 17}, sampleFormats,     &sampleFormatButton},
        {"",                       {0, 18, 23, 35},   drives,            &driveButton},
        {filterName,               {24, 18, 87, 35},  filters,           &filterButton},
    };
    // clang-format on
    for (const Button& b : buttons)
        add(new gui::CommandButton(b.place, b.name, [this, a = b.action] { (this->*a)(); }));
    // Each button is stored in its slot so that its label can be changed later. This must be done
    // before fillList, which writes the current drive on driveButton.
    for (const Menu& m : menus) {
        // The drives' button names the current drive.
        if (m.slot == &driveButton)
            *m.slot = new DriveButton(m.place, drives);
        else
            *m.slot = new gui::MenuButton(m.place, m.name, m.menu);
        add(*m.slot);
    }
    // The rectangles given here are placeholders. layoutList sets the real ones from the client
    // area, and it needs both the list and its bar to exist.
    list = new LibraryList(Rect{0, kListTop, 1, i16(kListTop + kRowHeight - 1)}, this);
    add(list);
    add(list->makeScrollBar(Rect{0, kListTop, 1, i16(kListTop + kRowHeight - 1)}));
    layoutList();
    fillList();
}

// Without this the keyboard interrupt would keep a pointer to a preview that nobody owns any more.
InstrumentLibrary::~InstrumentLibrary() {
    releasePreview();
}

gui::WindowBase* createInstrumentLibrary(Rect rect) {
    return new InstrumentLibrary(rect);
}

// -1 stands both for no selection and for a list that has not been built yet.
int InstrumentLibrary::selected() const {
    return list ? list->selected : -1;
}

int InstrumentLibrary::visibleRows() const {
    return list ? list->visibleRows : 0;
}

// Only whole rows are shown and the rest stays empty: with rows of 14 pixels and 60 pixels below
// kListTop there are 4 rows, 56 pixels high. The list must exist before this is called.
void InstrumentLibrary::layoutList() {
    i16 right = i16(clientWidth() - 1);
    i16 bottom = i16(clientHeight() - 1);
    i32 rows = std::max(1, (bottom - kListTop + 1) / kRowHeight);
    list->rect = Rect{0, kListTop, i16(right - kBarWidth), i16(kListTop + rows * kRowHeight - 1)};
    list->visibleRows = rows;
    if (list->bar)
        list->bar->rect = Rect{i16(right - kBarWidth + 1), kListTop, right, list->rect.y2};
    list->setCount(list->count);
}

void InstrumentLibrary::placed(Rect r) {
    TrackerWindow::placed(r);
    layoutList();
}

std::string InstrumentLibrary::pathIn(const std::string& name) {
    // A root such as "C:\" already ends in a backslash, while "C:\INST" gets one. An empty name
    // therefore yields the directory with its backslash, the form the save methods hand to
    // freeFileName.
    std::string directory = gui::dosFolder(librarySettings().directory);
    if (directory.empty() || directory.back() != '\\') directory += '\\';
    return directory + name;
}

void InstrumentLibrary::showTitle() {
    const std::string directory = gui::dosFolder(librarySettings().directory);
    // The folders under their own names where the DOS offers long names.
    std::string shown = gui::shortenPath(gui::shownPath(directory), kTitlePathWidth);
    title = "Inst. library - " + shown;
    if (driveButton && !directory.empty()) {
        // The first two characters of the DOS path are the drive, "C:" of "C:\INST". This keeps
        // the button right however the directory was changed.
        driveButton->label = directory.substr(0, 2);
        driveButton->repaint();
    }
    repaint();
}

// Replaces all entries, so references into them die here; callers that still need an entry work on
// a copy. The selection goes too, since an old index could now mean another file.
void InstrumentLibrary::fillList() {
    releasePreview();
    {
        // listFolder gets masks without a path, so the library directory has to be current during
        // the call. The scope ends before the list is updated.
        LibraryDirectoryScope inLibrary;
        entries = gui::listFolder(kLibraryFilters[librarySettings().filter].masks);
    }
    list->selected = -1;
    list->first = 0;
    list->setCount(i32(entries.size()));
    if (list->bar) list->bar->setScrollPosition(0);
    showTitle();
}

// The index is clamped, so callers may pass values beyond either end, as keyEvent does. The old
// preview goes before the new file is read, and two previews never exist together.
void InstrumentLibrary::selectEntry(int index) {
    if (entries.empty()) return;
    index = std::clamp(index, 0, int(entries.size()) - 1);
    list->select(index);
    releasePreview();
    const gui::FileEntry& entry = entries[std::size_t(index)];
    // With another key waiting, the file is not read at all, so a held arrow key can run down the
    // list without loading every file it passes.
    if (entry.directory() || gui::input().keyAvailable()) return;
    loadPreview(entry);
}

// Expects that no preview exists, which selectEntry ensures by calling releasePreview first;
// another one would be overwritten and lost. A file that cannot be read leaves no preview and
// gives no message.
void InstrumentLibrary::loadPreview(const gui::FileEntry& entry) {
    auto* preview = new kvb::Instrument;
    kvb::setInstrumentDefaults(*preview);
    u8 code = kvb::LoadInstrumentFile(*preview, pathIn(entry.name));
    // A key pressed while the file was read goes first; the preview waits
    // for the selection to settle.
    if (code != kvb::kFileOk || gui::input().keyAvailable()) {
        kvb::freeInstrumentContents(*preview);
        delete preview;
        return;
    }
    previewInstrument = preview;
    // Device memory is put in order before the note keys learn of the preview, so no key can start
    // it halfway through.
    kvb::fitDeviceMemory();
    setAuditionInstrument(previewInstrument);
}

// The order matters: the keyboard loses the pointer first, so no new note can start, then sounding
// voices stop, and only then is the memory freed. Calling it again without a preview does nothing.
void InstrumentLibrary::releasePreview() {
    if (!previewInstrument) return;
    kvb::Instrument* preview = previewInstrument;
    previewInstrument = nullptr;
    setAuditionInstrument(nullptr);
    kvb::stopInstrumentVoices(preview);
    kvb::freeInstrumentContents(*preview);
    delete preview;
}

// Used to notice a change of focus: the last state is kept in focused, and repainting the title in
// the same state goes no further. The note keys are turned away from the pattern editor on gaining
// and on losing focus.
void InstrumentLibrary::paintTitle(bool active) {
    TrackerWindow::paintTitle(active);
    if (active == focused) return;
    focused = active;
    // The note keys audition here, and not in a pattern editor met later.
    if (!active) releasePreview();
    noteKeyboard().notesToEditor = false;
}

bool InstrumentLibrary::keyEvent(u16 key, Point origin) {
    // Keys typed ahead while the list scrolled or a file loaded are dropped.
    while (gui::input().keyAvailable())
        gui::input().readKey();
    // -1 when nothing is selected, and last is -1 for an empty list. selectEntry ignores the call
    // when there are no entries, so the cases need no test of their own.
    int current = selected();
    int last = int(entries.size()) - 1;
    switch (key) {
    case gui::kKeyEnter:
        loadInstrument();
        return true;
    case gui::kKeyUp:
        // From row 0 this asks for -1, which selectEntry clamps back to 0. Down needs no special
        // case, as -1 + 1 is already the first row.
        selectEntry(current < 0 ? 0 : current - 1);
        return true;
    case gui::kKeyDown:
        selectEntry(current + 1);
        return true;
    case gui::kKeyPageUp:
        // With 10 visible rows, Page Up from row 4 asks for -6 and lands on 0. Page Down with
        // nothing selected goes to -1 + 10 = 9, or to the last row if that comes sooner.
        selectEntry(std::max(current, 0) - visibleRows());
        return true;
    case gui::kKeyPageDown:
        selectEntry(std::min(current + visibleRows(), last));
        return true;
    case gui::kKeyHome:
        selectEntry(0);
        return true;
    case gui::kKeyEnd:
        selectEntry(last);
        return true;
    default:
        break;
    }
    return TrackerWindow::keyEvent(key, origin);
}

// The name is relative to the library directory, which the scope makes current. Reading the path
// back afterwards turns a step such as ".." into a full path. If the change fails the old
// directory stays, and the list is read again either way.
void InstrumentLibrary::enterDirectory(const std::string& name) {
    {
        LibraryDirectoryScope inLibrary;
        if (pc::dos::changeDirectory(name))
            librarySettings().directory = gui::keptFolder(gui::currentPath());
    }
    fillList();
}

// Serves the button, Enter and a double click. On a directory it walks in instead of loading.
void InstrumentLibrary::loadInstrument() {
    int index = selected();
    if (entries.empty() || index < 0) return;
    // A copy, because entering a directory refills the list and replaces the entries.
    const gui::FileEntry entry = entries[std::size_t(index)];
    if (entry.directory()) {
        enterDirectory(entry.name.substr(1, entry.name.size() - 2));
        return;
    }
    kvb::Module& m = song();
    int target = app().currentInstrument;
    // Instrument numbers start at 1. With 5 instruments, a current number of 0 or 6 appends one,
    // makes 6 current and uses record 5.
    if (target <= 0 || target > m.instrumentCount) {
        if (!appendInstrument(m)) return;
        target = m.instrumentCount;
        app().instrumentLink.set(target);
    }
    // Taken only after a possible append, which moves the array.
    kvb::Instrument& instrument = m.instruments[target - 1];
    // Any answer but Yes, which is 1, leaves the instrument untouched.
    if (instrument.usedInSong && app().config.askBeforeReplacing) {
        char question[64];
        std::snprintf(question, sizeof question, "Instrument %i used\nReplace ?", target);
        if (gui::messageBox("Warning", question, "Yes,No", 2) != 1) return;
    }
    {
        // The old contents are given up before the file is read, so a failed load leaves an empty
        // instrument with defaults. The guard covers just this block; interrupts must run again
        // while the disk is read.
        pc::InterruptGuard quiet;
        kvb::stopInstrumentVoices(&instrument);
        kvb::freeInstrumentContents(instrument);
        kvb::setInstrumentDefaults(instrument);
    }
    releasePreview();
    instrument.usedInSong = 0;
    // The name is passed by reference into the song's record, so after the swap the test for a
    // blank name sees the one the file brought.
    loadFromLibrary(entry, instrument.name, [&](const std::string& path) {
        // Read beside the song, which may play on while the file is read,
        // and put in place at once: the player never meets a half-read instrument.
        kvb::Instrument incoming;
        kvb::setInstrumentDefaults(incoming);
        u8 code = kvb::LoadInstrumentFile(incoming, path);
        if (code != kvb::kFileOk) {
            kvb::freeInstrumentContents(incoming);
            return code;
        }
        pc::InterruptGuard quiet;
        kvb::stopInstrumentVoices(&instrument);
        kvb::freeInstrumentContents(instrument);
        // Hands the loaded contents over to the song's record, so incoming must not be freed
        // afterwards as it is on failure.
        instrument = incoming;
        return code;
    });
}

// Needs an existing instrument and, unlike loadInstrument, neither creates one nor walks into a
// directory.
void InstrumentLibrary::loadSample() {
    int index = selected();
    kvb::Instrument* instrument = currentInstrumentRecord();
    if (index < 0 || index >= int(entries.size()) || !instrument) return;
    const gui::FileEntry entry = entries[std::size_t(index)];
    if (entry.directory()) return;
    int sample = currentSampleIndex();
    // The highest index is 254 because the sample count, one more, must fit in a byte.
    if (sample < 0 || sample > 254) return;
    // A slot beyond the present samples is created along with those before it: slot 4 of an
    // instrument with 2 samples raises the count to 5.
    if (sample >= instrument->sampleCount && !growSamples(*instrument, sample + 1)) {
        showFileError("Error while loading %s :\n%s.", plainName(entry), kvb::kNotEnoughMemory);
        return;
    }
    // Taken after growSamples, which replaces the array.
    kvb::Sample& target = instrument->samples[sample];
    {
        pc::InterruptGuard quiet;
        kvb::stopInstrumentVoices(instrument);
        kvb::freeSampleData(target);
    }
    // Cleared so that a file without a name of its own gives the sample the file's name and not
    // the previous sample's.
    std::memset(target.name, 0, sizeof target.name);
    releasePreview();
    loadFromLibrary(entry, target.name, [&](const std::string& path) {
        // As an instrument: read beside the song (into the settings the
        // emptied sample keeps), then put in place at once.
        kvb::Sample incoming = target;
        u8 code = kvb::LoadSampleFile(incoming, path);
        if (code != kvb::kFileOk) {
            kvb::freeSampleData(incoming);
            return code;
        }
        pc::InterruptGuard quiet;
        kvb::stopInstrumentVoices(instrument);
        kvb::freeSampleData(target);
        target = incoming;
        // The device's registry knows the sample by its place.
        kvb::updateSampleRegistry(&target);
        return code;
    });
}

// Lists the folder again and marks the new file. It calls list->select and not selectEntry, so the
// file just written is not loaded back as a preview. If the current filter hides it, nothing is
// selected.
void InstrumentLibrary::saved(const std::string& fileName) {
    fillList();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].directory() && sameName(entries[i].name, fileName)) {
            list->select(i32(i));
            return;
        }
    }
}

void InstrumentLibrary::saveInstrument() {
    kvb::Instrument* instrument = currentInstrumentRecord();
    if (!instrument) return;
    std::string directory = pathIn("");
    std::string fileName =
        freeFileName(directory, instrument->name, kInstrumentExtensions[instrumentFormat]);
    // An empty name means that no file name could be found for this instrument in the directory.
    if (fileName.empty()) {
        gui::messageBox("Error", "Cannot create file.", "OK");
        return;
    }
    bool xi = instrumentFormat == kSaveXi;
    // The two writers report differently: the XI writer returns 0 for success and leaves its
    // reason in FileError, while the ZKI writer returns the code itself. The lambda turns both
    // into a code for writeLibraryFile.
    bool ok = writeLibraryFile(fileName, [&](pc::dos::Handle file) -> u8 {
        if (xi)
            return kvb::writeXiInstrument(file, *instrument) == 0 ? u8(kvb::kFileOk)
                                                                  : kvb::FileError;
        return kvb::writeZkiInstrument(file, *instrument);
    });
    if (ok) saved(fileName);
}

void InstrumentLibrary::saveSample() {
    kvb::Instrument* instrument = currentInstrumentRecord();
    int index = currentSampleIndex();
    if (!instrument || index < 0 || index >= instrument->sampleCount) return;
    const kvb::Sample& sample = instrument->samples[index];
    std::string fileName = freeFileName(pathIn(""), sample.name, kSampleExtensions[sampleFormat]);
    if (fileName.empty()) {
        gui::messageBox("Error", "Cannot create file.", "OK");
        return;
    }
    bool raw = sampleFormat == kSaveSmp;
    bool ok = writeLibraryFile(fileName, [&](pc::dos::Handle file) -> u8 {
        if (!raw) return kvb::writeZksSample(file, sample);
        // SMP is the sample's bytes as held in memory.
        if (sample.length == 0) return kvb::kFileOk;
        // A short write counts as failure, so writeLibraryFile removes the incomplete file. A
        // sample of length 0 has returned above and leaves an empty file.
        if (!sample.data ||
            pc::dos::write(file, sample.data, sample.length) != i32(sample.length)) {
            kvb::FileError = kvb::kCannotWrite;
            return kvb::kCannotWrite;
        }
        return kvb::kFileOk;
    });
    if (ok) saved(fileName);
}

void InstrumentLibrary::makeDirectory() {
    std::string name;
    auto* dialog = new MakeDirectoryDialog(name);
    if (gui::runModal(dialog, MakeDirectoryDialog::kWidth, MakeDirectoryDialog::kHeight) == 1)
        makeDirectoryNamed(name);
}

// An empty name is reported like a failed creation. The scope makes the typed name relative to the
// library directory and ends before the message box opens.
bool InstrumentLibrary::makeDirectoryNamed(const std::string& name) {
    bool made = false;
    if (!name.empty()) {
        LibraryDirectoryScope inLibrary;
        made = pc::dos::makeDirectory(name);
    }
    if (!made) gui::messageBox("Error", "Cannot create directory.", "OK");
    fillList();
    return made;
}

void InstrumentLibrary::deleteEntry() {
    int index = selected();
    if (index < 0 || index >= int(entries.size())) return;
    const gui::FileEntry entry = entries[std::size_t(index)];
    releasePreview();
    char question[160];
    if (entry.directory()) {
        // The question shows the name as the user reads it, but the disk is given the DOS name
        // without its brackets.
        std::string name = entry.name.substr(1, entry.name.size() - 2);
        std::snprintf(question, sizeof question, "Delete directory %s from disk ?",
                      plainName(entry).c_str());
        if (gui::messageBox("Delete", question, "Yes,No", 2) == 1 &&
            !pc::dos::removeDirectory(pathIn(name)))
            gui::messageBox("Error", "Access denied.\nDirectory not empty.", "OK");
    } else {
        std::snprintf(question, sizeof question, "Delete file %s from disk ?",
                      plainName(entry).c_str());
        if (gui::messageBox("Delete", question, "Yes,No", 2) == 1 &&
            !pc::dos::remove(pathIn(entry.name)))
            gui::messageBox("Error", "Access denied.", "OK");
    }
    // Reached after No as well, so the selection is cleared whatever the answer was.
    fillList();
}

// A drive that cannot be read leaves the directory and list as they are. The button's label needs
// no change here, since fillList ends in showTitle, which sets it.
void InstrumentLibrary::chooseDrive(int drive) {
    if (!gui::driveReadable(drive)) return;
    librarySettings().directory = gui::keptFolder(gui::drivePath(drive));
    fillList();
}

void InstrumentLibrary::chooseFilter(int filter) {
    if (filter < 0 || filter >= kLibraryFilterCount) return;
    librarySettings().filter = filter;
    // From now on a library window opened later names the real filter on its button instead of the
    // initial "Smp+Ins".
    librarySettings().filterChosen = true;
    filterButton->label = kLibraryFilters[filter].label;
    filterButton->repaint();
    fillList();
}

// Sets what the next save writes; loading does not look at it. The clamp keeps the index inside
// the two extensions.
void InstrumentLibrary::chooseInstrumentFormat(int format) {
    instrumentFormat = std::clamp(format, 0, 1);
    instrumentFormatButton->label = kInstrumentExtensions[instrumentFormat];
    instrumentFormatButton->repaint();
}

// Works as chooseInstrumentFormat does, for Save S: 0 writes ZKS and 1 the bare SMP bytes.
void InstrumentLibrary::chooseSampleFormat(int format) {
    sampleFormat = std::clamp(format, 0, 1);
    sampleFormatButton->label = kSampleExtensions[sampleFormat];
    sampleFormatButton->repaint();
}

} // namespace zk
