/*
 * Answers INT 21h calls that arrive as a register set. The constructor hooks service() to the
 * interrupt; service() picks the function by AH, takes its arguments from the registers and
 * emulated memory, asks the dos functions for the result and writes it back. AH = 71h goes on to a
 * second switch on AL, where find handles lead to search states kept from one call to the next.
 * The list of lists and the drive table are a snapshot of the dos state, rebuilt before their
 * address is handed out.
 */
#include "pc/DosServices.h"

#include "pc/Dos.h"
#include "pc/Machine.h"

#include <algorithm>
#include <string>

namespace pc {

namespace {

// INT 21h functions (AH).
constexpr u8 kSelectDrive = 0x0E;
constexpr u8 kCurrentDrive = 0x19;
constexpr u8 kVersion = 0x30;
constexpr u8 kBreakState = 0x33;
constexpr u8 kCurrentDirectory = 0x47;
constexpr u8 kListOfLists = 0x52;
constexpr u8 kLongNames = 0x71;

// Long-file-name functions (AL after AH = 71h).
constexpr u8 kLfnMakeDirectory = 0x39;
constexpr u8 kLfnRemoveDirectory = 0x3A;
constexpr u8 kLfnChangeDirectory = 0x3B;
constexpr u8 kLfnDelete = 0x41;
constexpr u8 kLfnCurrentDirectory = 0x47;
constexpr u8 kLfnFindFirst = 0x4E;
constexpr u8 kLfnFindNext = 0x4F;
constexpr u8 kLfnRename = 0x56;
constexpr u8 kLfnTrueName = 0x60;
constexpr u8 kLfnOpenCreate = 0x6C;
constexpr u8 kLfnVolumeInformation = 0xA0;
constexpr u8 kLfnFindClose = 0xA1;
// What a DOS without long names answers to every AH = 71h call.
constexpr u16 kLfnUnsupported = 0x7100;
constexpr std::size_t kLfnMaxPath = 260;
constexpr std::size_t kLfnMaxName = 255;

// The find record of AX=714Eh/714Fh.
constexpr u32 kFindAttributes = 0x00;
constexpr u32 kFindCreated = 0x04, kFindAccessed = 0x0C, kFindWritten = 0x14;
constexpr u32 kFindSizeHigh = 0x1C, kFindSizeLow = 0x20;
constexpr u32 kFindLongName = 0x2C, kFindShortName = 0x130;
constexpr u32 kFindRecordSize = 0x13E;
constexpr u16 kVolumeLongNames = 0x4000, kVolumeCasePreserved = 0x0002;
// 100-ns steps from 1601 to 1970, and from 1970 to 1980.
constexpr u64 kFileTime1970 = 116444736000000000ull;
constexpr u64 kSeconds1970To1980 = 315532800ull;
// Open/create actions (DX) and what was done (CX).
constexpr u16 kActionOpen = 0x0001, kActionTruncate = 0x0002, kActionCreate = 0x0010;
constexpr u16 kTakenOpened = 1, kTakenCreated = 2, kTakenReplaced = 3;

constexpr u16 kErrorInvalidFunction = 1;
constexpr u16 kErrorPathNotFound = 3;
constexpr u16 kErrorInvalidDrive = 15;

// List of lists fields (from ES:BX).
constexpr u32 kLolCds = 0x16; // far pointer to the current-directory structure
constexpr u32 kLolBlockDevices = 0x20;
constexpr u32 kLolLastDrive = 0x21;

// Current-directory entry fields.
constexpr u32 kCdsPath = 0x00; // 67 bytes, "C:\DIR" and zeros
constexpr u32 kCdsPathSize = 0x43;
constexpr u32 kCdsFlags = 0x43;      // word; 0x4000 physical drive
constexpr u32 kCdsRootOffset = 0x4F; // word: offset of the root backslash
constexpr u16 kCdsPhysical = 0x4000;
// Programs judge a path that reaches this far as garbage; a longer current
// directory is shown as the drive's root (the DOS calls keep it whole).
constexpr std::size_t kCdsPathShown = 0x40;

constexpr u32 kEquipment = 0x410;
constexpr u16 kEquipmentFloppy = 0x0001;
constexpr u16 kEquipmentFloppyCount = 0x00C0; // drives - 1
constexpr u8 kDosMajor = 6, kDosMinor = 22;

// Real-mode address: 0080h:0010h is 800h + 10h = 810h. The offset has 32 bits, so adding a field
// offset to it does not wrap at 64 KB.
u32 linear(u16 segment, u32 offset) {
    return (u32(segment) << 4) + offset;
}

} // namespace

DosServices::DosServices(Machine& machine) : machine_(machine) {
    // The handler holds this object's address, so the object must stay where it is for as long as
    // INT 21h can be raised.
    machine_.setService(0x21, [this](Registers& r) { service(r); });
}

void DosServices::refreshTables() {
    Machine& m = machine_;
    u32 lol = linear(kListSegment, kListOffset);
    // A far pointer is stored offset first, then segment. The drive table starts at offset 0 of
    // its segment.
    m.poke16(lol + kLolCds, 0);
    m.poke16(lol + kLolCds + 2, kCdsSegment);
    int present = 0;
    for (int d = 0; d < kLastDrive; ++d)
        present += dos::driveExists(d) ? 1 : 0;
    m.poke8(lol + kLolBlockDevices, u8(present));
    m.poke8(lol + kLolLastDrive, u8(kLastDrive));
    for (int d = 0; d < kLastDrive; ++d) {
        u32 e = linear(kCdsSegment, u32(d) * kCdsEntrySize);
        // Clearing the entry first ends the path with zeros and removes the tail of a longer path
        // from an earlier refresh. The 26 entries of 88 bytes take 2288 bytes, from 900h up to
        // 11F0h.
        for (u32 i = 0; i < kCdsEntrySize; ++i)
            m.poke8(e + i, 0);
        // A drive that does not exist still gets its root as the path; its flags word of 0 is what
        // tells it apart.
        std::string path = std::string(1, char('A' + d)) + ":\\";
        bool exists = dos::driveExists(d);
        if (exists) {
            std::string full = std::string(1, char('A' + d)) + ":" + dos::currentDirectory(d);
            // A path of 63 characters is still shown; one of 64 leaves the root in place.
            if (full.size() < kCdsPathShown) path = full;
        }
        for (std::size_t i = 0; i < path.size() && i + 1 < kCdsPathSize; ++i)
            m.poke8(e + kCdsPath + u32(i), u8(path[i]));
        m.poke16(e + kCdsFlags, exists ? kCdsPhysical : 0);
        // In "C:\" the backslash is character 2, and this holds for every drive letter.
        m.poke16(e + kCdsRootOffset, 2);
    }
    int floppies = (dos::driveExists(0) ? 1 : 0) + (dos::driveExists(1) ? 1 : 0);
    if (floppies > 0) {
        // Bits 6-7 hold the drive count minus one, so the old count must be cleared before the new
        // one is merged in. With B: mounted the bits added are 0040h and 0001h; with A: alone just
        // 0001h.
        u16 eq = m.peek16(kEquipment) & u16(~kEquipmentFloppyCount);
        // With a B: the BIOS counts two drives whether or not A: is there.
        u16 count = dos::driveExists(1) ? 1 : 0;
        m.poke16(kEquipment, u16(eq | kEquipmentFloppy | (count << 6)));
    }
}

void DosServices::service(Registers& r) {
    // Success is the default answer, so only the error paths have to touch the carry flag.
    r.setCarry(false);
    switch (r.ah()) {
    case kSelectDrive:
        dos::setCurrentDrive(r.dl());
        // The answer is the number of drive letters, not the outcome of the selection.
        r.setAl(u8(kLastDrive));
        break;
    case kCurrentDrive:
        r.setAl(u8(dos::currentDrive()));
        break;
    case kVersion:
        // The major number goes in the low byte: 6.22 is returned as AX = 1606h.
        r.setAl(kDosMajor);
        r.setAh(kDosMinor);
        r.setBx(0);
        r.setCx(0);
        break;
    case kBreakState:
        // AL = 0 reads the setting and AL = 1 stores it. Any other value is answered with AL = FFh
        // while carry stays clear.
        if (r.al() == 0) {
            r.setDl(breakChecking_ ? 1 : 0);
        } else if (r.al() == 1) {
            breakChecking_ = r.dl() != 0;
        } else {
            r.setAl(0xFF);
        }
        break;
    case kCurrentDirectory: {
        // DL = 0 means the current drive and 1 means A:, whereas the dos functions count from A: =
        // 0.
        int drive = r.dl() == 0 ? dos::currentDrive() : r.dl() - 1;
        if (!dos::driveExists(drive)) {
            r.setAx(kErrorInvalidDrive);
            r.setCarry(true);
            break;
        }
        // Without the drive and the leading backslash, in a 64-byte buffer;
        // a deeper host directory is reported as an error, not cut short.
        std::string dir = dos::currentDirectory(drive).substr(1);
        // 63 characters and the closing zero fill the caller's 64 bytes exactly.
        if (dir.size() > 63) {
            r.setAx(kErrorPathNotFound);
            r.setCarry(true);
            break;
        }
        u32 at = linear(r.ds, r.si());
        // The loop runs one step past the last character to write the closing zero, so the root,
        // an empty string here, still stores one byte.
        for (std::size_t i = 0; i <= dir.size(); ++i)
            machine_.poke8(at + u32(i), i < dir.size() ? u8(dir[i]) : 0);
        r.setAx(0x0100);
        break;
    }
    case kLongNames:
        longNameService(r);
        break;
    case kListOfLists:
        // The tables are not updated as drives or directories change, so they are rebuilt before
        // the program gets their address.
        refreshTables();
        r.es = kListSegment;
        r.setBx(kListOffset);
        break;
    default:
        r.setAx(kErrorInvalidFunction);
        r.setCarry(true);
        break;
    }
}

// Stops at the zero byte or after limit characters, so a string without an end yields exactly
// limit bytes. The address counts on linearly past the end of a segment.
std::string DosServices::readString(u16 segment, u32 offset, std::size_t limit) const {
    std::string s;
    for (u32 a = linear(segment, offset); s.size() < limit; ++a) {
        char c = char(machine_.peek8(a));
        if (c == 0) break;
        s += c;
    }
    return s;
}

// Fills all size bytes, so the caller's buffer must really be that large. At most size - 1
// characters are kept: "FAT" with a size of 3 is stored as "FA" and a zero.
void DosServices::writeString(u16 segment, u32 offset, const std::string& s, std::size_t size) {
    u32 at = linear(segment, offset);
    std::size_t n = std::min(s.size(), size - 1);
    for (std::size_t i = 0; i < size; ++i)
        machine_.poke8(at + u32(i), i < n ? u8(s[i]) : 0);
}

void DosServices::writeFindRecord(const dos::FindData& f, u16 segment, u32 offset, u16 timeFormat) {
    u32 at = linear(segment, offset);
    for (u32 i = 0; i < kFindRecordSize; ++i)
        machine_.poke8(at + i, 0);
    machine_.poke32(at + kFindAttributes, f.attributes);
    // The one modification time known for an entry serves as its creation, access and write time.
    for (u32 field : {kFindCreated, kFindAccessed, kFindWritten}) {
        // Format 1 packs the DOS time into the low word and the date into the high word; any other
        // value gives a 64-bit count of 100-ns steps since 1601.
        if (timeFormat == 1) {
            machine_.poke16(at + field, f.time);
            machine_.poke16(at + field + 2, f.date);
        } else {
            // The modification time counts seconds from 1980, so it is moved to 1970, scaled to
            // 100-ns steps and moved to 1601. A value of 0 gives 119600064000000000, which needs
            // the 64-bit arithmetic.
            u64 t = (u64(f.modified) + kSeconds1970To1980) * 10000000ull + kFileTime1970;
            machine_.poke32(at + field, u32(t));
            machine_.poke32(at + field + 4, u32(t >> 32));
        }
    }
    machine_.poke32(at + kFindSizeHigh, 0);
    machine_.poke32(at + kFindSizeLow, f.size);
    // An entry without a long name shows its short one in the long field, which then leaves the
    // short field empty.
    std::string longName = f.longName.empty() ? f.name : f.longName;
    writeString(segment, offset + kFindLongName, longName, kLfnMaxPath);
    // The short name is left empty when the long one is already it.
    writeString(segment, offset + kFindShortName, longName == f.name ? "" : f.name, 14);
}

// With first set, f already holds a candidate from findFirst() and is tested before the search
// moves on; otherwise the search advances at once. An entry needs all the required bits: 10h
// passes only directories, 0 passes everything.
bool DosServices::nextLongMatch(dos::FindData& f, u8 required, bool first) {
    for (bool found = first || dos::findNext(f); found; found = dos::findNext(f))
        if ((f.attributes & required) == required) return true;
    return false;
}

void DosServices::longNameService(Registers& r) {
    auto failWith = [&](u16 code) {
        r.setAx(code);
        r.setCarry(true);
    };
    // Must run straight after the dos call that failed, before another one can change lastError().
    // If no error was recorded, the program still gets a nonzero code.
    auto failed = [&] {
        failWith(dos::lastError() == dos::kNoError ? kErrorInvalidFunction : u16(dos::lastError()));
    };
    if (!dos::longNamesOffered()) return failWith(kLfnUnsupported);
    switch (r.al()) {
    case kLfnMakeDirectory:
        if (!dos::makeDirectory(readString(r.ds, r.dx(), kLfnMaxPath))) failed();
        break;
    case kLfnRemoveDirectory:
        if (!dos::removeDirectory(readString(r.ds, r.dx(), kLfnMaxPath))) failed();
        break;
    case kLfnChangeDirectory:
        if (!dos::changeDirectory(readString(r.ds, r.dx(), kLfnMaxPath))) failed();
        break;
    case kLfnDelete:
        if (!dos::remove(readString(r.ds, r.dx(), kLfnMaxPath))) failed();
        break;
    case kLfnRename:
        // The old name is at DS:DX and the new one at ES:DI.
        if (!dos::rename(readString(r.ds, r.dx(), kLfnMaxPath),
                         readString(r.es, r.di(), kLfnMaxPath)))
            failed();
        break;
    case kLfnCurrentDirectory: {
        int drive = r.dl() == 0 ? dos::currentDrive() : r.dl() - 1;
        if (!dos::driveExists(drive)) return failWith(kErrorInvalidDrive);
        // "C:\Music" is returned as "Music"; the root, just three characters long, becomes an
        // empty string.
        std::string full =
            dos::longPath(std::string(1, char('A' + drive)) + ":" + dos::currentDirectory(drive));
        // Without the drive and the root's backslash.
        writeString(r.ds, r.si(), full.size() > 3 ? full.substr(3) : "", kLfnMaxPath);
        break;
    }
    case kLfnTrueName: {
        std::string in = readString(r.ds, r.si(), kLfnMaxPath);
        std::string out = r.cl() == 2 ? dos::longPath(in) : dos::fullPath(in);
        // writeString() would cut a longer path to 259 characters and so name something else; the
        // call fails instead.
        if (out.empty() || out.size() >= kLfnMaxPath) return failWith(kErrorPathNotFound);
        writeString(r.es, r.di(), out, kLfnMaxPath);
        break;
    }
    case kLfnFindFirst: {
        dos::FindData f;
        std::string mask = readString(r.ds, r.dx(), kLfnMaxPath);
        // CL is passed on to the search itself, while CH lists attributes an entry must have and
        // is checked here.
        if (!nextLongMatch(f, r.ch(), dos::findFirst(mask, r.cl(), f))) return failed();
        // The handle is taken only after a match, so a search that finds nothing uses none up.
        // Numbers go from FFFFh back to 1, which keeps 0 from being given out.
        u16 handle = nextLongSearch_;
        nextLongSearch_ = u16(nextLongSearch_ == 0xFFFF ? 1 : nextLongSearch_ + 1);
        writeFindRecord(f, r.es, r.di(), r.si());
        f.attributes = r.ch(); // the search keeps its required attributes here
        longSearches_[handle] = f;
        r.setAx(handle);
        r.setCx(0);
        break;
    }
    case kLfnFindNext: {
        auto it = longSearches_.find(r.bx());
        if (it == longSearches_.end()) return failWith(dos::kBadHandle);
        // findNext() puts each entry's own attributes into the record, so the required ones are
        // saved first and put back before the state is stored again.
        u8 required = it->second.attributes;
        dos::FindData f = it->second;
        if (!nextLongMatch(f, required, false)) {
            // The end of the search also ends the handle: a later find-next or find-close with it
            // gets kBadHandle.
            longSearches_.erase(it);
            return failWith(dos::kNoMoreFiles);
        }
        writeFindRecord(f, r.es, r.di(), r.si());
        f.attributes = required;
        it->second = f;
        r.setCx(0);
        break;
    }
    case kLfnFindClose: {
        auto it = longSearches_.find(r.bx());
        if (it == longSearches_.end()) return failWith(dos::kBadHandle);
        dos::findClose(it->second);
        longSearches_.erase(it);
        break;
    }
    case kLfnOpenCreate: {
        std::string name = readString(r.ds, r.si(), kLfnMaxPath);
        u16 action = r.dx();
        bool exists = dos::exists(name);
        // The low three bits of BX are the access mode. Only 0 opens for reading alone; every
        // other value gets read and write.
        dos::OpenMode mode = (r.bx() & 7) == 0 ? dos::OpenMode::Read : dos::OpenMode::ReadWrite;
        u16 taken = kTakenOpened;
        // DX = 0001h opens only an existing file, 0010h creates only a new one, 0011h does either,
        // and 0012h replaces or creates. If the open and truncate bits are both set, an existing
        // file is truncated.
        if (exists && (action & kActionTruncate)) {
            mode = dos::OpenMode::Create;
            taken = kTakenReplaced;
        } else if (exists && !(action & kActionOpen)) {
            return failWith(dos::kFileExists);
        } else if (!exists) {
            if (!(action & kActionCreate)) return failWith(dos::kFileNotFound);
            mode = dos::OpenMode::Create;
            taken = kTakenCreated;
        }
        dos::Handle h = dos::open(name, mode);
        if (h == dos::kInvalidHandle) return failed();
        r.setAx(u16(h));
        r.setCx(taken);
        break;
    }
    case kLfnVolumeInformation:
        // CX is the buffer size on entry and the longest name on return, so the string is written
        // before CX changes. Below 4 bytes "FAT" and its zero do not fit, and nothing is written.
        if (r.cx() >= 4) writeString(r.es, r.di(), "FAT", r.cx());
        r.setBx(kVolumeLongNames | kVolumeCasePreserved);
        r.setCx(u16(kLfnMaxName));
        r.setDx(u16(kLfnMaxPath));
        break;
    default:
        failWith(kLfnUnsupported);
        break;
    }
}

} // namespace pc
