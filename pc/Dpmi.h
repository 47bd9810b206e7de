// The DOS extender's services (DPMI, INT 31h) on the virtual PC: DOS memory
// below 1 MB, locking, physical address mapping, version and free memory,
// and real-mode interrupt calls. The machine answers INT 31h through its
// Dpmi object; program code may also call the pc::dpmi functions directly.
//
// The program runs flat: a selector's base is its real-mode segment x 16,
// a linear address is a physical one, and conventional memory is the
// machine's own. Through INT 31h, function 0x0300 takes its register
// structure at ES:EDI in that memory (a DOS block, say); program code may
// pass a Registers image to dpmi::simulateRealModeInterrupt instead.
#pragma once

#include "pc/Registers.h"
#include "pc/Types.h"

#include <vector>

namespace pc {

class Machine;

// DPMI error codes returned in AX with the carry set.
constexpr u16 kDpmiUnsupported = 0x8001;
constexpr u16 kDpmiInsufficientMemory = 0x0008; // the DOS error of 0x0100
constexpr u16 kDpmiInvalidValue = 0x8021;
constexpr u16 kDpmiInvalidSelector = 0x8022;
constexpr u16 kDpmiInvalidLinear = 0x8025;

struct DpmiVersion {
    u8 major = 0;
    u8 minor = 90;
    u16 flags = 0;       // bit 0 32-bit host, bit 2 virtual memory
    u8 processor = 4;    // 486
    u8 masterPic = 0x08; // vector bases of the interrupt controllers
    u8 slavePic = 0x70;
};
constexpr u16 kDpmiFlag32Bit = 0x01;
constexpr u16 kDpmiFlagVirtualMemory = 0x04;

// The 48-byte block of function 0x0500; unknown fields read 0xFFFFFFFF.
struct DpmiFreeMemory {
    u32 largestFreeBlock = 0; // bytes
    u32 maxUnlockedPages = 0xFFFFFFFF;
    u32 maxLockedPages = 0xFFFFFFFF;
    u32 linearSpacePages = 0xFFFFFFFF;
    u32 unlockedPages = 0xFFFFFFFF;
    u32 freePages = 0xFFFFFFFF;
    u32 physicalPages = 0xFFFFFFFF;
    u32 freeLinearPages = 0xFFFFFFFF;
    u32 swapPages = 0xFFFFFFFF;
};
constexpr u32 kDpmiPageSize = 4096;

class Dpmi {
  public:
    // DOS memory is handed out from this range of paragraphs (64 KB up to
    // the end of conventional memory); below it live the DOS tables.
    static constexpr u16 kFirstParagraph = 0x1000;
    static constexpr u16 kEndParagraph = 0xA000;

    explicit Dpmi(Machine& machine);

    // INT 31h with AX = function.
    void service(Registers& r);

    // 0x0100: a block of `paragraphs`; on failure `largest` (if given) holds
    // the largest block there is.
    bool allocateDosMemory(u16 paragraphs, u16& segment, u16& selector, u16* largest = nullptr);
    // 0x0101.
    bool freeDosMemory(u16 selector);
    // 0x0102: grows or shrinks a block in place.
    bool resizeDosMemory(u16 selector, u16 paragraphs, u16* largest = nullptr);
    u16 largestDosBlock() const;

    // 0x0800: a physical range the machine backs (conventional memory or a
    // device's mapped region) gets its linear address.
    bool mapPhysical(u32 physical, u32 size, u32& linear);
    bool freePhysicalMapping(u32 linear);
    // 0x0600 / 0x0601: memory never pages out here; the range must exist.
    bool lockLinearRegion(u32 linear, u32 size);
    bool unlockLinearRegion(u32 linear, u32 size);

    DpmiVersion version() const;
    // The host reports no virtual memory unless told otherwise (host setting
    // ZK_DPMI_VM=1).
    void setVirtualMemory(bool on) { virtualMemory_ = on; }
    DpmiFreeMemory freeMemory() const;

    // 0x0300: runs a real-mode interrupt with the register image given.
    void simulateRealModeInterrupt(u8 vector, Registers& r);

  private:
    struct Block {
        u16 segment = 0;
        u16 paragraphs = 0;
        u16 selector = 0;
    };
    Block* findSelector(u16 selector);
    void realModeCall(Registers& r);

    Machine& machine_;
    std::vector<Block> blocks_; // ordered by segment
    // The host's answer, asked again at most a few times a second: the main
    // window shows it at every update pass.
    mutable u64 usableBytes_ = 0;
    mutable i64 usableAskedAt_ = -1; // host clock, milliseconds
    u16 nextSelector_ = 0x0100;
    bool virtualMemory_ = true; // the host pages memory; ZK_DPMI_VM=0 says it does not
    std::vector<u32> mappings_;
};

namespace dpmi {

// The same services for program code, on the current machine.
bool allocateDosMemory(u16 paragraphs, u16* segment, u16* selector);
bool freeDosMemory(u16 selector);
bool lockLinearRegion(u32 linear, u32 size);
bool mapPhysical(u32 physical, u32 size, u32* linear);
bool freePhysicalMapping(u32 linear);
DpmiVersion getVersion();
DpmiFreeMemory freeMemoryInfo();
void simulateRealModeInterrupt(u8 vector, Registers& regs);

} // namespace dpmi

} // namespace pc
