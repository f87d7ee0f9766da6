/*
 * Carries commands and answers between a network's mailbox memory and the firmware's structures.
 * TakeCommand copies a posted command out but leaves its flag set, so AcknowledgeCommand has to
 * follow, or the same command is taken again. For the reply, AnswerHeader derives a header from
 * the command and WriteAnswer puts it in the chosen area with the data.
 */
#include "firmware/MailboxIo.h"

#include <algorithm>
#include <cstring>

namespace sim {

using namespace layout;

bool TakeCommand(const MemoryArea& area, int network, PayloadBuffer& payload, FirmwareCommand& command) {
  if ((area.Load32(kCommandFlag) & 1u) == 0) return false;
  std::array<std::uint8_t, sizeof(DspCmdHdr)> headerBytes{};
  area.Read(kCommandHeader, headerBytes);
  command.network = network;
  std::memcpy(&command.header, headerBytes.data(), sizeof(DspCmdHdr));
  // The posted length may exceed the buffer, so the copy is capped at the buffer's size.
  const std::size_t length = std::min<std::size_t>(command.header.DataLen, payload.size());
  const std::span<std::uint8_t> bytes(payload.data(), length);
  area.Read(kCommandPayload, bytes);
  command.payload = bytes;
  return true;
}

void AcknowledgeCommand(MemoryArea& area) { area.Modify32(kCommandFlag, 1u, 0); }

DspCmdHdr AnswerHeader(const DspCmdHdr& command, const Answer& answer, std::uint16_t extraFlags) {
  DspCmdHdr header{};
  header.SetFlags(static_cast<std::uint16_t>(answer.flags | extraFlags));
  header.SetTarget(command.Target());
  header.Seq = command.Seq;
  header.Code = command.Code;
  header.Param = command.Param;
  header.DataLen = answer.claimedLength.value_or(static_cast<std::uint16_t>(answer.data.Size()));
  header.Result = answer.result;
  return header;
}

void WriteAnswer(MemoryArea& area, const AnswerArea& where, const DspCmdHdr& header,
                 std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, sizeof(DspCmdHdr)> headerBytes{};
  std::memcpy(headerBytes.data(), &header, sizeof(DspCmdHdr));
  // Cut to the area's capacity, whatever length the header gives.
  area.Write(where.data, data.first(std::min<std::size_t>(data.size(), kAnswerDataCapacity)));
  area.Write(where.header, headerBytes);
  area.Modify32(where.flag, 0, 1u);
}

}  // namespace sim
