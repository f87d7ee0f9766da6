/*
 * Stores a network's configuration records, reads them back and commits them to the simulated
 * slaves. The setters check lengths, counts and indexes and then change only the model's config;
 * the slaves and drive axes follow when Commit checks the records, applies them and clears the
 * host flag. Handlers are registered through one wrapper, which finds the engine of the command's
 * network and runs the work inside its Serve call. ESC data items are the one case where data may
 * come from the staging memory instead of the payload.
 */
#include "firmware/ConfigCommands.h"

#include <algorithm>
#include <utility>

#include "hw/BoardLayout.h"
#include "firmware/BoardResults.h"
#include "firmware/CommandPayload.h"
#include "firmware/ConfigRecords.h"
#include "firmware/ConfiguredSlaves.h"

namespace sim {

namespace {

// With the offset at 0x3000 and at most 2044 bytes, the reserved range ends at 0x37FC. Raising
// either constant must keep that end at or below the second information block.
static_assert(kEscdStagingOffset + kEscdCommandMaxBytes <= layout::kSecondInfo,
              "staged item data stay clear of the second information block");
// Items up to this limit are read straight from the payload, so the limit must not exceed what a
// mailbox can carry.
static_assert(kEscdUnstagedMaxBytes <= layout::kCommandPayloadCapacity);

// Two bytes of data type and two bytes of data size, both low byte first, stand before the item's
// data.
constexpr std::size_t kItemHead = 4;

CommandReply SetNetConfig(NetworkModel& model, const FirmwareCommand& command) {
  const auto header = RecordIn<TEcNetCfgHeader>(command.payload);
  if (!header) return Refuse(result::kBadPayload);
  // All counts are checked before the header is stored, so a refused header leaves the previous
  // one in place. The limits themselves are allowed: 16 sections per direction and 1000 slaves
  // pass, 17 or 1001 do not.
  if (header->NumOSects > cfg::kMaxPdoSections || header->NumISects > cfg::kMaxPdoSections ||
      header->NumSlvs > cfg::kMaxSlaves) {
    return Refuse(result::kBadPayload);
  }
  model.config.SetHeader(*header);
  return Done();
}

// Serves both directions, with `output` choosing the table and the command's target the section in
// it. The config itself judges the index, and its false becomes kBadIndex.
CommandReply SetSection(NetworkModel& model, const FirmwareCommand& command, bool output) {
  const auto section = RecordIn<TEcPdoLogicSect>(command.payload);
  if (!section) return Refuse(result::kBadPayload);
  return model.config.SetSection(output, command.Target(), *section) ? Done() : Refuse(result::kBadIndex);
}

CommandReply GetSection(NetworkModel& model, const FirmwareCommand& command, bool output) {
  const auto section = model.config.Section(output, command.Target());
  return section ? AnswerRecord(*section) : Refuse(result::kBadIndex);
}

// This only stores the record under the target index. The slave on the line keeps its present
// setup until Commit.
CommandReply SetSlave(NetworkModel& model, const FirmwareCommand& command) {
  const auto slave = RecordIn<TEcSlaveCfg>(command.payload);
  if (!slave) return Refuse(result::kBadPayload);
  return model.config.SetSlave(command.Target(), *slave) ? Done() : Refuse(result::kBadIndex);
}

CommandReply GetSlave(NetworkModel& model, const FirmwareCommand& command) {
  const auto slave = model.config.Slave(command.Target());
  return slave ? AnswerRecord(*slave) : Refuse(result::kBadIndex);
}

CommandReply SetChanMap(NetworkModel& model, const FirmwareCommand& command) {
  const auto map = RecordIn<TEcChanMapCmd>(command.payload);
  if (!map) return Refuse(result::kBadPayload);
  // The type must be checked before ChanMapSize is asked, because that function takes every type
  // above 1 for an analog map and would give a size for type 4 as well.
  if (map->MapType >= cfg::kMapTypes) return Refuse(result::kBadIndex);
  // Only the part of the map that its type uses is passed on: 8 bytes for types 0 and 1, 16 for
  // types 2 and 3.
  const std::span<const std::uint8_t> record(map->Map, cfg::ChanMapSize(map->MapType));
  return model.config.SetChanMap(map->MapType, map->MapIdx, record) ? Done() : Refuse(result::kBadIndex);
}

CommandReply GetChanMap(NetworkModel& model, const FirmwareCommand& command) {
  // Only type and index are read; the rest of the payload is the caller's buffer.
  if (command.payload.size() < offsetof(TEcChanMapCmd, Map)) return Refuse(result::kBadPayload);
  // Starts zeroed, so that the bytes a shorter digital map does not fill are answered as zeros.
  TEcChanMapCmd answer{};
  answer.MapType = command.payload[0];
  // The index is put together low byte first: bytes 0x34 and 0x00 give map 52.
  answer.MapIdx = static_cast<std::uint16_t>(command.payload[2] | (command.payload[3] << 8));
  const auto record = model.config.ChanMap(answer.MapType, answer.MapIdx);
  if (!record) return Refuse(result::kBadIndex);
  std::copy(record->begin(), record->end(), answer.Map);
  return AnswerRecord(answer);
}

// The item's head comes in the mailbox; its data too when the whole item
// fits one answer, else from the staging area.
CommandReply SetEscdItem(NetworkModel& model, const FirmwareCommand& command, const MemoryArea& staging) {
  // DataLen counts the whole item with its head and can be larger than the payload, since a staged
  // item sends only the head by mailbox. The payload is therefore required to hold just 4 bytes at
  // this point.
  const std::size_t length = command.header.DataLen;
  if (length < kItemHead || length > kEscdCommandMaxBytes || command.payload.size() < kItemHead) {
    return Refuse(result::kBadPayload);
  }
  EscdItem item;
  item.dataType = static_cast<std::uint16_t>(command.payload[0] | (command.payload[1] << 8));
  item.dataSize = static_cast<std::uint16_t>(command.payload[2] | (command.payload[3] << 8));
  // The data size follows from the command's length, while the item's own size field is kept as
  // sent. A length of 4 gives an item without data.
  item.data.resize(length - kItemHead);
  // A length of 492 still takes its 488 data bytes from the payload; a length of 493 reads all 489
  // from staging, where the data lie without their head.
  if (length > kEscdUnstagedMaxBytes) {
    if (!staging.Read(kEscdStagingOffset, item.data)) return Refuse(result::kBadPayload);
  } else {
    // The payload may be longer than DataLen, and the surplus is ignored, but a shorter one would
    // make the copy read past its end.
    if (command.payload.size() < length) return Refuse(result::kBadPayload);
    std::copy_n(command.payload.begin() + kItemHead, item.data.size(), item.data.begin());
  }
  // The item is moved into the config, so it must not be used after this call. Full leaves the
  // switch and reaches the kStorageFull answer below.
  switch (model.config.AddEscdItem(command.Target(), std::move(item))) {
    case NetworkConfig::ItemResult::Stored:
      return Done();
    case NetworkConfig::ItemResult::BadIndex:
      return Refuse(result::kBadIndex);
    case NetworkConfig::ItemResult::Full:
      break;
  }
  return Refuse(result::kStorageFull);
}

CommandReply Commit(NetworkModel& model) {
  // The check comes before any change because ConfigureSlaves relies on it; a refused commit
  // leaves slaves, axes and flag as they were. The axes are mapped after the slaves have taken
  // their records, and the flag is cleared last.
  if (CheckConfiguredSlaves(model.config, model.network)) return Refuse(result::kBadPayload);
  ConfigureSlaves(model.config, model.network);
  model.axes.Map(model.config, model.network);
  model.config.SetHostConfigFlag(0);
  return Done();
}

// `set` returns whether it took the value; false is answered like a short payload, with
// kBadPayload.
CommandReply SetU32(const FirmwareCommand& command, auto&& set) {
  const auto value = RecordIn<std::uint32_t>(command.payload);
  if (!value) return Refuse(result::kBadPayload);
  return set(*value) ? Done() : Refuse(result::kBadPayload);
}

}  // namespace

void RegisterConfigCommands(CommandDispatch& commands, std::function<NetworkEngine&(int network)> engineOf,
                            MemoryArea staging) {
  // Each handler runs on the addressed network's model under its lock.
  const auto add = [&commands, &engineOf](std::uint16_t code, auto work) {
    // The handler keeps its own copies of `engineOf` and `work`, as it outlives this function. The
    // references held by `add` itself are used only while registering.
    commands.Register(code, [engineOf, work](const FirmwareCommand& command) {
      return engineOf(command.network).Serve([&](NetworkModel model) { return work(model, command); });
    });
  };
  using Command = const FirmwareCommand&;
  add(command::kCfgStart, [](NetworkModel& model, Command) {
    model.config.Clear();
    return Done();
  });
  add(command::kCfgEnd, [](NetworkModel& model, Command) { return Commit(model); });
  add(command::kSetNetConfig, [](NetworkModel& model, Command command) { return SetNetConfig(model, command); });
  add(command::kGetNetConfig, [](NetworkModel& model, Command) { return AnswerRecord(model.config.Header()); });
  add(command::kSetOutPdoSection, [](NetworkModel& model, Command command) { return SetSection(model, command, true); });
  add(command::kGetOutPdoSection, [](NetworkModel& model, Command command) { return GetSection(model, command, true); });
  add(command::kSetInPdoSection, [](NetworkModel& model, Command command) { return SetSection(model, command, false); });
  add(command::kGetInPdoSection, [](NetworkModel& model, Command command) { return GetSection(model, command, false); });
  add(command::kSetSlaveConfig, [](NetworkModel& model, Command command) { return SetSlave(model, command); });
  add(command::kGetSlaveConfig, [](NetworkModel& model, Command command) { return GetSlave(model, command); });
  add(command::kSetChanMap, [](NetworkModel& model, Command command) { return SetChanMap(model, command); });
  add(command::kGetChanMap, [](NetworkModel& model, Command command) { return GetChanMap(model, command); });
  // The staging area is copied into this handler and is the same whichever network the command
  // addresses.
  add(command::kSetEscdItem, [staging](NetworkModel& model, Command command) {
    return SetEscdItem(model, command, staging);
  });
  add(command::kGetCfgSlaveCount, [](NetworkModel& model, Command) { return AnswerRecord(model.config.SlaveCount()); });
  add(command::kSetCfgSlaveCount, [](NetworkModel& model, Command command) {
    return SetU32(command, [&](std::uint32_t count) { return model.config.SetSlaveCount(count); });
  });
  add(command::kSetHostCfgFlag, [](NetworkModel& model, Command command) {
    // Any flag value is accepted, hence the constant true; the slave count above can be refused by
    // the config.
    return SetU32(command, [&](std::uint32_t flag) {
      model.config.SetHostConfigFlag(flag);
      return true;
    });
  });
  add(command::kGetHostCfgFlag, [](NetworkModel& model, Command) { return AnswerRecord(model.config.HostConfigFlag()); });
}

}  // namespace sim
