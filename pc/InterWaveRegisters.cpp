// The InterWave's enhanced registers on top of the GF1 set.
#include "pc/GusCard.h"

namespace pc {

namespace {

constexpr u8 kRegUpperAddress = 0x10; // bits 0-2: address bits 23-25 for the next high parts
constexpr u8 kRegVoiceMode = 0x15;
constexpr u8 kRegGlobalMode = 0x19;  // bit 0 enhanced mode
constexpr u8 kRegRightOffset = 0x1B; // 12-bit attenuation in bits 4-15
constexpr u8 kRegLeftOffset = 0x1C;
constexpr u8 kRegDramHigh = 0x44;      // written as a word: address bits 16-31
constexpr u8 kRegDramWord = 0x51;      // 16-bit DRAM data
constexpr u8 kRegMemoryControl = 0x53; // bit 0 auto-increment, bit 2 16-bit access
constexpr u8 kReadFlag = 0x80;
constexpr u32 kAddressMask = 0x3FFFFFF;

} // namespace

bool GusCard::writeInterWave(u8 reg, u16 value, bool word) {
    GusVoice& v = voices_[voiceSelect_];
    switch (reg) {
    case kRegUpperAddress:
        v.upper = u8(value & 7);
        return true;
    case kRegVoiceMode:
        v.mode = u8(value);
        return true;
    case kRegGlobalMode:
        globalMode_ = u8(value);
        sync(); // enhanced mode changes the output rate and the addressing now
        return true;
    case kRegRightOffset:
        v.rightOffset = u16(value >> 4);
        return true;
    case kRegLeftOffset:
        v.leftOffset = u16(value >> 4);
        return true;
    case kRegDramHigh:
        if (!word) return false;
        dramAddress_ = ((u32(value) << 16) | (dramAddress_ & 0xFFFF)) & kAddressMask;
        return true;
    case kRegDramWord:
        if (u64(dramAddress_) + 1 < dram_.size()) {
            dram_[dramAddress_] = u8(value);
            dram_[dramAddress_ + 1] = u8(value >> 8);
        }
        stepDramAddress(2);
        return true;
    case kRegMemoryControl:
        memoryControl_ = u8(value);
        return true;
    default:
        return false;
    }
}

bool GusCard::readInterWave(u8 reg, bool word, u16& value) {
    const GusVoice& v = voices_[voiceSelect_];
    switch (reg) {
    // Read back: the upper bits of the current address.
    case kReadFlag | kRegUpperAddress:
        value = u16((v.position >> 32) & 7);
        return true;
    case kReadFlag | kRegVoiceMode:
        value = v.mode;
        return true;
    case kReadFlag | kRegGlobalMode:
    case kRegGlobalMode:
        value = globalMode_;
        return true;
    case kReadFlag | kRegRightOffset:
        value = u16(v.rightOffset << 4);
        return true;
    case kReadFlag | kRegLeftOffset:
        value = u16(v.leftOffset << 4);
        return true;
    case kRegDramHigh:
        if (!word) return false;
        value = u16(dramAddress_ >> 16);
        return true;
    case kRegDramWord:
        value = u64(dramAddress_) + 1 < dram_.size()
                    ? u16(dram_[dramAddress_] | (dram_[dramAddress_ + 1] << 8))
                    : 0xFFFF;
        stepDramAddress(2);
        return true;
    case kRegMemoryControl:
        value = memoryControl_;
        return true;
    default:
        return false;
    }
}

} // namespace pc
