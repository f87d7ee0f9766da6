#pragma once
// Drive features of one axis the board keeps besides its motion: the
// automatic torque limit and the multi-step torque sequence.
//
// While the automatic torque limit is enabled the board holds the drive's
// torque within its value (thousandths of the rated torque, in either
// direction; a negative value by its magnitude, 0 none) through the drive's
// torque limits of both directions, and gives the drive its own limits back
// once it is disabled. Both value modes take the value so; the value mode,
// the limit record, the second enable byte and the indexed entries are
// kept and answered back.
//
// The torque sequence the board runs: the axis goes under torque
// control at the start torque, and each step in turn sets its torque once
// its reference axis's command position is at or above (comparison 0) or
// at or below (comparison 1) the step's reference position (that axis's
// user units); after the last step the torque stays until the sequence is
// stopped.

#include <array>
#include <cstdint>
#include <optional>

namespace sim::motion {

struct AutoTorque {
  static constexpr std::size_t kEntries = 32;
  struct Entry {
    std::int16_t value = 0;
    std::int32_t parameter = 0;
  };
  std::uint8_t valueMode = 0;
  std::int16_t value = 0;
  std::uint32_t limitWord = 0;
  double firstLimit = 0.0;
  double secondLimit = 0.0;
  std::int32_t limitParameter = 0;
  std::uint8_t enable = 0;
  std::uint8_t secondEnable = 0;
  std::array<Entry, kEntries> entries{};
  // The drive's own torque limits (positive, negative) while the board
  // holds the drive at the automatic limit.
  std::optional<std::array<std::uint16_t, 2>> driveLimits;
};

struct TorqueSequence {
  static constexpr std::size_t kMaxSteps = 20;
  struct Step {
    std::int16_t torque = 0;
    std::uint16_t referenceAxis = 0;
    std::uint16_t comparison = 0;
    double referencePosition = 0.0;
  };
  bool running = false;
  std::size_t count = 0;
  std::size_t next = 0;  // the step whose condition is awaited
  std::array<Step, kMaxSteps> steps{};
};

struct AxisFeatures {
  AutoTorque autoTorque;
  TorqueSequence torqueSequence;
};

}  // namespace sim::motion
