/*
 * Carries out DPMI calls for DOS memory, physical mappings, region locks, memory figures and
 * real-mode interrupts. Requests come in two ways: service() unpacks a register set, while the
 * functions in the dpmi namespace call the same methods on the current Machine. DOS memory is a
 * list of blocks in segment order whose gaps are the free space; a block's selector is the key for
 * resizing and freeing it, and for finding the base of a structure passed in ES. A physical
 * address and its linear address are the same number, so mapping only checks and records it.
 */
#include "pc/Dpmi.h"

#include "pc/Machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace pc {

namespace {

// INT 31h functions.
constexpr u16 kAllocateDos = 0x0100;
constexpr u16 kFreeDos = 0x0101;
constexpr u16 kResizeDos = 0x0102;
constexpr u16 kSimulateInterrupt = 0x0300;
constexpr u16 kGetVersion = 0x0400;
constexpr u16 kFreeMemoryInfo = 0x0500;
constexpr u16 kLockRegion = 0x0600;
constexpr u16 kUnlockRegion = 0x0601;
constexpr u16 kMapPhysical = 0x0800;
constexpr u16 kFreePhysical = 0x0801;

// The real-mode call structure of function 0x0300 (50 bytes).
constexpr u32 kRmEdi = 0x00, kRmEsi = 0x04, kRmEbp = 0x08, kRmEbx = 0x10, kRmEdx = 0x14,
              kRmEcx = 0x18, kRmEax = 0x1C;
constexpr u32 kRmFlags = 0x20, kRmEs = 0x22, kRmDs = 0x24, kRmFs = 0x26, kRmGs = 0x28;
constexpr u32 kRmStructSize = 0x32;

constexpr u32 kFreeInfoSize = 0x30;

// A free-memory figure the program can keep in a signed int.
constexpr u64 kMaxReportedBytes = 0x7FFFFFFF;

u32 paragraphsToBytes(u32 p) {
    return p * 16;
}

} // namespace

Dpmi::Dpmi(Machine& machine) : machine_(machine) {
    // Only the exact value "1" turns the flag on and any other value turns it off; without the
    // variable the member keeps its initial value.
    if (const char* vm = std::getenv("ZK_DPMI_VM")) virtualMemory_ = std::strcmp(vm, "1") == 0;
}

// ---- DOS memory ----------------------------------------------------------------

u16 Dpmi::largestDosBlock() const {
    // Measures the gap before each block and the one after the last. The blocks must be in segment
    // order without overlap, or the unsigned difference would wrap to a huge size.
    u32 best = 0;
    u32 at = kFirstParagraph;
    for (const Block& b : blocks_) {
        best = std::max<u32>(best, b.segment - at);
        at = u32(b.segment) + b.paragraphs;
    }
    best = std::max<u32>(best, kEndParagraph - at);
    return u16(std::min<u32>(best, 0xFFFF));
}

bool Dpmi::allocateDosMemory(u16 paragraphs, u16& segment, u16& selector, u16* largest) {
    // Filled in before any check, so the caller learns the largest free block even when the
    // request fails. On success it is the figure from before the allocation.
    if (largest) *largest = largestDosBlock();
    if (paragraphs == 0) return false;
    // First fit, the way DOS hands out its memory blocks.
    u32 at = kFirstParagraph;
    std::size_t index = 0;
    // On leaving the loop, at is the start of the gap and index the place in the list for the new
    // block. With blocks at 1000h (20h long) and 1080h and no earlier gap that fits, a request for
    // 40h gets 1020h and index 1.
    for (;; ++index) {
        u32 end = index < blocks_.size() ? blocks_[index].segment : kEndParagraph;
        if (end >= at && end - at >= paragraphs) break;
        // This was the gap after the last block, so no space is left to try.
        if (index == blocks_.size()) return false;
        at = u32(blocks_[index].segment) + blocks_[index].paragraphs;
    }
    Block b;
    b.segment = u16(at);
    b.paragraphs = paragraphs;
    // Selectors are distinct and never zero; a freed one is not reused soon.
    do {
        // When the 16-bit step wraps, the value lands below 0100h and restarts at 0108h. The loop
        // then steps over selectors that live blocks still hold.
        nextSelector_ = u16(nextSelector_ + 8);
        if (nextSelector_ < 0x0100) nextSelector_ = 0x0108;
    } while (findSelector(nextSelector_));
    b.selector = nextSelector_;
    // Inserting at index keeps the list in segment order, which the gap searches here and in
    // largestDosBlock() depend on.
    blocks_.insert(blocks_.begin() + std::ptrdiff_t(index), b);
    // The program gets zeros rather than what an earlier block left in this memory.
    std::memset(machine_.conventional() + paragraphsToBytes(b.segment), 0,
                paragraphsToBytes(paragraphs));
    segment = b.segment;
    selector = b.selector;
    return true;
}

