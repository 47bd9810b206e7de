// Basic widths and machine time of the virtual PC.
#pragma once
#include <cstdint>

namespace pc {

using u8 = std::uint8_t;
using i8 = std::int8_t;
using u16 = std::uint16_t;
using i16 = std::int16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;

// Machine time in nanoseconds since the machine was switched on.
using Time = i64;

constexpr Time kNanosecond = 1;
constexpr Time kMicrosecond = 1000;
constexpr Time kMillisecond = 1000 * kMicrosecond;
constexpr Time kSecond = 1000 * kMillisecond;

// The 8253/8254 input clock.
constexpr u32 kPitClockHz = 1193181;

// A program-side interrupt handler, as a DOS program installs it.
using InterruptHandler = void (*)();

} // namespace pc
