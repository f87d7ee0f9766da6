#pragma once
// The firmware's reads and writes of a network's command mailbox: taking the
// posted command and writing an answer (header, data, then its flag), in the
// order that lets the driver trust an answer once it sees the flag.

#include <array>
#include <cstdint>
#include <span>

#include "hw/BoardLayout.h"
#include "DspCmdHdr.h"
#include "firmware/FirmwareAnswer.h"
#include "firmware/FirmwareCommand.h"
#include "hw/MemoryArea.h"

namespace sim {

using PayloadBuffer = std::array<std::uint8_t, layout::kCommandPayloadCapacity>;

// Where an answer goes: the immediate or the deferred answer area.
struct AnswerArea {
  std::uint32_t header;
  std::uint32_t data;
  std::uint32_t flag;
};
inline constexpr AnswerArea kImmediateAnswerArea{layout::kImmediateAnswerHeader,
                                                 layout::kImmediateAnswerData,
                                                 layout::kImmediateAnswerFlag};
inline constexpr AnswerArea kDeferredAnswerArea{layout::kDeferredAnswerHeader,
                                                layout::kDeferredAnswerData,
                                                layout::kDeferredAnswerFlag};

// Reads the posted command of `network` into `command` (its payload into
// `payload`). False when the command flag is clear: nothing was posted.
bool TakeCommand(const MemoryArea& area, int network, PayloadBuffer& payload, FirmwareCommand& command);

// Clears bit 0 of the command flag: the driver may post the next command.
void AcknowledgeCommand(MemoryArea& area);

// The header of `answer` to `command`: the command's sequence number, code,
// target and parameter, the answer's flags plus `extraFlags`, its data
// length (or the length it claims) and its result.
DspCmdHdr AnswerHeader(const DspCmdHdr& command, const Answer& answer, std::uint16_t extraFlags);

// Writes data, header and then sets bit 0 of the area's flag.
void WriteAnswer(MemoryArea& area, const AnswerArea& where, const DspCmdHdr& header,
                 std::span<const std::uint8_t> data);

// The driver has taken the last deferred answer (it clears the flag).
inline bool DeferredAreaFree(const MemoryArea& area) {
  return (area.Load32(layout::kDeferredAnswerFlag) & 1u) == 0;
}

}  // namespace sim
