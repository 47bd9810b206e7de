// The demo song (data/demo.zkm), built into the program as its default module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk {

const std::uint8_t* demoSongData();
std::size_t demoSongSize();

} // namespace zk
