/*
 * Checks the description of the machine around an axis and returns the first fault found as text,
 * or nothing; it changes nothing itself.
 */
#include "MachineDescription.h"

#include <limits>

namespace sim {

// Defined here rather than in the header, so other sources read it at run time. The constant
// initializer sets it before any dynamic initialization.
extern const std::uint32_t kDefaultServoLagUs = 500;

std::optional<std::string> CheckInputEdges(std::span<const InputEdge> edges) {
  if (edges.size() > kMaxProbeEdges) return "more than " + std::to_string(kMaxProbeEdges) + " edges";
  // Starts at the second edge, so an empty list or a single edge passes. Equal positions are
  // refused too.
  for (std::size_t k = 1; k < edges.size(); ++k) {
    if (!(edges[k - 1].position < edges[k].position)) return std::string("edges are listed in rising position order");
    if (edges[k - 1].rising == edges[k].rising) return std::string("rising and falling edges take turns");
  }
  return std::nullopt;
}

std::optional<std::string> CheckAxisMachine(const AxisMachine& machine) {
  if (const auto& cam = machine.homeSwitch) {
    if (cam->width < 1) return "a home switch is at least 1 count wide, not " + std::to_string(cam->width);
    // Added in 64 bits, as the sum may not fit 32: 2147483000 + 1000 is refused.
    if (std::int64_t{cam->position} + cam->width > std::numeric_limits<std::int32_t>::max()) {
      return "a home switch from " + std::to_string(cam->position) + " " + std::to_string(cam->width) +
             " counts wide ends past the counts' range";
    }
  }
  // Compared when both switches exist; either may be absent.
  if (machine.negativeLimit && machine.positiveLimit && !(*machine.negativeLimit < *machine.positiveLimit)) {
    return "the negative limit switch (" + std::to_string(*machine.negativeLimit) +
           ") is not below the positive one (" + std::to_string(*machine.positiveLimit) + ")";
  }
  if (machine.index && machine.index->spacing < 0) {
    return "index pulses are 0 or more counts apart, not " + std::to_string(machine.index->spacing);
  }
  for (std::size_t probe = 0; probe < machine.probes.size(); ++probe) {
    if (auto fault = CheckInputEdges(machine.probes[probe])) return "touch probe " + std::to_string(probe) + ": " + *fault;
  }
  if (machine.servoLagUs > kMaxServoLagUs) {
    return "a servo lag of " + std::to_string(machine.servoLagUs) + " us is more than " +
           std::to_string(kMaxServoLagUs);
  }
  return std::nullopt;
}

}  // namespace sim
