#include "slaves/VirtualNetwork.h"

#include <algorithm>

#include "slaves/AlState.h"

namespace sim {

VirtualNetwork::VirtualNetwork(const NetworkDescription& description)
    : linkUp_(description.slaves.size(), true), state_(al::kInit) {
  slaves_.reserve(description.slaves.size());
  for (const SlaveDescription& slave : description.slaves) slaves_.emplace_back(slave);
  ApplyLinks();
}

bool VirtualNetwork::SetLink(std::size_t slave, int port, bool up) {
  if (slave >= slaves_.size() || port < 0 || port > 1) return false;
  const std::size_t link = slave + static_cast<std::size_t>(port);
  if (link >= linkUp_.size()) return false;
  linkUp_[link] = up;
  ApplyLinks();
  return true;
}

void VirtualNetwork::ApplyLinks() {
  bool reachable = true;
  for (std::size_t index = 0; index < slaves_.size(); ++index) {
    EscRegisters& registers = slaves_[index].Registers();
    registers.SetLink(0, linkUp_[index]);
    registers.SetLink(1, index + 1 < linkUp_.size() && linkUp_[index + 1]);
    reachable = reachable && linkUp_[index];
    slaves_[index].SetReachable(reachable);
  }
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
