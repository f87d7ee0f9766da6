/*
 * Handles three network option commands, each as a function that checks the payload, acts on the
 * NetworkModel and returns a reply. Two of them only store or read back a byte in the model's
 * settings, while closing ports changes a register of the slaves themselves. The handlers are
 * paired with their command numbers in one table, which is passed to RegisterModelCommands
 * together with the lookup that finds a network's engine.
 */
#include "firmware/NetworkOptionCommands.h"

#include <array>
#include <utility>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/ModelCommands.h"

namespace sim {

namespace {

struct RedundancyPacket {
  std::uint8_t operation;
  std::uint8_t value;
};
// The struct mirrors the payload byte for byte, so padding would shift the value.
static_assert(sizeof(RedundancyPacket) == 2);

constexpr std::uint8_t kSet = 0;
constexpr std::uint8_t kGet = 1;
constexpr std::uint8_t kLoopClosed = 3;

CommandReply SetStm(NetworkModel& model, const FirmwareCommand& command) {
  if (command.payload.empty()) return Refuse(result::kBadPayload);
  model.settings.stm = command.payload[0];
  return Done();
}

CommandReply ClosePorts(NetworkModel& model, const FirmwareCommand& command) {
  const auto values = RecordIn<std::array<std::int32_t, 4>>(command.payload);
  if (!values) return Refuse(result::kBadPayload);
  // Both ends are checked before either is written, so a bad second end cannot leave the first
  // port closed.
  for (std::size_t end = 0; end < 2; ++end) {
    const std::int32_t position = (*values)[2 * end];
    const std::int32_t port = (*values)[2 * end + 1];
    if (position < 0 || static_cast<std::size_t>(position) >= model.network.SlaveCount() || port < 0 ||
        port >= esc::kPorts) {
      return Refuse(result::kBadIndex);
    }
  }
  for (std::size_t end = 0; end < 2; ++end) {
    VirtualSlave& slave = model.network.Slave(static_cast<std::size_t>((*values)[2 * end]));
    // Each port has two bits in the loop control byte. Port 2 gives shift 4: the mask clears bits
    // 4 and 5, and 3 << 4 = 0x30 sets both.
    const auto shift = static_cast<unsigned>(2 * (*values)[2 * end + 1]);
    // The register is read anew for each end, so when both ends name the same slave the second
    // write keeps the port closed by the first.
    const auto loop = static_cast<std::uint8_t>((slave.Registers().Get8(esc::kLoopControl) & ~(3u << shift)) |
                                                (kLoopClosed << shift));
    slave.WriteMemory(esc::kLoopControl, std::span(&loop, 1));
  }
  return Done();
}

CommandReply RedundancySupport(NetworkModel& model, const FirmwareCommand& command) {
  auto packet = RecordIn<RedundancyPacket>(command.payload);
  if (!packet) return Refuse(result::kBadPayload);
  if (packet->operation == kSet) {
    model.settings.redundancy = packet->value;
    return Done();
  }
  if (packet->operation != kGet) return Refuse(result::kBadPayload);
  // The request record is reused as the answer, so byte 0 still holds the get operation.
  packet->value = model.settings.redundancy;
  return AnswerRecord(*packet);
}

}  // namespace

void RegisterNetworkOptionCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf) {
  static constexpr std::array<ModelCommand, 3> kTable{{
      {command::kSetStm, SetStm},
      {command::kClosePorts, ClosePorts},
      {command::kRedundancySupport, RedundancySupport},
  }};
  RegisterModelCommands(commands, engineOf, kTable);
}

}  // namespace sim
