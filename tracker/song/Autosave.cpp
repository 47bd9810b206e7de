/*
 * Keeps timed copies of a changed song in a rescue folder and offers one back later. A copy and
 * its side files share one stem, the song's name plus a time stamp, and the side files hold the
 * owner's path or mark the copy as ignored. The timer and the pending offer live in app().autosave
 * and move on only when autosaveIdle runs, which puts a pending offer first and then arms the
 * timer, waits or writes. A copy that is loaded takes back its owner's name and counts as
 * modified.
 */
#include "tracker/song/Autosave.h"

#include "gui/MessageBox.h"
#include "gui/UserFolders.h"
#include "pc/Dos.h"
#include "pc/DosNames.h"
#include "pc/Platform.h"
#include "sound/formats/FileError.h"
#include "tracker/common/AppState.h"
#include "tracker/song/ModuleFiles.h"
#include "tracker/song/ModuleWriting.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace zk {

namespace dos = pc::dos;

namespace {

// rescueCopies searches for *.ZKM by a literal of its own, so a change here must be made there
// too.
constexpr const char* kCopyExtension = ".zkm";
// Beside each copy, the path of the song file it belongs to.
constexpr const char* kOwnerExtension = ".own";
// Beside a copy the user chose to ignore: it is not offered again.
constexpr const char* kIgnoredExtension = ".ign";
// Eight digits, a dash and six digits. isStamp, songOf and shownStamp cut names by this length, so
// it must agree with the format string in writeRescueCopy.
constexpr std::size_t kStampLength = 15; // "20261222-120500"

// The song file's name without folder and extension, fit for a file name.
std::string baseNameOf(const std::string& songFile) {
    if (songFile.empty()) return "untitled";
    dos::PathParts parts = dos::splitPath(songFile);
    std::string name = parts.name.empty() ? "untitled" : parts.name;
    // Characters a DOS or Windows file name cannot hold become underscores: "a?b" gives "a_b".
    for (char& c : name)
        if (std::string("*?<>|\":\\/").find(c) != std::string::npos ||
            static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name;
}

std::string readText(const std::string& path) {
    dos::Handle h = dos::open(path, dos::OpenMode::Read);
    if (h == dos::kInvalidHandle) return "";
    char buffer[512];
    // One read of at most 512 bytes; an unreadable file and an empty one both come back as "",
    // which rescueCopies takes as no owner.
    pc::i32 n = dos::read(h, buffer, sizeof buffer);
    dos::close(h);
    return n > 0 ? std::string(buffer, std::size_t(n)) : "";
}

bool writeText(const std::string& path, const std::string& text) {
    dos::Handle h = dos::open(path, dos::OpenMode::Create);
    if (h == dos::kInvalidHandle) return false;
    bool ok = dos::write(h, text.data(), pc::u32(text.size())) == pc::i32(text.size());
    // close stands first so that the handle is given back even after a short or failed write.
    return dos::close(h) && ok;
}

std::string withoutExtension(const std::string& path) {
    // Cuts at the last dot only, so dots within the song's name stay in the stem; a path without a
    // dot comes back whole.
    return path.substr(0, path.rfind('.'));
}

// The side files go with the copy, as nothing else would find them: the folder search looks for
// copies only.
void removeCopy(const RescueCopy& copy) {
    dos::remove(copy.path);
    dos::remove(withoutExtension(copy.path) + kOwnerExtension);
    dos::remove(withoutExtension(copy.path) + kIgnoredExtension);
}

// The song a copy belongs to, for keeping the newest of each.
std::string songOf(const RescueCopy& copy) {
    // Upper case, because DOS names ignore case. Without an owner the stamp and its dash are cut
    // off: "untitled-20261222-120500" has 24 characters, and 24 - 15 - 1 leaves "untitled".
    if (!copy.owner.empty()) return dos::upperCase(copy.owner);
    std::string name = dos::splitPath(copy.path).name;
    return name.size() > kStampLength + 1 ? name.substr(0, name.size() - kStampLength - 1) : name;
}

// "2026-12-22 12:05" from a stamp.
std::string shownStamp(const std::string& s) {
    if (s.size() != kStampLength) return s;
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " + s.substr(9, 2) +
           ":" + s.substr(11, 2);
}

bool isStamp(const std::string& s) {
    // The length test comes first, which makes s[8] valid. Only digits are checked, not whether
    // they form a real date.
    if (s.size() != kStampLength || s[8] != '-') return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (i != 8 && (s[i] < '0' || s[i] > '9')) return false;
    return true;
}

kvb::u8 formatOfExtension(const std::string& path) {
    std::string e = dos::upperCase(dos::splitPath(path).extension);
    // An unknown extension gives 0, for which saveModule asks for a name and format.
    return e == ".ZKM"   ? kFormatZkm
           : e == ".MOD" ? kFormatMod
           : e == ".XM"  ? kFormatXm
           : e == ".S3M" ? kFormatS3m
                         : 0;
}

} // namespace

std::string rescueFolder() {
    std::string data = gui::userDataFolder();
    return data.empty() ? "" : data + "\\rescue";
}

std::vector<RescueCopy> rescueCopies() {
    std::vector<RescueCopy> copies;
    std::string folder = rescueFolder();
    if (folder.empty() || !dos::exists(folder)) return copies;
    dos::FindData f;
    for (bool more = dos::findFirst(folder + "\\*.ZKM", dos::kReadOnly | dos::kArchive, f); more;
         more = dos::findNext(f)) {
        // A short 8.3 name has no room for the stamp, so the long name is used where there is one.
        std::string name = f.longName.empty() ? f.name : f.longName;
        std::string stem = withoutExtension(name);
        // At least one character must stand before the stamp; the size test also keeps the
        // subtraction from going below zero.
        if (stem.size() <= kStampLength || !isStamp(stem.substr(stem.size() - kStampLength)))
            continue;
        RescueCopy c;
        c.path = folder + "\\" + name;
        c.stamp = stem.substr(stem.size() - kStampLength);
        c.modified = f.modified;
        copies.push_back(c);
    }
    // A copy without an owner file keeps "" and so counts as one of an unsaved song.
    for (RescueCopy& c : copies)
        c.owner = readText(withoutExtension(c.path) + kOwnerExtension);
    // Stamps have a fixed width with the year first, so text order is time order. Both the pruning
    // and the offer rely on newest first.
    std::sort(copies.begin(), copies.end(), [](const RescueCopy& a, const RescueCopy& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.path > b.path;
    });
    return copies;
}

bool writeRescueCopy() {
    std::string folder = rescueFolder();
    if (folder.empty() || !gui::makeFolders(folder)) return false;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be had, the zeroed fields give "19000100-000000", which isStamp
    // still accepts.
    if (std::tm* t = std::localtime(&now)) local = *t;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string& owner = app().currentFileName;
    std::string stem = folder + "\\" + baseNameOf(owner) + "-" + stamp;
    // The library's last file outcome belongs to the user's own loads and saves.
    kvb::u8 savedError = kvb::FileError;
    bool ok =
        writeModuleFile(stem + kCopyExtension, kFormatZkm, song(), false) == SaveOutcome::Saved;
    kvb::FileError = savedError;
    if (!ok) return false;
    // An unsaved song must have no owner file: one left under the same stem would tie this copy to
    // another song.
    if (!owner.empty())
        writeText(stem + kOwnerExtension, owner);
    else
        dos::remove(stem + kOwnerExtension);

    // Filled in only so that songOf makes the same key here as for the copies read back from the
    // folder.
    RescueCopy made;
    made.path = stem + kCopyExtension;
    made.owner = owner;
    std::string song = songOf(made);
    int kept = 0;
    // The list runs from newest to oldest, so the first five copies of this song stay and the
    // sixth and later ones go. Copies of other songs are not counted.
    for (const RescueCopy& c : rescueCopies())
        if (songOf(c) == song && ++kept > kRescueCopiesKept) removeCopy(c);
    return true;
}

bool loadRescueCopy(const RescueCopy& copy) {
    if (!loadModuleFile(copy.path.c_str())) return false;
    // loadModuleFile has just set the name and format to those of the copy. Replacing them keeps
    // "Save" out of the rescue folder.
    app().currentFileName = copy.owner;
    app().currentFormat = copy.owner.empty() ? 0 : formatOfExtension(copy.owner);
    // The rescued work is not in its file yet.
    markModified();
    return true;
}

namespace {

// Asks at most one question per call, about the first song in the list that qualifies.
void offerNow() {
    // The newest copy of each song only: its older ones are earlier states
    // of the same work, not offered after it was taken or ignored.
    std::vector<std::string> songs;
    for (const RescueCopy& c : rescueCopies()) {
        const std::string song = songOf(c);
        if (std::find(songs.begin(), songs.end(), song) != songs.end()) continue;
        // Noted before the tests below, so a song whose newest copy fails them is passed over
        // altogether.
        songs.push_back(song);
        // Stays true for an unsaved song or when the owner file is not found; equal times also
        // count as newer.
        bool newer = true;
        if (!c.owner.empty()) {
            dos::FindData f;
            if (dos::findFirst(c.owner,
                               dos::kReadOnly | dos::kHidden | dos::kSystem | dos::kArchive, f)) {
                dos::findClose(f);
                newer = c.modified >= f.modified;
            }
        }
        if (!newer || dos::exists(withoutExtension(c.path) + kIgnoredExtension)) continue;
        char text[512];
        if (c.owner.empty())
            std::snprintf(text, sizeof text,
                          "A rescue copy of an unsaved song\nfrom %s was found.\nLoad it ?",
                          shownStamp(c.stamp).c_str());
        else
            std::snprintf(text, sizeof text,
                          "A rescue copy of %s\nfrom %s is newer than the file.\nLoad it ?",
                          dos::splitPath(c.owner).name.c_str(), shownStamp(c.stamp).c_str());
        // Only button 1 loads; any other answer leaves the ignore mark. A failed load leaves none,
        // so that copy can be offered again.
        if (gui::messageBox("Rescue copy", text, "Load,Ignore") == 1)
            loadRescueCopy(c);
        else
            writeText(withoutExtension(c.path) + kIgnoredExtension, "ignored");
        return;
    }
}

} // namespace

void autosaveIdle() {
    if (app().autosave.offerPending) {
        // Cleared before asking, so that a call arriving while the box is open cannot ask twice.
        app().autosave.offerPending = false;
        offerNow();
    }
    if (!app().songModified) {
        // A saved song disarms the timer, and the next change gets the full five minutes again.
        app().autosave.armed = false;
        return;
    }
    pc::u32 now = pc::clockHundredths();
    if (!app().autosave.armed) {
        // The first copy comes five minutes after the first change.
        app().autosave.armed = true;
        app().autosave.due = now + kAutosaveHundredths;
        return;
    }
    // The signed difference holds even when the counter wraps: with due at 4294967290 and now at 5
    // it is 11, so the time has passed.
    if (pc::i32(now - app().autosave.due) < 0) return;
    writeRescueCopy();
    // Set whether or not the copy was written, so a failure is tried again after five minutes and
    // not on every pass.
    app().autosave.due = now + kAutosaveHundredths;
}

void autosaveNow() {
    if (app().songModified) writeRescueCopy();
}

void offerRescueCopy() {
    // Only leaves a note; the question comes with the next autosaveIdle.
    app().autosave.offerPending = true;
}

} // namespace zk
