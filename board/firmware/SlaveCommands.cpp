/*
 * Serves the slave commands by checking the payload record, finding the slave and acting on the
 * network model, then answering at once with the data or a result code. Register, EEPROM and AL
 * state access goes through SlaveOf, which also demands that the slave is present. The watchdog
 * and information items go to the model's settings instead, and the controller reset picks its
 * slaves from the payload. RegisterSlaveCommands ties the handlers to their command codes in one
 * table.
 */
#include "firmware/SlaveCommands.h"

#include <array>
#include <cstring>
#include <utility>

#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/ModelCommands.h"
#include "slaves/AlState.h"

namespace sim {

namespace {

// Head of the SII and ESC register packets: address, byte count.
struct AccessHead {
  std::uint16_t address;
  std::uint16_t count;
};
static_assert(sizeof(AccessHead) == 4);

struct WatchdogPacket {
  std::uint8_t operation;
  std::uint8_t reserved[3];
  std::int32_t milliseconds;
};
static_assert(sizeof(WatchdogPacket) == 8);

struct InfoPacket {
  std::int32_t slave;
  std::int32_t id;
  std::int32_t value;
};
static_assert(sizeof(InfoPacket) == 12);

struct ResetPacket {
  std::uint16_t addressing;
  std::uint16_t slave;
};
static_assert(sizeof(ResetPacket) == 4);

constexpr std::uint8_t kWatchdogSet = 0;
constexpr std::uint8_t kWatchdogGet = 1;
constexpr std::uint16_t kResetByIndex = 1;
constexpr std::uint16_t kResetByAddress = 2;
constexpr std::uint16_t kEverySlave = 0xFFFF;

// The addressed slave, or the refusal: index past the slaves, slave absent.
struct Addressed {
  VirtualSlave* slave = nullptr;
  std::optional<CommandReply> refusal;
};

// The index is tested before Slave(index) is called. When refusal is set the slave pointer is
// null, so a caller has to return the refusal before it uses the pointer.
Addressed SlaveOf(NetworkModel& model, const FirmwareCommand& command) {
  const std::size_t index = command.Target();
  if (index >= model.network.SlaveCount()) return {nullptr, Refuse(result::kBadIndex)};
  VirtualSlave& slave = model.network.Slave(index);
  if (!slave.Present()) return {nullptr, Refuse(result::kNoSlaveAnswered)};
  return {&slave, std::nullopt};
}

// Answers the head with `count` and `count` bytes that `fill` writes.
template <class Fill>
CommandReply AnswerAccess(AccessHead head, std::size_t capacity, Fill&& fill) {
  Answer answer = Answer::Completed();
  // The buffer is sized for the full request because the real count is known after fill has run.
  // Asked for 64 bytes with 10 available, it grows to 68 bytes and is cut to 14 below.
  const auto bytes = answer.data.Resize(sizeof head + capacity);
  const std::size_t count = fill(bytes.subspan(sizeof head, capacity));
  head.count = static_cast<std::uint16_t>(count);
  // The head goes in last, since it carries the count fill returned and not the one asked for. It
  // is written before the second Resize, while the span still describes the buffer.
  std::memcpy(bytes.data(), &head, sizeof head);
  answer.data.Resize(sizeof head + count);
  return CommandReply::AtOnce(answer);
}

CommandReply SiiRead(NetworkModel& model, const FirmwareCommand& command) {
  const auto head = RecordIn<AccessHead>(command.payload);
  if (!head || head->count > kMaxSiiBytes) return Refuse(result::kBadPayload);
  auto [slave, refusal] = SlaveOf(model, command);
  if (refusal) return *refusal;
  // The address counts words while the count is in bytes. A read that starts inside the EEPROM may
  // run past its end and is answered short; a read of no bytes passes at any address.
  if (head->count != 0 && head->address >= slave->Eeprom().WordCount()) return Refuse(result::kBadIndex);
  return AnswerAccess(*head, head->count, [&](std::span<std::uint8_t> data) {
    return slave->Eeprom().Read(head->address, data);
  });
}

CommandReply SiiWrite(NetworkModel& model, const FirmwareCommand& command) {
  const auto head = RecordIn<AccessHead>(command.payload);
  // A count of 0 is refused here, unlike in the read. The payload has to hold the head and the
  // data, so a count of 6 needs 10 bytes; bytes beyond that are ignored.
  if (!head || head->count == 0 || head->count > kMaxSiiBytes || command.payload.size() < sizeof *head + head->count) {
    return Refuse(result::kBadPayload);
  }
  auto [slave, refusal] = SlaveOf(model, command);
  if (refusal) return *refusal;
  const bool written = slave->Eeprom().Write(head->address, command.payload.subspan(sizeof *head, head->count));
  return written ? Done() : Refuse(result::kBadIndex);
}

CommandReply EscRead(NetworkModel& model, const FirmwareCommand& command) {
  const auto head = RecordIn<AccessHead>(command.payload);
  // The sum is taken in 32 bits: address 0xFFFF with a count of 2 gives 0x10001 and does not wrap
  // round to 1.
  if (!head || head->count > kMaxEscBytes || std::uint32_t{head->address} + head->count > kEscMemorySize) {
    return Refuse(result::kBadPayload);
  }
  auto [slave, refusal] = SlaveOf(model, command);
  // Refusals leave before BeginFrame, so a frame that is begun is also ended.
  if (refusal) return *refusal;
  // The board reads with a datagram of its own: a frame through the network.
  model.network.BeginFrame();
  // AnswerAccess runs the lambda before it returns, which keeps the memory access between
  // BeginFrame and EndFrame. The whole count is reported as read, as the range was checked above.
  CommandReply reply = AnswerAccess(*head, head->count, [&](std::span<std::uint8_t> data) {
    slave->ReadMemory(head->address, data);
    return data.size();
  });
  model.network.EndFrame();
  return reply;
}

CommandReply EscWrite(NetworkModel& model, const FirmwareCommand& command) {
  const auto head = RecordIn<AccessHead>(command.payload);
  // The range is checked as in EscRead, then the data length, so the subspan below stays inside
  // the payload. A count of 0 is accepted and still costs a frame.
  if (!head || head->count > kMaxEscBytes || std::uint32_t{head->address} + head->count > kEscMemorySize ||
      command.payload.size() < sizeof *head + head->count) {
    return Refuse(result::kBadPayload);
  }
  auto [slave, refusal] = SlaveOf(model, command);
  if (refusal) return *refusal;
  model.network.BeginFrame();
  slave->WriteMemory(head->address, command.payload.subspan(sizeof *head, head->count));
  model.network.EndFrame();
  return Done();
}

CommandReply ReadAlStatusCode(NetworkModel& model, const FirmwareCommand& command) {
  auto [slave, refusal] = SlaveOf(model, command);
  if (refusal) return *refusal;
  // Held in 32 bits so that the answer fills 4 bytes.
  const std::uint32_t code = slave->AlStatusCode();
  return AnswerRecord(code);
}

CommandReply SlaveAlState(NetworkModel& model, const FirmwareCommand& command) {
  // The emptiness test has to come first, as payload[0] is read right after it. A byte that is no
  // AL state is refused before the slave is looked up.
  if (command.payload.empty() || !al::IsState(command.payload[0])) return Refuse(result::kBadPayload);
  auto [slave, refusal] = SlaveOf(model, command);
  if (refusal) return *refusal;
  return slave->RequestState(command.payload[0]) ? Done() : Refuse(result::kStateRefused);
}

CommandReply EscWatchdog(NetworkModel& model, const FirmwareCommand& command) {
  auto packet = RecordIn<WatchdogPacket>(command.payload);
  if (!packet || (packet->operation != kWatchdogSet && packet->operation != kWatchdogGet)) {
    return Refuse(result::kBadPayload);
  }
  // The settings are found by slave index alone; whether the slave is present is not asked, so the
  // time can be set and read for an absent one too.
  SlaveSettings* settings = model.settings.Slave(command.Target());
  if (settings == nullptr) return Refuse(result::kBadIndex);
  if (packet->operation == kWatchdogSet) {
    settings->escWatchdogMs = packet->milliseconds;
    return Done();
  }
  // The received packet serves as the answer, so the operation and reserved bytes go back as they
  // came.
  packet->milliseconds = settings->escWatchdogMs;
  return AnswerRecord(*packet);
}

// Both item commands share this body. The slave comes from the command's target; the index inside
// the packet is not used for the lookup and is just echoed by a get.
CommandReply SlaveInfo(NetworkModel& model, const FirmwareCommand& command, bool set) {
  auto packet = RecordIn<InfoPacket>(command.payload);
  if (!packet) return Refuse(result::kBadPayload);
  SlaveSettings* settings = model.settings.Slave(command.Target());
  if (settings == nullptr) return Refuse(result::kBadIndex);
  auto& items = settings->infoItems;
  if (set) {
    // The limit applies to new ids: with the store full, an id already held can still be given
    // another value.
    if (!items.contains(packet->id) && items.size() >= SlaveSettings::kMaxInfoItems) {
      return Refuse(result::kStorageFull);
    }
    items[packet->id] = packet->value;
    return Done();
  }
  // Looked up with find, because operator[] would insert the missing id and use up room in the
  // store.
  const auto found = items.find(packet->id);
  packet->value = found == items.end() ? 0 : found->second;
  return AnswerRecord(*packet);
}

// The controller powers up again (its alias loaded from its EEPROM); the
// board's master then gives it back the station address it had.
void ResetController(VirtualSlave& slave) {
  // Has to be read before the reset for the old address to be there to restore.
  const std::uint16_t station = slave.Register16(esc::kStationAddress);
  slave.ResetController();
  slave.SetRegister16(esc::kStationAddress, station);
}

CommandReply ResetEsc(NetworkModel& model, const FirmwareCommand& command) {
  const auto packet = RecordIn<ResetPacket>(command.payload);
  if (!packet) return Refuse(result::kBadPayload);
  VirtualNetwork& network = model.network;
  // 0xFFFF means every slave under index addressing alone; under address addressing it is compared
  // like any other station address. Absent slaves are passed over, and the command succeeds even
  // if none is present.
  if (packet->addressing == kResetByIndex && packet->slave == kEverySlave) {
    for (VirtualSlave& slave : network.Slaves()) {
      if (slave.Present()) ResetController(slave);
    }
    return Done();
  }
  // Stays null when nothing matches, which both ways of addressing turn into kBadIndex below.
  VirtualSlave* target = nullptr;
  if (packet->addressing == kResetByIndex) {
    if (packet->slave < network.SlaveCount()) target = &network.Slave(packet->slave);
  } else if (packet->addressing == kResetByAddress) {
    // The first present slave with the address wins, so of two that share it the later one is left
    // alone. An absent slave is never matched here and ends as kBadIndex; kNoSlaveAnswered comes
    // from index addressing.
    for (VirtualSlave& slave : network.Slaves()) {
      if (slave.Present() && slave.Register16(esc::kStationAddress) == packet->slave) {
        target = &slave;
        break;
      }
    }
  } else {
    return Refuse(result::kBadPayload);
  }
  if (target == nullptr) return Refuse(result::kBadIndex);
  if (!target->Present()) return Refuse(result::kNoSlaveAnswered);
  ResetController(*target);
  return Done();
}

// These two bind the set flag, giving SlaveInfo the two-parameter form the table's other handlers
// have.
CommandReply SetSlaveInfo(NetworkModel& model, const FirmwareCommand& command) { return SlaveInfo(model, command, true); }
CommandReply GetSlaveInfo(NetworkModel& model, const FirmwareCommand& command) { return SlaveInfo(model, command, false); }

}  // namespace

void RegisterSlaveCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf) {
  // The array size has to follow the rows: too small does not compile, while too large compiles
  // and leaves blank entries at the end.
  static constexpr std::array<ModelCommand, 10> kTable{{
      {command::kSiiRead, SiiRead},
      {command::kSiiWrite, SiiWrite},
      {command::kEscRead, EscRead},
      {command::kEscWrite, EscWrite},
      {command::kReadAlStatusCode, ReadAlStatusCode},
      {command::kSlaveAlState, SlaveAlState},
      {command::kEscWatchdog, EscWatchdog},
      {command::kSetSlaveInfo, SetSlaveInfo},
      {command::kGetSlaveInfo, GetSlaveInfo},
      {command::kResetEsc, ResetEsc},
  }};
  RegisterModelCommands(commands, engineOf, kTable);
}

}  // namespace sim
