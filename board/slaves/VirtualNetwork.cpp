#include "slaves/VirtualNetwork.h"

#include <algorithm>

#include "slaves/AlState.h"

namespace sim {

VirtualNetwork::VirtualNetwork(const NetworkDescription& description) : state_(al::kInit) {
  slaves_.reserve(description.slaves.size());
  for (const SlaveDescription& slave : description.slaves) slaves_.emplace_back(slave);
}

std::uint32_t VirtualNetwork::PresentCount() const {
  return static_cast<std::uint32_t>(
      std::ranges::count_if(slaves_, [](const VirtualSlave& slave) { return slave.Present(); }));
}

void VirtualNetwork::RequestState(std::uint8_t target) {
  if (!al::IsState(target)) return;
  std::uint8_t reached = target;
  for (VirtualSlave& slave : slaves_) {
    if (!slave.Present()) continue;
    slave.RequestState(target);
    // States are ordered as numbers except BOOT, which only INIT neighbours.
    if (slave.AlState() != target) reached = std::min(reached, slave.AlState());
  }
  state_ = reached;
}

}  // namespace sim
