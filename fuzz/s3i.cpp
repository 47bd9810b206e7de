// Fuzz target: the S3I reader on arbitrary bytes.
#include "fuzz/FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zkfuzz::runReader(zkfuzz::Reader::S3i, data, size);
    return 0;
}