// The pointer leads into blocks_ and must not be kept across an allocation or a free, which can
// move the entries. Null means that no live block has this selector.
Dpmi::Block* Dpmi::findSelector(u16 selector) {
    for (Block& b : blocks_)
        if (b.selector == selector) return &b;
    return nullptr;
}

// Dropping the entry is all it takes: the free space is whatever lies between entries, so
// neighbouring gaps join by themselves. The bytes stay as they are until the space is allocated
// again.
bool Dpmi::freeDosMemory(u16 selector) {
    auto it = std::find_if(blocks_.begin(), blocks_.end(),
                           [selector](const Block& b) { return b.selector == selector; });
    if (it == blocks_.end()) return false;
    blocks_.erase(it);
    return true;
}

// Resizes in place and never moves the block, so its segment and selector stay valid. Added memory
// is not cleared, and a failed call leaves the block as it was.
bool Dpmi::resizeDosMemory(u16 selector, u16 paragraphs, u16* largest) {
    Block* b = findSelector(selector);
    if (!b || paragraphs == 0) return false;
    u32 limit = kEndParagraph;
    for (const Block& o : blocks_)
        if (o.segment > b->segment) limit = std::min<u32>(limit, o.segment);
    if (u32(b->segment) + paragraphs > limit) {
        // The figure is the most this block can grow to, not the largest gap anywhere: a block at
        // 1000h with the next at 1080h reports 80h.
        if (largest) *largest = u16(limit - b->segment);
        return false;
    }
    b->paragraphs = paragraphs;
    return true;
}

// ---- linear memory ----------------------------------------------------------------

bool Dpmi::mapPhysical(u32 physical, u32 size, u32& linear) {
    // Below 1 MB DPMI refuses; there the memory is reached directly.
    if (size == 0 || physical < 0x100000) return false;
    // The device's region must back the start; a program commonly asks for
    // more than the card decodes (at least 1 MB for a frame buffer), and
    // only what it touches has to exist.
    if (!machine_.isMapped(physical, 1)) return false;
    linear = physical;
    // Mapping the same address twice makes two entries, and each needs its own
    // freePhysicalMapping().
    mappings_.push_back(linear);
    return true;
}

bool Dpmi::freePhysicalMapping(u32 linear) {
    auto it = std::find(mappings_.begin(), mappings_.end(), linear);
    if (it == mappings_.end()) return false;
    mappings_.erase(it);
    return true;
}

// Nothing is pinned: a lock succeeds if the whole region is mapped, and an empty region always
// passes.
bool Dpmi::lockLinearRegion(u32 linear, u32 size) {
    return size == 0 || machine_.isMapped(linear, size);
}
bool Dpmi::unlockLinearRegion(u32 linear, u32 size) {
    // No lock is recorded, so unlocking is the same check and does not ask for an earlier lock.
    return lockLinearRegion(linear, size);
}

