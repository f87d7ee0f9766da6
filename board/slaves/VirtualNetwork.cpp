#include "slaves/VirtualNetwork.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "slaves/AlState.h"

namespace sim {

namespace {

NetworkTopology Wired(const NetworkDescription& description) {
  auto topology = NetworkTopology::Of(description);
  if (auto* fault = std::get_if<std::string>(&topology)) throw std::invalid_argument(*fault);
  return std::get<NetworkTopology>(std::move(topology));
}

// The slave's description with the network's defaults filled in.
SlaveDescription Resolved(const NetworkDescription& network, std::size_t index) {
  SlaveDescription slave = network.slaves[index];
  if (!slave.forwardDelayNs) slave.forwardDelayNs = network.forwardDelayNs;
  if (!slave.cableDelayNs) slave.cableDelayNs = network.cableDelayNs;
  if (!slave.clockOffsetNs) slave.clockOffsetNs = VirtualNetwork::DefaultClockOffsetNs(index);
  return slave;
}

}  // namespace

VirtualNetwork::VirtualNetwork(const NetworkDescription& description)
    : topology_(Wired(description)), cableUp_(topology_.CableCount(), true), requested_(al::kInit), cycleState_(al::kInit) {
  slaves_.reserve(description.slaves.size());
  for (std::size_t index = 0; index < description.slaves.size(); ++index) {
    slaves_.emplace_back(Resolved(description, index));
  }
  ApplyLinks();
}

std::optional<std::size_t> VirtualNetwork::CableAt(std::size_t slave, int port) const {
  if (slave >= slaves_.size() || port < 0 || port >= topology_.Slave(slave).ports) return std::nullopt;
  const PortPeer& peer = topology_.Slave(slave).peers[static_cast<std::size_t>(port)];
  if (peer.kind == PortPeer::Kind::None) return std::nullopt;
  return peer.cable;
}

bool VirtualNetwork::SetLink(std::size_t slave, int port, bool up) {
  const auto cable = CableAt(slave, port);
  if (!cable) return false;
  cableUp_[*cable] = up;
  ApplyLinks();
  return true;
}

void VirtualNetwork::ApplyLinks() {
  // Whether the cables from the master to each slave are up; parents come
  // before their children.
  std::vector<bool> reachable(slaves_.size(), false);
  for (std::size_t index = 0; index < slaves_.size(); ++index) {
    const SlaveWiring& wiring = topology_.Slave(index);
    EscRegisters& registers = slaves_[index].Registers();
    for (int port = 0; port < wiring.ports; ++port) {
      const auto cable = CableAt(index, port);
      registers.SetLink(port, cable && cableUp_[*cable]);
    }
    reachable[index] = cableUp_[index] && (!wiring.parent || reachable[*wiring.parent]);
    slaves_[index].SetReachable(reachable[index]);
  }
}

std::uint32_t VirtualNetwork::PresentCount() const {
  return static_cast<std::uint32_t>(
      std::ranges::count_if(slaves_, [](const VirtualSlave& slave) { return slave.Present(); }));
}

bool VirtualNetwork::RequestState(std::uint8_t target) {
  if (!al::IsState(target)) return false;
  bool reached = true;
  for (VirtualSlave& slave : slaves_) {
    if (slave.Present() && !slave.RequestState(target)) reached = false;
  }
  requested_ = target;
  cycleState_ = State();
  return reached;
}

std::uint8_t VirtualNetwork::State() const {
  std::optional<std::uint8_t> lowest;
  for (const VirtualSlave& slave : slaves_) {
    if (!slave.Present()) continue;
    const std::uint8_t state = slave.AlState();
    if (!lowest || al::Rank(state) < al::Rank(*lowest)) lowest = state;
  }
  return lowest.value_or(requested_);
}

}  // namespace sim
