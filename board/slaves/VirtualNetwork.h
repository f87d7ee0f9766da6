#pragma once
// The virtual segment of one network: its slaves in position order, the
// cables between them (see NetworkTopology), the network's AL state and its
// distributed clocks. Not thread-safe: the network's engine guards it.
//
// A cable taken down cuts off every slave behind it (they answer nothing
// until it is up again), and each end that loses its link counts a lost
// link. The board does not serve slaves from its redundancy port: a broken
// line stays broken.
//
// Distributed clocks. The network keeps a time of its own in nanoseconds;
// every frame the board sends (each datagram is one) leaves the master
// kFramePeriodNs after the one before. A frame passes each slave as
// NetworkTopology describes, taking the slave's forward delay from a port
// to the next open one and a cable's delay from one end to the other; it
// goes out only through ports whose loop is open towards an open port at
// the other end (or out to the board's redundancy port, where it leaves
// the network: nothing behind sees it come back). A slave whose
// controller was asked by the frame (a write to 0x0900) latches, in its
// local time, when the frame reached each port and when it came in through
// its entry port (the processing unit's time); each frame also shows every
// clock's system time as it passes (0x0910). The reference clock is the
// first present slave with a distributed clock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "BoardDescription.h"
#include "slaves/NetworkTopology.h"
#include "slaves/VirtualSlave.h"

namespace sim {

// When a frame that left the master at 0 reached each port of each slave.
using PortArrivals = std::array<std::optional<std::int64_t>, esc::kPorts>;

class VirtualNetwork {
 public:
  static constexpr std::int64_t kStartTimeNs = 1'000'000'000;
  static constexpr std::int64_t kFramePeriodNs = 100'000;
  // A slave's clock offset when its description gives none.
  static constexpr std::int64_t DefaultClockOffsetNs(std::size_t slave) {
    return static_cast<std::int64_t>(slave + 1) * 1'000'003;
  }

  // `description` passed CheckBoardDescription (std::invalid_argument otherwise).
  explicit VirtualNetwork(const NetworkDescription& description);

  std::size_t SlaveCount() const { return slaves_.size(); }
  // `index` below SlaveCount().
  VirtualSlave& Slave(std::size_t index) { return slaves_[index]; }
  const VirtualSlave& Slave(std::size_t index) const { return slaves_[index]; }
  std::vector<VirtualSlave>& Slaves() { return slaves_; }
  const NetworkTopology& Topology() const { return topology_; }

  // Slaves physically present in the segment.
  std::uint32_t PresentCount() const;
  // Plugs a slave in or out. `index` below SlaveCount().
  void SetPresent(std::size_t index, bool present);
  // The slaves the network's configuration counts (0: none). A network
  // expects slaves when its segment or its configuration has any.
  void SetConfiguredSlaves(std::size_t count) { configured_ = count; }
  bool ExpectsSlaves() const { return !slaves_.empty() || configured_ != 0; }

  // Moves every present slave towards `target` (a valid AL state) and keeps
  // `target` as the state the network is requested to. True when every
  // present slave reached it; false when one stopped short (it refused a
  // step; its AL status tells why), or when the network expects slaves and
  // none is present for a state above INIT (nothing answers).
  bool RequestState(std::uint8_t target);
  // The network's AL state: the lowest state a present slave is in, however
  // it got there (a network request, a request to the slave alone, a write
  // to its AL control, a slave that came back in INIT); with no slave
  // present, INIT when the network expects slaves, else the state last
  // requested. BOOT counts as below PRE-OP.
  std::uint8_t State() const;
  // The state the master runs the network's cycle in: what its last request
  // reached (the network's state right after that request), or the state
  // requested once slaves that came back have all brought it there.
  std::uint8_t CycleState() const { return cycleState_; }
  // Slaves that came back (plugged in again, or their link restored) since
  // the last request or call are brought to the state the network is
  // requested to, as a master does when a slave reappears; one that refuses
  // a step shows it as any refusal. Once every present slave is in that
  // state, the network's cycle runs in it. Costs nothing when none came back.
  void BringBackReturnedSlaves();

  // Takes the cable at `port` of slave `slave` down or up again, with its
  // other end. False for a port that has no cable (nothing there, a port
  // the controller does not have).
  bool SetLink(std::size_t slave, int port, bool up);

  // --- Distributed clocks.
  // A frame goes out: the network's time moves on by a frame and every
  // clock the frame passes shows its system time. Then the frame's
  // datagrams run, then EndFrame latches the receive times they asked for.
  void BeginFrame();
  void EndFrame();
  // When the latest frame left the master.
  std::int64_t Now() const { return now_; }
  // Where the master's frame goes as the network stands (see above); one
  // entry per slave.
  std::vector<PortArrivals> PassFrame() const;
  // The reference clock: the first present slave with a distributed clock
  // that the frame reaches.
  std::optional<std::size_t> ReferenceClock() const;
  // Per slave, how much later the frame enters it than it enters the
  // reference clock; nothing for a slave it does not reach (or without a
  // reference clock).
  std::vector<std::optional<std::int64_t>> PropagationDelays() const;
  // The system time slave `slave`'s clock shows at network time `ns`.
  std::optional<std::uint64_t> SystemTime(std::size_t slave, std::int64_t ns) const;

 private:
  void ApplyLinks();
  // Notes the slave for BringBackReturnedSlaves when it has come back.
  void NoteReturn(std::size_t index, bool wasPresent);
  // The cable at a slave's port, when there is one.
  std::optional<std::size_t> CableAt(std::size_t slave, int port) const;
  bool PassesOut(std::size_t slave, int port) const;
  std::optional<std::int64_t> Visit(std::size_t slave, std::int64_t arrival, std::vector<PortArrivals>& arrivals) const;
  std::optional<std::size_t> ReferenceAmong(const std::vector<PortArrivals>& arrivals) const;

  NetworkTopology topology_;
  std::vector<VirtualSlave> slaves_;
  std::vector<bool> cableUp_;  // one per cable of the topology
  std::uint8_t requested_;   // the state last requested
  std::uint8_t cycleState_;  // what that request reached
  std::size_t configured_ = 0;
  std::vector<std::size_t> returned_;  // slaves that came back, not yet brought to requested_
  std::int64_t now_ = kStartTimeNs;
  std::vector<PortArrivals> lastPassage_;  // the current frame's, between BeginFrame and EndFrame
};

}  // namespace sim
