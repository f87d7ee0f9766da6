/*
 * Checks whether a board description can be simulated, and builds the default one. The check works
 * from board-wide values down to each network and its slaves, and returns at the first problem
 * with a text naming it, or nullopt when it finds none. The network count is tested early because
 * the subsystem id and the per-network rules are judged by it.
 */
#include "BoardDescription.h"

#include "firmware/CycleSource.h"
#include "ProcessDataLayout.h"
#include "slaves/NetworkTopology.h"

namespace sim {

std::optional<std::string> CheckBoardDescription(const BoardDescription& description) {
  if (description.idSwitch > 0x0F) {
    return "board ID switch " + std::to_string(description.idSwitch) + " is not a 4-bit value";
  }
  if (description.networkCount < 1 || description.networkCount > layout::kMaxNetworks) {
    return "network count " + std::to_string(description.networkCount) + " is not 1 or 2";
  }
  // An unset id skips this test. The message prints the id in decimal, so 0xA55F appears as 42335.
  if (description.subsystemId) {
    const std::uint16_t id = *description.subsystemId;
    const bool fits = description.networkCount == 2 ? id == layout::kSubsystemIdTwoNetworks
                                                    : id == 0xA55F || id == 0xA550 || id == layout::kSubsystemIdOneNetwork;
    if (!fits) {
      return "subsystem id " + std::to_string(id) + " does not fit a board with " +
             std::to_string(description.networkCount) + " network(s)";
    }
  }
  // Only an upper limit applies: a size equal to kMaxWindowSize passes, and so does 0.
  for (std::size_t window = 0; window < description.windowSizes.size(); ++window) {
    if (description.windowSizes[window] > layout::kMaxWindowSize) {
      return "window " + std::to_string(window) + " size " +
             std::to_string(description.windowSizes[window]) + " exceeds " +
             std::to_string(layout::kMaxWindowSize);
    }
  }
  // Runs to kMaxNetworks, not networkCount, so that slaves left in an unused network are reported.
  // With a count of 1, network 1 must have no slaves, and its cycle time is not looked at.
  for (int network = 0; network < layout::kMaxNetworks; ++network) {
    const NetworkDescription& net = description.networks[static_cast<std::size_t>(network)];
    const std::string where = "network " + std::to_string(network) + ": ";
    if (network >= description.networkCount) {
      if (!net.slaves.empty()) return where + "has slaves but the board has " +
                                      std::to_string(description.networkCount) + " network(s)";
      continue;
    }
    // Both limits are themselves allowed.
    if (net.cycleTime < CycleSource::kMinPeriod || net.cycleTime > CycleSource::kMaxPeriod) {
      return where + "cycle time " + std::to_string(net.cycleTime.count()) + " us is outside " +
             std::to_string(CycleSource::kMinPeriod.count()) + " to " +
             std::to_string(CycleSource::kMaxPeriod.count());
    }
    if (net.slaves.size() > static_cast<std::size_t>(layout::kMaxSlaves)) {
      return where + std::to_string(net.slaves.size()) + " slaves, at most " +
             std::to_string(layout::kMaxSlaves);
    }
    for (std::size_t slave = 0; slave < net.slaves.size(); ++slave) {
      // The prefixes add up, so a fault in the third slave reads "network 0: slave 2: " and then
      // the fault.
      if (auto fault = CheckSlaveDescription(net.slaves[slave])) {
        return where + "slave " + std::to_string(slave) + ": " + *fault;
      }
    }
    // Comes last, so the topology check sees only slaves that passed one by one.
    if (auto fault = CheckNetworkTopology(net)) return where + *fault;
  }
  return std::nullopt;
}

BoardDescription DefaultBoardDescription() {
  BoardDescription description;
  // A reference into the description, so each push_back fills network 0 directly. The layout call
  // must stay after the last one to cover all six slaves.
  std::vector<SlaveDescription>& slaves = description.networks[0].slaves;
  slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 2, 1));
  slaves.push_back(DefaultSlave(SlaveKind::ServoDrive, 1, 2));
  slaves.push_back(DefaultSlave(SlaveKind::DigitalInput16, 1, 3));
  slaves.push_back(DefaultSlave(SlaveKind::DigitalOutput16, 1, 4));
  slaves.push_back(DefaultSlave(SlaveKind::AnalogInput4, 1, 5));
  slaves.push_back(DefaultSlave(SlaveKind::AnalogOutput2, 1, 6));
  // The default layout always fits six small slaves.
  LayOutProcessData(description.networks[0]);
  return description;
}

}  // namespace sim
