#include "pc/DosServices.h"

#include "pc/Dos.h"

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

constexpr u16 kErrorInvalidFunction = 1;
constexpr u16 kErrorPathNotFound = 3;
constexpr u16 kErrorInvalidDrive = 15;

// List of lists fields (from ES:BX).
constexpr u32 kLolCds = 0x16;        // far pointer to the current-directory structure
constexpr u32 kLolBlockDevices = 0x20;
constexpr u32 kLolLastDrive = 0x21;

// Current-directory entry fields.
constexpr u32 kCdsPath = 0x00;       // 67 bytes, "C:\DIR" and zeros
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

u32 linear(u16 segment, u32 offset) { return (u32(segment) << 4) + offset; }

} // namespace

DosServices::DosServices(Machine& machine) : machine_(machine) {
    machine_.setService(0x21, [this](Registers& r) { service(r); });
}

void DosServices::refreshTables() {
    Machine& m = machine_;
    u32 lol = linear(kListSegment, kListOffset);
    m.poke16(lol + kLolCds, 0);
    m.poke16(lol + kLolCds + 2, kCdsSegment);
    int present = 0;
    for (int d = 0; d < kLastDrive; ++d) present += dos::driveExists(d) ? 1 : 0;
    m.poke8(lol + kLolBlockDevices, u8(present));
    m.poke8(lol + kLolLastDrive, u8(kLastDrive));
    for (int d = 0; d < kLastDrive; ++d) {
        u32 e = linear(kCdsSegment, u32(d) * kCdsEntrySize);
        for (u32 i = 0; i < kCdsEntrySize; ++i) m.poke8(e + i, 0);
        std::string path = std::string(1, char('A' + d)) + ":\\";
        bool exists = dos::driveExists(d);
        if (exists) {
            std::string full = std::string(1, char('A' + d)) + ":" + dos::currentDirectory(d);
            if (full.size() < kCdsPathShown) path = full;
        }
        for (std::size_t i = 0; i < path.size() && i + 1 < kCdsPathSize; ++i) m.poke8(e + kCdsPath + u32(i), u8(path[i]));
        m.poke16(e + kCdsFlags, exists ? kCdsPhysical : 0);
        m.poke16(e + kCdsRootOffset, 2);
    }
    int floppies = (dos::driveExists(0) ? 1 : 0) + (dos::driveExists(1) ? 1 : 0);
    if (floppies > 0) {
        u16 eq = m.peek16(kEquipment) & u16(~kEquipmentFloppyCount);
        // With a B: the BIOS counts two drives whether or not A: is there.
        u16 count = dos::driveExists(1) ? 1 : 0;
        m.poke16(kEquipment, u16(eq | kEquipmentFloppy | (count << 6)));
    }
}

void DosServices::service(Registers& r) {
    r.setCarry(false);
    switch (r.ah()) {
    case kSelectDrive:
        dos::setCurrentDrive(r.dl());
        r.setAl(u8(kLastDrive));
        break;
    case kCurrentDrive:
        r.setAl(u8(dos::currentDrive()));
        break;
    case kVersion:
        r.setAl(kDosMajor);
        r.setAh(kDosMinor);
        r.setBx(0);
        r.setCx(0);
        break;
    case kBreakState:
        if (r.al() == 0) {
            r.setDl(breakChecking_ ? 1 : 0);
        } else if (r.al() == 1) {
            breakChecking_ = r.dl() != 0;
        } else {
            r.setAl(0xFF);
        }
        break;
    case kCurrentDirectory: {
        int drive = r.dl() == 0 ? dos::currentDrive() : r.dl() - 1;
        if (!dos::driveExists(drive)) {
            r.setAx(kErrorInvalidDrive);
            r.setCarry(true);
            break;
        }
        // Without the drive and the leading backslash, in a 64-byte buffer;
        // a deeper host directory is reported as an error, not cut short.
        std::string dir = dos::currentDirectory(drive).substr(1);
        if (dir.size() > 63) {
            r.setAx(kErrorPathNotFound);
            r.setCarry(true);
            break;
        }
        u32 at = linear(r.ds, r.si());
        for (std::size_t i = 0; i <= dir.size(); ++i) machine_.poke8(at + u32(i), i < dir.size() ? u8(dir[i]) : 0);
        r.setAx(0x0100);
        break;
    }
    case kListOfLists:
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

} // namespace pc
