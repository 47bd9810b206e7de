// Fuzz target: the ZKM reader on arbitrary bytes.
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::runReader(zkfuzz::Reader::Zkm, data, size);
    return 0;
}
