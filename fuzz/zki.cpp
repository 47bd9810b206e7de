// Fuzz target: the ZKI reader on arbitrary bytes.
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::runReader(zkfuzz::Reader::Zki, data, size);
    return 0;
}
