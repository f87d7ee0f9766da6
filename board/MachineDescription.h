#pragma once
// The machine around one axis of a simulated servo drive, as a board
// description gives it: the home switch, the two limit switches, the
// encoder's index pulses, the edges of the two touch-probe inputs and how
// closely the motor follows its position target. Positions are the motor's
// own counts (the axis's counts before any homing shifts them).
//
// The defaults make a machine every homing procedure of the board and of
// the drive finds home on, from either side of the switch: a home switch
// from 500 to 1500 counts, limit switches at -30000 and 30000 (a search
// running away from the switch turns at a limit), an index pulse every 250
// counts at 125 + k x 250 (never on a switch edge), touch probe 0 active
// from 2000 to 2600 counts and probe 1 from -2600 to -2000, and a position
// loop lagging by a time constant of 500 us.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct HomeSwitchDescription {
  std::int32_t position = 500;  // where the cam starts
  std::int32_t width = 1000;    // counts, at least 1
  bool activeLow = false;       // the drive's input reads 0 on the cam
  friend bool operator==(const HomeSwitchDescription&, const HomeSwitchDescription&) = default;
};

struct IndexPulseDescription {
  std::int32_t spacing = 250;  // counts between pulses; 0: one pulse only
  std::int32_t phase = 125;    // where one of them lies
  friend bool operator==(const IndexPulseDescription&, const IndexPulseDescription&) = default;
};

// An edge of a machine input: moving in the positive direction, the input
// becomes active at a rising edge and inactive past a falling one.
struct InputEdge {
  std::int32_t position = 0;
  bool rising = true;
  friend bool operator==(const InputEdge&, const InputEdge&) = default;
};

inline constexpr int kMachineProbes = 2;
// Longest time constant of the position loop, in microseconds.
inline constexpr std::uint32_t kMaxServoLagUs = 1'000'000;
// The position loop's time constant when a description gives none, in microseconds.
extern const std::uint32_t kDefaultServoLagUs;
// Most edges one probe input may have.
inline constexpr std::size_t kMaxProbeEdges = 16;

struct AxisMachine {
  std::optional<HomeSwitchDescription> homeSwitch{HomeSwitchDescription{}};
  // Active at and below (negative) or at and above (positive) the position.
  std::optional<std::int32_t> negativeLimit{-30000};
  std::optional<std::int32_t> positiveLimit{30000};
  std::optional<IndexPulseDescription> index{IndexPulseDescription{}};
  // In position order; rising and falling edges alternate.
  std::array<std::vector<InputEdge>, kMachineProbes> probes{
      std::vector<InputEdge>{{2000, true}, {2600, false}},
      std::vector<InputEdge>{{-2600, true}, {-2000, false}}};
  // Time constant of the position loop: the motor reaches a target step
  // to within 1/e in this time; 0 follows the target exactly.
  std::uint32_t servoLagUs = kDefaultServoLagUs;
  friend bool operator==(const AxisMachine&, const AxisMachine&) = default;
};

// What is wrong with the edges of one input, or nothing.
std::optional<std::string> CheckInputEdges(std::span<const InputEdge> edges);
// What is wrong with a machine, or nothing.
std::optional<std::string> CheckAxisMachine(const AxisMachine& machine);

}  // namespace sim
