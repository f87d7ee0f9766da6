#pragma once
// The few Windows scalar names the stand-in's functions use in their
// signatures, so that library code calling them reads as it would on Windows.

#include <cstdint>

namespace win {

using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
inline constexpr BOOL kTrue = 1;
inline constexpr BOOL kFalse = 0;

}  // namespace win
