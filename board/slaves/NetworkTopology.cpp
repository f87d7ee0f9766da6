/*
 * Turns a list of slave descriptions into port-by-port wiring, or into a text that says what is
 * wrong. Slaves are cabled one at a time, each to a slave listed before it, and both ends of a
 * cable are recorded, so the wiring built so far shows which ports later slaves may still use. The
 * redundancy cable is placed once all slaves have theirs. Last, a walk along the frame's path
 * checks that the list is in the order the frame reaches the slaves.
 */
#include "slaves/NetworkTopology.h"

#include <utility>

namespace sim {

namespace {

std::string SlaveName(std::size_t slave) { return "slave " + std::to_string(slave); }
std::string PortName(std::size_t slave, int port) { return SlaveName(slave) + " port " + std::to_string(port); }

// The range tests come first because they guard the array index. A slave's entry port does not
// count as free, since its kind is set before a later slave can ask for it.
bool Free(const SlaveWiring& wiring, int port) {
  return port >= 0 && port < wiring.ports && wiring.peers[static_cast<std::size_t>(port)].kind == PortPeer::Kind::None;
}

// Where a slave's cable comes from when its description does not say: the
// previous slave's port 1, or its first free port in processing order.
std::optional<int> DefaultUpstreamPort(const SlaveWiring& previous) {
  if (Free(previous, 1)) return 1;
  // Starting behind the entry port leaves that port out. With entry port 1 the order is 2, 0, 3; a
  // slave with two ports fails the test at 2 and gives 0.
  for (int port = NextPort(previous.inPort); port != previous.inPort; port = NextPort(port)) {
    if (Free(previous, port)) return port;
  }
  return std::nullopt;
}

// The slaves in the order the master's frame reaches them, every port open.
void Visit(const std::vector<SlaveWiring>& slaves, std::size_t slave, std::vector<std::size_t>& order) {
  order.push_back(slave);
  const SlaveWiring& wiring = slaves[slave];
  // Leaving out the entry port keeps the walk from going back to the parent, so the recursion ends
  // at slaves with nothing behind them.
  for (int port = NextPort(wiring.inPort); port != wiring.inPort; port = NextPort(port)) {
    const PortPeer& peer = wiring.peers[static_cast<std::size_t>(port)];
    if (peer.kind == PortPeer::Kind::Slave) Visit(slaves, peer.slave, order);
  }
}

}  // namespace

std::variant<NetworkTopology, std::string> NetworkTopology::Of(const NetworkDescription& description) {
  NetworkTopology topology;
  const std::size_t count = description.slaves.size();
  topology.slaves_.resize(count);
  topology.cableDelaysNs_.reserve(count + 1);
  for (std::size_t slave = 0; slave < count; ++slave) {
    const SlaveDescription& described = description.slaves[slave];
    SlaveWiring& wiring = topology.slaves_[slave];
    wiring.ports = described.ports;
    wiring.inPort = described.inPort;
    // One delay is added per slave, before any way out of the loop body, so that a cable's index
    // equals its slave's.
    topology.cableDelaysNs_.push_back(described.cableDelayNs.value_or(description.cableDelayNs));
    PortPeer& own = wiring.peers[static_cast<std::size_t>(wiring.inPort)];
    own.cable = slave;
    if (slave == 0) {
      if (described.from) return SlaveName(0) + " is cabled to the board; its cable cannot come from a slave";
      own.kind = PortPeer::Kind::Master;
      continue;
    }
    PortRef from{slave - 1, 0};
    if (described.from) {
      from = *described.from;
      // Only earlier slaves are wired already. This test also keeps the index below in range and
      // rules out loops in the cabling.
      if (from.slave >= slave) {
        return SlaveName(slave) + "'s cable comes from " + SlaveName(from.slave) +
               ", which is not listed before it";
      }
      if (!Free(topology.slaves_[from.slave], from.port)) {
        return SlaveName(slave) + "'s cable comes from " + PortName(from.slave, from.port) +
               (from.port >= topology.slaves_[from.slave].ports ? ", which that slave lacks" : ", which is taken");
      }
    } else {
      const auto port = DefaultUpstreamPort(topology.slaves_[slave - 1]);
      if (!port) return SlaveName(slave - 1) + " has no free port for " + SlaveName(slave) + "'s cable";
      from.port = *port;
    }
    own.kind = PortPeer::Kind::Slave;
    own.slave = from.slave;
    own.port = from.port;
    wiring.parent = from.slave;
    // Recording the upstream end makes that port taken for the slaves that follow.
    topology.slaves_[from.slave].peers[static_cast<std::size_t>(from.port)] =
        PortPeer{PortPeer::Kind::Slave, slave, wiring.inPort, slave};
  }
  if (description.redundancy) {
    const PortRef end = *description.redundancy;
    if (end.slave >= count) return "the redundancy cable comes from " + SlaveName(end.slave) + ", which is not there";
    if (!Free(topology.slaves_[end.slave], end.port)) {
      return "the redundancy cable comes from " + PortName(end.slave, end.port) + ", which is not free";
    }
    // The slaves' cables have the indexes 0 to count - 1, so this one gets count, matching the
    // delay added next.
    topology.slaves_[end.slave].peers[static_cast<std::size_t>(end.port)] =
        PortPeer{PortPeer::Kind::Redundancy, 0, 0, count};
    topology.cableDelaysNs_.push_back(description.cableDelayNs);
    topology.hasRedundancy_ = true;
  }
  if (count > 0) {
    std::vector<std::size_t> order;
    order.reserve(count);
    Visit(topology.slaves_, 0, order);
    for (std::size_t position = 0; position < order.size(); ++position) {
      // With entry port 0 on slave 0, slave 1 at its port 1 and slave 2 at its port 3, the walk
      // gives 0, 2, 1, as port 3 comes before port 1; position 1 then names slave 2.
      if (order[position] != position) {
        return "the frame reaches " + SlaveName(order[position]) + " at position " + std::to_string(position) +
               ": list the slaves in the order the frame reaches them";
      }
    }
  }
  return topology;
}

std::optional<std::string> CheckNetworkTopology(const NetworkDescription& description) {
  auto topology = NetworkTopology::Of(description);
  if (auto* fault = std::get_if<std::string>(&topology)) return std::move(*fault);
  return std::nullopt;
}

}  // namespace sim
