// INT 21h on the virtual PC: the few DOS functions a program calls through
// the real-mode interrupt service, and the DOS tables they point into (the
// list of lists and the current-directory structure, kept in conventional
// memory below 64 KB). The file services themselves are pc/Dos.h.
#pragma once

#include "pc/Dos.h"
#include "pc/PortDevice.h"
#include "pc/Registers.h"

#include <map>
#include <string>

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
    // The long-file-name functions (AH = 71h).
    void longNameService(Registers& r);
    std::string readString(u16 segment, u32 offset, std::size_t limit) const;
    void writeString(u16 segment, u32 offset, const std::string& s, std::size_t size);
    void writeFindRecord(const dos::FindData& f, u16 segment, u32 offset, u16 timeFormat);
    bool nextLongMatch(dos::FindData& f, u8 required, bool first);

    Machine& machine_;
    bool breakChecking_ = false;
    std::map<u16, dos::FindData> longSearches_; // by the handle AX=714Eh gave
    u16 nextLongSearch_ = 1;
};

} // namespace pc
