#pragma once
// The virtual segment of one network: its slaves in line order, the links
// between them and the network's AL state. Not thread-safe: the network's
// engine guards it.
//
// The slaves form a line: the master's port reaches port 0 of slave 0, and
// port 1 of slave i reaches port 0 of slave i + 1; port 1 of the last slave
// has no link. A link taken down cuts off every slave behind it (they
// answer nothing until it is up again), and each end that loses its link
// counts a lost link.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BoardDescription.h"
#include "slaves/VirtualSlave.h"

namespace sim {

class VirtualNetwork {
 public:
  explicit VirtualNetwork(const NetworkDescription& description);

  std::size_t SlaveCount() const { return slaves_.size(); }
  // `index` below SlaveCount().
  VirtualSlave& Slave(std::size_t index) { return slaves_[index]; }
  const VirtualSlave& Slave(std::size_t index) const { return slaves_[index]; }
  std::vector<VirtualSlave>& Slaves() { return slaves_; }

  // Slaves physically present in the segment.
  std::uint32_t PresentCount() const;

  // Moves every present slave towards `target` (a valid AL state). The
  // network takes `target` when every present slave reached it, otherwise
  // the lowest state a present slave holds: the network is only as far as
  // its slowest slave.
  void RequestState(std::uint8_t target);
  std::uint8_t State() const { return state_; }

  // Takes the link at `port` of slave `slave` down or up again, with its
  // other end. False for a port that has no link to take (no neighbour
  // there, a port the controller does not have).
  bool SetLink(std::size_t slave, int port, bool up);

 private:
  // Link k joins the master (k = 0) or slave k - 1 to slave k.
  void ApplyLinks();

  std::vector<VirtualSlave> slaves_;
  std::vector<bool> linkUp_;  // one per slave: the link at its port 0
  std::uint8_t state_;
};

}  // namespace sim
