#pragma once
// Drive features of one axis the board keeps besides its motion: the
// automatic torque limit (the board holds its settings and answers them
// back) and the multi-step
// torque sequence, which the board runs: the axis goes under torque
// control at the start torque, and each step in turn sets its torque once
// its reference axis's command position is at or above (comparison 0) or
// at or below (comparison 1) the step's reference position (that axis's
// user units); after the last step the torque stays until the sequence is
// stopped.

#include <array>
#include <cstdint>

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
