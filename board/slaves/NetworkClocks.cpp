// The distributed clocks of a virtual network: where a frame goes through
// the slaves and when it reaches each port, the receive times it latches
// and the system times it shows (see VirtualNetwork.h).

#include "slaves/VirtualNetwork.h"

namespace sim {

// Whether a frame goes out of this port to a neighbour or turns round inside the slave. A link
// needs both ends: this loop open, the cable up, and the neighbour present with its facing port
// open. For the redundancy port only the near end and the cable are checked.
bool VirtualNetwork::PassesOut(std::size_t slave, int port) const {
  const VirtualSlave& self = slaves_[slave];
  if (self.Registers().LoopClosed(port)) return false;
  const auto cable = CableAt(slave, port);
  if (!cable || !cableUp_[*cable]) return false;
  const PortPeer& peer = topology_.Slave(slave).peers[static_cast<std::size_t>(port)];
  switch (peer.kind) {
    case PortPeer::Kind::Redundancy:
      return true;
    case PortPeer::Kind::Slave: {
      const VirtualSlave& other = slaves_[peer.slave];
      return other.Present() && !other.Registers().LoopClosed(peer.port);
    }
    default:
      return false;
  }
}

// The frame enters `slave` at `arrival` through its entry port; returns when
// it leaves the slave back towards the master, or nothing once it has left
// the network through the redundancy port.
std::optional<std::int64_t> VirtualNetwork::Visit(std::size_t slave, std::int64_t arrival,
                                                  std::vector<PortArrivals>& arrivals) const {
  const SlaveWiring& wiring = topology_.Slave(slave);
  const std::int64_t forward = slaves_[slave].ForwardDelayNs();
  arrivals[slave][static_cast<std::size_t>(wiring.inPort)] = arrival;
  // Visits the slaves depth first, with each neighbour's whole branch finished before the next
  // port is tried. Example with forward delays of 300 and a cable of 10: entering at 1000, the
  // frame leaves for the neighbour at 1300 and gets there at 1310; that neighbour, with nothing
  // behind it, sends it back at 1610. It is back here at 1620 and leaves through the entry port at
  // 1920.
  std::int64_t time = arrival;
  int port = wiring.inPort;
  for (;;) {
    int next = NextPort(port);
    while (next != wiring.inPort && !PassesOut(slave, next)) next = NextPort(next);
    // The forward delay is charged for each passage from one port to the next used one, including
    // the last one back to the entry port.
    const std::int64_t departure = time + forward;
    if (next == wiring.inPort) return departure;
    const PortPeer& peer = wiring.peers[static_cast<std::size_t>(next)];
    if (peer.kind == PortPeer::Kind::Redundancy) return std::nullopt;
    const std::int64_t cable = topology_.CableDelayNs(peer.cable);
    const auto back = Visit(peer.slave, departure + cable, arrivals);
    // Once the frame has left through the redundancy port, no slave on the way back gets a return
    // time, but the arrivals already recorded stay.
    if (!back) return std::nullopt;
    time = *back + cable;
    arrivals[slave][static_cast<std::size_t>(next)] = time;
    port = next;
  }
}

std::vector<PortArrivals> VirtualNetwork::PassFrame() const {
  std::vector<PortArrivals> arrivals(slaves_.size());
  if (slaves_.empty()) return arrivals;
  const VirtualSlave& first = slaves_[0];
  if (!first.Present() || first.Registers().LoopClosed(topology_.Slave(0).inPort)) return arrivals;
  // Times count from the frame's start at 0; callers that need absolute times add now_.
  Visit(0, topology_.CableDelayNs(0), arrivals);
  return arrivals;
}

// Picks the lowest-numbered slave that the frame reached, that is present and that has distributed
// clocks. An empty result means there is no reference.
std::optional<std::size_t> VirtualNetwork::ReferenceAmong(const std::vector<PortArrivals>& arrivals) const {
  for (std::size_t slave = 0; slave < slaves_.size(); ++slave) {
    const bool reached = arrivals[slave][static_cast<std::size_t>(topology_.Slave(slave).inPort)].has_value();
    if (reached && slaves_[slave].Present() && slaves_[slave].Dc() != DcKind::None) return slave;
  }
  return std::nullopt;
}

std::optional<std::size_t> VirtualNetwork::ReferenceClock() const { return ReferenceAmong(PassFrame()); }

std::vector<std::optional<std::int64_t>> VirtualNetwork::PropagationDelays() const {
  const std::vector<PortArrivals> arrivals = PassFrame();
  std::vector<std::optional<std::int64_t>> delays(slaves_.size());
  const auto reference = ReferenceAmong(arrivals);
  if (!reference) return delays;
  const auto entryOf = [&](std::size_t slave) {
    return arrivals[slave][static_cast<std::size_t>(topology_.Slave(slave).inPort)];
  };
  // ReferenceAmong returns only slaves with an entry time, so this is never empty.
  const std::int64_t start = *entryOf(*reference);
  for (std::size_t slave = 0; slave < slaves_.size(); ++slave) {
    // A slave entered before the reference gets a negative delay: entry at 10 with the reference
    // at 310 gives -300. Slaves not reached stay empty.
    if (const auto entry = entryOf(slave)) delays[slave] = *entry - start;
  }
  return delays;
}

std::optional<std::uint64_t> VirtualNetwork::SystemTime(std::size_t slave, std::int64_t ns) const {
  if (slave >= slaves_.size()) return std::nullopt;
  // Passes a fresh frame for the reference instead of using lastPassage_, so the answer follows
  // the current state of ports and cables. With no reference the comparison is false.
  return slaves_[slave].SystemTime(ns, ReferenceClock() == slave);
}

void VirtualNetwork::BeginFrame() {
  now_ += kFramePeriodNs;
  // Kept for EndFrame, which needs this passage together with the now_ set above, so BeginFrame
  // has to run first.
  lastPassage_ = PassFrame();
  const auto reference = ReferenceAmong(lastPassage_);
  for (std::size_t slave = 0; slave < slaves_.size(); ++slave) {
    const auto& entry = lastPassage_[slave][static_cast<std::size_t>(topology_.Slave(slave).inPort)];
    if (entry) slaves_[slave].ShowSystemTime(now_ + *entry, reference == slave);
  }
}

void VirtualNetwork::EndFrame() {
  for (std::size_t slave = 0; slave < slaves_.size(); ++slave) {
    VirtualSlave& target = slaves_[slave];
    if (!target.LatchRequested()) continue;
    PortArrivals arrivals{};
    const int inPort = topology_.Slave(slave).inPort;
    // The size test covers a slave with no stored passage, as when lastPassage_ is still empty.
    if (slave < lastPassage_.size() && lastPassage_[slave][static_cast<std::size_t>(inPort)]) {
      for (std::size_t port = 0; port < arrivals.size(); ++port) {
        // Ports with no arrival stay empty in what is latched.
        if (const auto& arrival = lastPassage_[slave][port]) arrivals[port] = now_ + *arrival;
      }
      target.LatchReceiveTimes(arrivals, inPort);
    } else {
      // The request ends with this frame, so a later one that does reach the slave does not latch
      // for it.
      target.DropLatchRequest();
    }
  }
}

}  // namespace sim
