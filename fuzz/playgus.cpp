// Fuzz target: any module, instrument or sample, loaded through the format
// dispatch and played for a few seconds through a virtual Gravis Ultrasound.
#include "fuzz/FuzzPlay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::playAnything(data, size, zkfuzz::PlayDevice::Gus);
    return 0;
}
