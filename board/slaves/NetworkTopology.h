#pragma once
// How the slaves of a virtual network are cabled, resolved from its
// description: for every slave the port its master-side cable enters (its
// entry port) and, for every port, what the cable there leads to.
//
// A slave passes a frame through its ports in processing order, 0, 3, 1, 2
// and back to 0, starting at the port the frame came in on: the frame goes
// out of each open port it meets, comes back through it from the slaves
// behind, and goes on to the next; back at the entry port it returns
// towards the master. So the master's frame reaches the slaves depth-first
// along that order, which gives each slave its position; a network's
// description lists its slaves in that order.
//
// Cables: cable i (i below the slave count) is slave i's master-side cable;
// the redundancy cable, from a free port of a slave back to the board, is
// the last one when there is one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "BoardDescription.h"

namespace sim {

// The port after `port` in processing order.
constexpr int NextPort(int port) {
  constexpr int kNext[kMaxSlavePorts] = {3, 2, 0, 1};
  return kNext[port & 3];
}

// What the cable at a port leads to.
struct PortPeer {
  enum class Kind : std::uint8_t {
    None,        // no cable
    Master,      // the board (slave 0's entry port)
    Slave,       // another slave's port
    Redundancy,  // the board's second port of the network
  };
  Kind kind = Kind::None;
  std::size_t slave = 0;  // Kind::Slave: the slave at the other end
  int port = 0;           // Kind::Slave: its port
  std::size_t cable = 0;  // any kind but None
};

struct SlaveWiring {
  int ports = 2;
  int inPort = 0;
  std::array<PortPeer, kMaxSlavePorts> peers{};
  std::optional<std::size_t> parent{};  // nothing: the master
};

class NetworkTopology {
 public:
  // The wiring of `description`'s slaves, or what is wrong with it. Each
  // slave's description has passed CheckSlaveDescription.
  static std::variant<NetworkTopology, std::string> Of(const NetworkDescription& description);

  std::size_t SlaveCount() const { return slaves_.size(); }
  // `slave` below SlaveCount().
  const SlaveWiring& Slave(std::size_t slave) const { return slaves_[slave]; }
  std::size_t CableCount() const { return cableDelaysNs_.size(); }
  std::uint32_t CableDelayNs(std::size_t cable) const { return cableDelaysNs_[cable]; }
  std::optional<std::size_t> RedundancyCable() const {
    return hasRedundancy_ ? std::optional<std::size_t>(cableDelaysNs_.size() - 1) : std::nullopt;
  }

 private:
  NetworkTopology() = default;

  std::vector<SlaveWiring> slaves_;
  std::vector<std::uint32_t> cableDelaysNs_;
  bool hasRedundancy_ = false;
};

// What is wrong with the cabling of `description`, or nothing.
std::optional<std::string> CheckNetworkTopology(const NetworkDescription& description);

}  // namespace sim
