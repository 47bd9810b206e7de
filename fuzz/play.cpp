// Fuzz target: any module, instrument or sample, loaded through the format
// dispatch and played for a few seconds through the software mixer.
#include "fuzz/FuzzPlay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::playAnything(data, size, zkfuzz::PlayDevice::Mixer);
    return 0;
}
