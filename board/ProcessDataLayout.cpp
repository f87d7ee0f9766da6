/*
 * Gives slaves without mappings their place in a network's input and output images. Two cursors
 * start behind the explicit mappings and move on as each unmapped slave takes its bytes in line
 * order; the new mappings are staged and stored only once everything fits. WithProcessDataLaidOut
 * runs this per network on its own copy of the description and turns a fault into an exception.
 */
#include "ProcessDataLayout.h"

#include <algorithm>
#include <stdexcept>

namespace sim {

using Direction = FmmuMapping::Direction;

namespace {

// First free logical address behind the mappings of `direction`.
std::uint64_t EndOfMapped(const NetworkDescription& network, Direction direction) {
  // This start value stands when nothing is mapped in the direction. Gaps below the highest end
  // are not reused: outputs at 0-9 and 50-59 give 60.
  std::uint64_t end = direction == Direction::Input ? layout::kInputAddressBias : 0;
  for (const SlaveDescription& slave : network.slaves) {
    for (const FmmuMapping& mapping : slave.mappings) {
      if (mapping.direction == direction) end = std::max(end, std::uint64_t{mapping.logicalAddress} + mapping.length);
    }
  }
  return end;
}

}  // namespace

std::optional<std::string> LayOutProcessData(NetworkDescription& network) {
  std::uint64_t nextOutput = EndOfMapped(network, Direction::Output);
  std::uint64_t nextInput = EndOfMapped(network, Direction::Input);
  std::vector<std::vector<FmmuMapping>> placed(network.slaves.size());
  for (std::size_t index = 0; index < network.slaves.size(); ++index) {
    const SlaveDescription& slave = network.slaves[index];
    // Must come before ProcessDataOf, which takes the axis count and analog bits unchecked.
    if (auto fault = CheckSlaveDescription(slave)) return "slave " + std::to_string(index) + ": " + *fault;
    // One mapping in either direction is enough to leave the slave as it is.
    if (!slave.mappings.empty()) continue;
    const ProcessDataSize size = ProcessDataOf(slave);
    if (size.outputs > 0) {
      placed[index].push_back({static_cast<std::uint32_t>(nextOutput), size.outputs, kOutputRam, Direction::Output});
      nextOutput += size.outputs;
    }
    if (size.inputs > 0) {
      placed[index].push_back({static_cast<std::uint32_t>(nextInput), size.inputs, kInputRam, Direction::Input});
      nextInput += size.inputs;
    }
  }
  // The 64-bit cursors keep the full sums, so an overflow shows here, before any staged mapping is
  // stored.
  if (nextOutput > layout::kImageSize || nextInput > layout::kInputAddressBias + layout::kImageSize) {
    return "the process data of " + std::to_string(network.slaves.size()) + " slaves exceed the " +
           std::to_string(layout::kImageSize) + "-byte images";
  }
  for (std::size_t index = 0; index < network.slaves.size(); ++index) {
    if (!placed[index].empty()) network.slaves[index].mappings = std::move(placed[index]);
  }
  return std::nullopt;
}

BoardDescription WithProcessDataLaidOut(BoardDescription description) {
  for (std::size_t network = 0; network < description.networks.size(); ++network) {
    if (auto fault = LayOutProcessData(description.networks[network])) {
      throw std::invalid_argument("network " + std::to_string(network) + ": " + *fault);
    }
  }
  return description;
}

}  // namespace sim
