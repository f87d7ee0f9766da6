#pragma once
// Board commands of the I/O channels (TEcIoCmdCode) and where the board
// keeps its own digital inputs and outputs.

#include <cstdint>

namespace vexo::IoCmd {

// Writes the board's digital-output byte: target 0xFFFF, payload the byte.
inline constexpr std::uint16_t kSetOnboardOutputs = 62;
// An output change as a list-motion step: the 20-byte LmDoStepPayload, queued.
inline constexpr std::uint16_t kLmDoStep = 672;

inline constexpr int kOnboardTarget = 0xFFFF;
inline constexpr std::uint16_t kOnboardTimeoutMs = 1000;

}  // namespace vexo::IoCmd

namespace vexo {

// The station address that names the board itself in the slave-local forms.
inline constexpr std::uint16_t kOnboardSlave = 0xFFFF;
// The board's own input and output bytes in the network's second memory
// window (ReadNetMemExt); channel n is bit n.
inline constexpr std::uint32_t kOnboardInputsOffset = 4;
inline constexpr std::uint32_t kOnboardOutputsOffset = 5;
inline constexpr int kOnboardBits = 8;

#pragma pack(push, 1)
struct LmDoStepPayload {
    std::int32_t lmIdx;
    std::int32_t chan;        // as the export received it
    std::uint32_t logBitAddr;
    std::int32_t value;       // the caller's value, unchanged
    std::uint8_t state;       // 0 off, any other value on
    std::uint8_t reserved[3];
};
#pragma pack(pop)
static_assert(sizeof(LmDoStepPayload) == 20);

}  // namespace vexo
