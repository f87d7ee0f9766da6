#pragma once
// The two tuning keys of "LIB_TUNES", read once when the library attaches.

#include <cstdint>

namespace vexo {

// Reads "DC_Setup_Delay" (decimal, 4000 when missing) and "EmbeddedMode"
// (decimal, 0 when missing, kept as 1 when non-zero) and keeps them.
void _ecGn_ReadLibTunes();
// Back to the values before any read: 4000 and 0.
void _ecGn_ResetLibTunes();

std::int32_t _ecGn_GetDcSetupDelay();
std::uint8_t _ecGn_GetEmbeddedMode();

}  // namespace vexo
