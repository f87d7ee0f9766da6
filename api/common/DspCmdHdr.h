#pragma once
// Header of a board command and of the board's answers.

#include <cstddef>
#include <cstdint>

#include "SharedWord.h"

namespace vexo {

inline constexpr BitField DspFlagsField{0, 16};
inline constexpr BitField DspTargetField{16, 16};

}  // namespace vexo

struct DspCmdHdr {
    std::uint32_t FlagsTarget;  // flags in bits 0-15, target in bits 16-31
    std::uint16_t Seq;          // sequence number (the driver's)
    std::uint16_t Code;         // board command code
    std::uint16_t Param;        // command: time-out in ms
    std::uint16_t DataLen;      // payload bytes that follow
    std::int32_t Result;        // answer: the board's result

    constexpr std::uint16_t Flags() const {
        return static_cast<std::uint16_t>(vexo::DspFlagsField.get(FlagsTarget));
    }
    constexpr std::uint16_t Target() const {
        return static_cast<std::uint16_t>(vexo::DspTargetField.get(FlagsTarget));
    }
    constexpr void SetFlags(std::uint16_t flags) { FlagsTarget = vexo::DspFlagsField.with(FlagsTarget, flags); }
    constexpr void SetTarget(std::uint16_t target) {
        FlagsTarget = vexo::DspTargetField.with(FlagsTarget, target);
    }
};
static_assert(sizeof(DspCmdHdr) == 16);
static_assert(offsetof(DspCmdHdr, FlagsTarget) == 0);
static_assert(offsetof(DspCmdHdr, Seq) == 4);
static_assert(offsetof(DspCmdHdr, Code) == 6);
static_assert(offsetof(DspCmdHdr, Param) == 8);
static_assert(offsetof(DspCmdHdr, DataLen) == 10);
static_assert(offsetof(DspCmdHdr, Result) == 12);

namespace vexo {

inline constexpr std::uint16_t kDspTargetNet = 0xFFFF;        // network-wide command
inline constexpr std::size_t kDspCmdSendBufSize = 24;         // the sender's zeroed header buffer
inline constexpr std::size_t kDspMaxAnswerData = 492;         // data bytes an answer carries at most
inline constexpr std::size_t kDspMaxCmdPayload = 496;         // payload bytes the mailbox holds
inline constexpr std::uint16_t kDspDefaultTimeoutMs = 1000;

// Flags of a command.
namespace DspCmdFlag {
inline constexpr std::uint16_t Posted = 0x01;     // set by the driver when it posts the command
inline constexpr std::uint16_t NoWait = 0x10;     // fast sender: reply at once, do not await the board
inline constexpr std::uint16_t FastTyped = 0x20;  // fast sender on a network with another fast-function type
}  // namespace DspCmdFlag

// Flags of an answer, set by the board.
namespace DspAnsFlag {
inline constexpr std::uint16_t Done = 0x04;        // effect complete; mirror the answer data
inline constexpr std::uint16_t Unattended = 0x10;  // deferred answer to a NoWait command
inline constexpr std::uint16_t Final = 0x20;       // this answer answers the request
inline constexpr std::uint16_t Hold = 0x40;        // keep the index published two more cycles
}  // namespace DspAnsFlag

}  // namespace vexo
