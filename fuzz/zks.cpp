// Fuzz target: the ZKS reader on arbitrary bytes.
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::runReader(zkfuzz::Reader::Zks, data, size);
    return 0;
}
