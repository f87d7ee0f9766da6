#pragma once
// Sends a saved configuration's records to a board the way the library's
// loader does: start, header, output and input sections, slave records,
// channel maps, ESC data items (staged in board memory when longer than
// one answer), commit. Every command must succeed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "BoardBus.h"
#include "hw/BoardLayout.h"
#include "CommandClient.h"
#include "firmware/ConfigCommands.h"
#include "vxc/VxcFile.h"

namespace sim::test {

inline void StageEscdData(wdm::BoardBus& bus, std::span<const std::uint8_t> data) {
  for (std::size_t k = 0; k < data.size(); k += 4) {
    std::uint32_t word = 0;
    std::memcpy(&word, data.data() + k, std::min<std::size_t>(4, data.size() - k));
    bus.Write32(layout::kDualPortWindow, kEscdStagingOffset + static_cast<std::uint32_t>(k), word);
  }
}

// The item as command 13 carries it: head and data, staged first when long.
inline Reply SendEscdItem(CommandClient& client, wdm::BoardBus& bus, std::uint16_t slave, const VxcEscdItem& item) {
  const std::size_t length = std::min<std::size_t>(4 + item.data.size(), kEscdCommandMaxBytes);
  Bytes payload(length);
  const std::uint16_t size = item.sizeField.value_or(static_cast<std::uint16_t>(item.data.size()));
  std::memcpy(payload.data(), &item.dataType, 2);
  std::memcpy(payload.data() + 2, &size, 2);
  std::copy_n(item.data.begin(), length - 4, payload.begin() + 4);
  if (length > kEscdUnstagedMaxBytes) {
    StageEscdData(bus, std::span(payload).subspan(4));
    // The driver posts what the mailbox holds and keeps the true length in the header.
    payload.resize(layout::kCommandPayloadCapacity);
    return client.Send(command::kSetEscdItem, slave, payload, static_cast<std::uint16_t>(length));
  }
  return client.Send(command::kSetEscdItem, slave, payload);
}

inline void Download(CommandClient& client, wdm::BoardBus& bus, const VxcNetwork& network) {
  const auto ok = [](const Reply& reply, const char* what) { EXPECT_EQ(reply.result, 0) << what; };
  ok(client.SendRecord(command::kCfgStart, vexo::kDspTargetNet, std::int32_t{0}), "start");
  ok(client.SendRecord(command::kSetNetConfig, vexo::kDspTargetNet, network.Header()), "header");
  for (std::size_t i = 0; i < network.outSections.size(); ++i)
    ok(client.SendRecord(command::kSetOutPdoSection, static_cast<std::uint16_t>(i), network.outSections[i]), "out section");
  for (std::size_t i = 0; i < network.inSections.size(); ++i)
    ok(client.SendRecord(command::kSetInPdoSection, static_cast<std::uint16_t>(i), network.inSections[i]), "in section");
  for (std::size_t i = 0; i < network.slaves.size(); ++i)
    ok(client.SendRecord(command::kSetSlaveConfig, static_cast<std::uint16_t>(i), network.slaves[i]), "slave");
  const auto maps = [&](std::uint8_t type, const auto& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      TEcChanMapCmd map{};
      map.MapType = type;
      map.MapIdx = static_cast<std::uint16_t>(i);
      std::memcpy(map.Map, &list[i], sizeof list[i]);
      ok(client.SendRecord(command::kSetChanMap, vexo::kDspTargetNet, map), "map");
    }
  };
  maps(0, network.diMaps);
  maps(1, network.doMaps);
  maps(2, network.aiMaps);
  maps(3, network.aoMaps);
  for (std::size_t b = 0; b < network.escdBlocks.size(); ++b)
    for (const VxcEscdItem& item : network.escdBlocks[b])
      ok(SendEscdItem(client, bus, static_cast<std::uint16_t>(b), item), "ESC data item");
  ok(client.SendRecord(command::kCfgEnd, vexo::kDspTargetNet, std::int32_t{1}), "commit");
}

}  // namespace sim::test
