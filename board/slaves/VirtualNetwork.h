#pragma once
// The virtual segment of one network: its slaves in line order and the
// network's AL state. Not thread-safe: the network's engine guards it.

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

 private:
  std::vector<VirtualSlave> slaves_;
  std::uint8_t state_;
};

}  // namespace sim
