// INT 21h on the virtual PC: the few DOS functions a program calls through
// the real-mode interrupt service, and the DOS tables they point into (the
// list of lists and the current-directory structure, kept in conventional
// memory below 64 KB). The file services themselves are pc/Dos.h.
#pragma once

#include "pc/Machine.h"

namespace pc {

class DosServices {
public:
    // Where the tables live (segment:offset of the list of lists, segment of
    // the current-directory structure).
    static constexpr u16 kListSegment = 0x0080;
    static constexpr u16 kListOffset = 0x0010;
    static constexpr u16 kCdsSegment = 0x0090;
    static constexpr u32 kCdsEntrySize = 88;
    static constexpr int kLastDrive = 26;

    explicit DosServices(Machine& machine);
    void service(Registers& r);
    // Writes the list of lists and one current-directory entry per drive
    // from the DOS state; the BIOS equipment word counts mounted floppies.
    void refreshTables();
    bool breakChecking() const { return breakChecking_; }

private:
    Machine& machine_;
    bool breakChecking_ = false;
};

} // namespace pc
