// Fuzz target: the MOD reader on arbitrary bytes.
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::runReader(zkfuzz::Reader::Mod, data, size);
    return 0;
}
