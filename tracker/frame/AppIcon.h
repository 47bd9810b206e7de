// The program's icon: a small pattern editor window in the interface's own
// colours (title bar, frame, tracks of notes and the cursor row), drawn on a
// 32 x 32 grid and scaled without smoothing, as the screen shows its pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace zk {

constexpr int kIconGrid = 32;

// size * size RGB triplets, rows from the top.
std::vector<std::uint8_t> drawAppIcon(int size);

} // namespace zk
