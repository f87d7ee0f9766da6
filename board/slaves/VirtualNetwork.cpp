/*
 * Keeps a set of virtual slaves, the cables between them and the state requested from the network.
 * Cable changes pass through ApplyLinks, which works out which slaves the master can still reach;
 * slaves that become present again are queued by NoteReturn. BringBackReturnedSlaves later walks
 * that queue and asks them for the last requested state. State reports the lowest state among the
 * present slaves.
 */
#include "slaves/VirtualNetwork.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "slaves/AlState.h"

namespace sim {

namespace {

// Turns a wiring fault into an exception, so that no network is constructed from a faulty
// description.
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

// The cable list takes its size from topology_, which must therefore be initialised before it. All
// cables start up.
VirtualNetwork::VirtualNetwork(const NetworkDescription& description)
    : topology_(Wired(description)), cableUp_(topology_.CableCount(), true), requested_(al::kInit), cycleState_(al::kInit) {
  slaves_.reserve(description.slaves.size());
  for (std::size_t index = 0; index < description.slaves.size(); ++index) {
    slaves_.emplace_back(Resolved(description, index));
  }
  ApplyLinks();
}

// Gives no cable for an unknown slave, a port out of range or a port with nothing connected, so
// callers need no checks of their own.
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
  // Sets a port's link from its own cable, but reachability from the whole path. In a chain of
  // slaves 0, 1 and 2, taking cable 1 down leaves 0 reachable and cuts off both 1 and 2, although
  // the cable between those two is still up.
  for (std::size_t index = 0; index < slaves_.size(); ++index) {
    const SlaveWiring& wiring = topology_.Slave(index);
    EscRegisters& registers = slaves_[index].Registers();
    for (int port = 0; port < wiring.ports; ++port) {
      const auto cable = CableAt(index, port);
      registers.SetLink(port, cable && cableUp_[*cable]);
    }
    // The cable leading from a slave towards the master carries the slave's own index.
    reachable[index] = cableUp_[index] && (!wiring.parent || reachable[*wiring.parent]);
    // Has to be read before SetReachable, otherwise a return could not be told from a slave that
    // was there all along.
    const bool wasPresent = slaves_[index].Present();
    slaves_[index].SetReachable(reachable[index]);
    NoteReturn(index, wasPresent);
  }
}

void VirtualNetwork::SetPresent(std::size_t index, bool present) {
  const bool wasPresent = slaves_[index].Present();
  slaves_[index].SetPresent(present);
  NoteReturn(index, wasPresent);
}

// Queues a slave only on the change from absent to present, and once even if it comes and goes
// repeatedly before the queue is worked off.
void VirtualNetwork::NoteReturn(std::size_t index, bool wasPresent) {
  if (!wasPresent && slaves_[index].Present() && std::ranges::find(returned_, index) == returned_.end()) {
    returned_.push_back(index);
  }
}

void VirtualNetwork::BringBackReturnedSlaves() {
  if (returned_.empty()) return;
  for (const std::size_t index : returned_) {
    // A slave that has gone again is skipped and leaves the queue too; its next return queues it
    // anew.
    VirtualSlave& slave = slaves_[index];
    // Back in INIT: only a higher state needs a walk.
    if (slave.Present() && requested_ != al::kInit) slave.RequestState(requested_);
  }
  returned_.clear();
  // The cycle state moves only when the whole network is at the requested state; otherwise it
  // keeps its value.
  if (State() == requested_) cycleState_ = requested_;
}

std::uint32_t VirtualNetwork::PresentCount() const {
  return static_cast<std::uint32_t>(
      std::ranges::count_if(slaves_, [](const VirtualSlave& slave) { return slave.Present(); }));
}

// An invalid state code changes nothing. A slave that fails does not stop the others from being
// asked, and the target is remembered even then, for slaves returning later. With no slave
// present, a request above INIT fails if the network expects slaves.
bool VirtualNetwork::RequestState(std::uint8_t target) {
  if (!al::IsState(target)) return false;
  bool reached = true;
  bool answered = false;
  for (VirtualSlave& slave : slaves_) {
    if (!slave.Present()) continue;
    answered = true;
    if (!slave.RequestState(target)) reached = false;
  }
  requested_ = target;
  returned_.clear();  // every present slave was asked
  cycleState_ = State();
  return reached && (answered || target == al::kInit || !ExpectsSlaves());
}

// With one slave in OP and another in SAFE-OP the result is SAFE-OP. Absent slaves do not count;
// when none is present, a network expecting slaves reads INIT and one expecting none reads the
// requested state.
std::uint8_t VirtualNetwork::State() const {
  std::optional<std::uint8_t> lowest;
  for (const VirtualSlave& slave : slaves_) {
    if (!slave.Present()) continue;
    const std::uint8_t state = slave.AlState();
    if (!lowest || al::Rank(state) < al::Rank(*lowest)) lowest = state;
  }
  if (lowest) return *lowest;
  return ExpectsSlaves() ? al::kInit : requested_;
}

}  // namespace sim