DpmiVersion Dpmi::version() const {
    DpmiVersion v;
    v.flags = kDpmiFlag32Bit | (virtualMemory_ ? kDpmiFlagVirtualMemory : 0);
    return v;
}

namespace {

// A number from a one-line file of the host ("max" and missing files: none).
bool readHostNumber(const char* path, u64& value) {
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    unsigned long long v = 0;
    // For "max" no number is read, so the result is false and the caller applies no limit.
    bool ok = std::fscanf(f, "%llu", &v) == 1;
    std::fclose(f);
    value = v;
    return ok;
}

// What this process can still allocate: the memory the host has available
// (free and reclaimable), within the limits set on the process and its
// control group.
u64 usableHostBytes() {
    long pageSize = ::sysconf(_SC_PAGESIZE);
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    u64 bytes = pages > 0 && pageSize > 0 ? u64(pages) * u64(pageSize) : 0;
    // The count of free pages leaves out memory the host could reclaim, so MemAvailable replaces
    // it when present; otherwise the page count stands.
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) bytes = u64(kb) * 1024;
        std::fclose(f);
    }
    u64 limit = 0, used = 0;
    // Both files must give a number for the group limit to count. A limit of 512 MB with 200 MB in
    // use leaves 312 MB; use at or above the limit gives 0 instead of a wrapped difference.
    if (readHostNumber("/sys/fs/cgroup/memory.max", limit) &&
        readHostNumber("/sys/fs/cgroup/memory.current", used))
        bytes = std::min(bytes, limit > used ? limit - used : 0);
    struct rlimit r {};
    if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
        bytes = std::min<u64>(bytes, u64(r.rlim_cur));
    return bytes;
}

} // namespace

DpmiFreeMemory Dpmi::freeMemory() const {
    DpmiFreeMemory f;
    // The steady clock does not jump when the host's time is set, so the age of the cached figure
    // is reliable.
    i64 now = i64(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
    // In real time the figure follows the host a few times a second; in
    // virtual time it is asked once, so that a run's screens do not depend
    // on what else the host was doing meanwhile.
    bool stale = machine_.clockMode() == ClockMode::Real && now - usableAskedAt_ >= 250;
    // A negative time means the host has not been asked yet, so the first call asks in either
    // clock mode.
    if (usableAskedAt_ < 0 || stale) {
        usableBytes_ = usableHostBytes();
        usableAskedAt_ = now;
    }
    u64 usable = usableBytes_;
    // With 8 GB usable, the largest block is reported as 7FFFFFFFh bytes.
    u64 bytes = std::min(usable, kMaxReportedBytes);
    f.largestFreeBlock = u32(bytes);
    f.maxUnlockedPages = u32(bytes / kDpmiPageSize);
    // Locking takes no memory away here, so as many pages can be locked as are free.
    f.maxLockedPages = f.maxUnlockedPages;
    // Counted in pages the whole of it fits the field, beyond the 2 GB a
    // byte count can tell.
    f.freePages = u32(std::min<u64>(usable / kDpmiPageSize, 0xFFFFFFFEu));
    long pageSize = ::sysconf(_SC_PAGESIZE);
    long total = ::sysconf(_SC_PHYS_PAGES);
    if (total > 0 && pageSize > 0)
        f.physicalPages =
            u32(std::min<u64>(u64(total) * u64(pageSize), kMaxReportedBytes) / kDpmiPageSize);
    return f;
}

// ---- real-mode interrupts ------------------------------------------------------------

void Dpmi::simulateRealModeInterrupt(u8 vector, Registers& r) {
    // Real-mode services and the program's view of them are the same
    // registered services here.
    machine_.softwareInterrupt(vector, r);
}

// The structure is at ES:EDI. If ES is the selector of a DOS block, EDI counts from that block's
// start; otherwise the base is 0 and EDI alone is the address.
void Dpmi::realModeCall(Registers& r) {
    u32 base = 0;
    if (Block* b = findSelector(r.es)) base = paragraphsToBytes(b->segment);
    u32 at = base + r.edi;
    // All 50 bytes are checked before the first read, so a bad address raises no interrupt and
    // changes no memory.
    if (!machine_.linear(at, kRmStructSize)) {
        r.setAx(kDpmiInvalidLinear);
        r.setCarry(true);
        return;
    }
    Machine& m = machine_;
    // The interrupt works on its own register set, so the caller's registers are not disturbed.
    // The structure's last 8 bytes, from 2Ah on, are neither read nor written.
    Registers call;
    call.edi = m.peek32(at + kRmEdi);
    call.esi = m.peek32(at + kRmEsi);
    call.ebp = m.peek32(at + kRmEbp);
    call.ebx = m.peek32(at + kRmEbx);
    call.edx = m.peek32(at + kRmEdx);
    call.ecx = m.peek32(at + kRmEcx);
    call.eax = m.peek32(at + kRmEax);
    call.flags = m.peek16(at + kRmFlags);
    call.es = m.peek16(at + kRmEs);
    call.ds = m.peek16(at + kRmDs);
    call.fs = m.peek16(at + kRmFs);
    call.gs = m.peek16(at + kRmGs);
    simulateRealModeInterrupt(r.bl(), call);
    m.poke32(at + kRmEdi, call.edi);
    m.poke32(at + kRmEsi, call.esi);
    m.poke32(at + kRmEbp, call.ebp);
    m.poke32(at + kRmEbx, call.ebx);
    m.poke32(at + kRmEdx, call.edx);
    m.poke32(at + kRmEcx, call.ecx);
    m.poke32(at + kRmEax, call.eax);
    m.poke16(at + kRmFlags, call.flags);
    m.poke16(at + kRmEs, call.es);
    m.poke16(at + kRmDs, call.ds);
    m.poke16(at + kRmFs, call.fs);
    m.poke16(at + kRmGs, call.gs);
    // Clear carry here means only that the call was made. Whether the interrupt itself succeeded
    // is in the flags word just written to the structure.
    r.setCarry(false);
}

void Dpmi::service(Registers& r) {
    r.setCarry(false);
    auto failWith = [&r](u16 code) {
        r.setAx(code);
        r.setCarry(true);
    };
    switch (r.ax()) {
    case kAllocateDos: {
        u16 segment = 0, selector = 0, largest = 0;
        if (allocateDosMemory(r.bx(), segment, selector, &largest)) {
            r.setAx(segment);
            r.setDx(selector);
        } else {
            failWith(kDpmiInsufficientMemory);
            // On failure BX tells how many paragraphs would have fitted, so the program can ask
            // again with less.
            r.setBx(largest);
        }
        break;
    }
    case kFreeDos:
        if (!freeDosMemory(r.dx())) failWith(kDpmiInvalidSelector);
        break;
    case kResizeDos: {
        u16 largest = 0;
        // resizeDosMemory() returns false for an unknown selector as well as for lack of room, so
        // the selector is tested first to give each its own error code.
        if (!findSelector(r.dx()))
            failWith(kDpmiInvalidSelector);
        else if (!resizeDosMemory(r.dx(), r.bx(), &largest)) {
            failWith(kDpmiInsufficientMemory);
            r.setBx(largest);
        }
        break;
    }
    case kSimulateInterrupt:
        realModeCall(r);
        break;
    case kGetVersion: {
        DpmiVersion v = version();
        r.setAh(v.major);
        r.setAl(v.minor);
        r.setBx(v.flags);
        r.setCl(v.processor);
        r.setDh(v.masterPic);
        r.setDl(v.slavePic);
        break;
    }
    case kFreeMemoryInfo: {
        u32 base = 0;
        if (Block* b = findSelector(r.es)) base = paragraphsToBytes(b->segment);
        // ES:EDI is resolved as in realModeCall(): relative to a DOS block if ES is its selector,
        // otherwise as a plain address.
        u32 at = base + r.edi;
        if (!machine_.linear(at, kFreeInfoSize)) {
            failWith(kDpmiInvalidLinear);
            break;
        }
        DpmiFreeMemory f = freeMemory();
        // The order is the layout the program reads, one 32-bit value after another, so it must
        // not change.
        const u32 fields[] = {f.largestFreeBlock, f.maxUnlockedPages, f.maxLockedPages,
                              f.linearSpacePages, f.unlockedPages,    f.freePages,
                              f.physicalPages,    f.freeLinearPages,  f.swapPages};
        u32 offset = 0;
        for (u32 v : fields) {
            machine_.poke32(at + offset, v);
            offset += 4;
        }
        // The nine values end at 24h, so three more words fill the 30h bytes. FFFFFFFFh marks a
        // figure as not available, which is why freeMemory() caps freePages one below it.
        for (; offset < kFreeInfoSize; offset += 4)
            machine_.poke32(at + offset, 0xFFFFFFFF);
        break;
    }
    case kLockRegion:
    case kUnlockRegion: {
        // 32-bit arguments come as register pairs with the high word first: BX = E000h and CX = 0
        // make E0000000h.
        u32 linear = (u32(r.bx()) << 16) | r.cx();
        u32 size = (u32(r.si()) << 16) | r.di();
        if (!lockLinearRegion(linear, size)) failWith(kDpmiInvalidLinear);
        break;
    }
    case kMapPhysical: {
        u32 physical = (u32(r.bx()) << 16) | r.cx();
        u32 size = (u32(r.si()) << 16) | r.di();
        u32 linear = 0;
        if (mapPhysical(physical, size, linear)) {
            // The linear address goes back in the pair that brought the physical one, BX:CX.
            r.setBx(u16(linear >> 16));
            r.setCx(u16(linear));
        } else {
            failWith(kDpmiInvalidValue);
        }
        break;
    }
    case kFreePhysical: {
        u32 linear = (u32(r.bx()) << 16) | r.cx();
        if (!freePhysicalMapping(linear)) failWith(kDpmiInvalidLinear);
        break;
    }
    default:
        failWith(kDpmiUnsupported);
        break;
    }
}

// ---- program-side calls ----------------------------------------------------------------

namespace dpmi {

namespace {
Machine& machine() {
    // The pointer is used unchecked, so a Machine must be current before any function of this
    // namespace is called.
    return *Machine::current();
}
} // namespace

// Either output pointer may be null if the value is not wanted, and neither target is written on
// failure.
bool allocateDosMemory(u16 paragraphs, u16* segment, u16* selector) {
    u16 seg = 0, sel = 0;
    if (!machine().dpmi().allocateDosMemory(paragraphs, seg, sel)) return false;
    if (segment) *segment = seg;
    if (selector) *selector = sel;
    return true;
}
bool freeDosMemory(u16 selector) {
    return machine().dpmi().freeDosMemory(selector);
}
bool lockLinearRegion(u32 linear, u32 size) {
    return machine().dpmi().lockLinearRegion(linear, size);
}
bool mapPhysical(u32 physical, u32 size, u32* linear) {
    u32 l = 0;
    if (!machine().dpmi().mapPhysical(physical, size, l)) return false;
    // The target is written only on success and may be null, since the linear address equals the
    // physical one passed in.
    if (linear) *linear = l;
    return true;
}
bool freePhysicalMapping(u32 linear) {
    return machine().dpmi().freePhysicalMapping(linear);
}
DpmiVersion getVersion() {
    return machine().dpmi().version();
}
DpmiFreeMemory freeMemoryInfo() {
    return machine().dpmi().freeMemory();
}
void simulateRealModeInterrupt(u8 vector, Registers& regs) {
    machine().dpmi().simulateRealModeInterrupt(vector, regs);
}

} // namespace dpmi

} // namespace pc
