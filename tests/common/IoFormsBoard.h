#pragma once
// The built-in board with a module of every other I/O form behind the
// default network's slaves: digital inputs and outputs of 8 and of 32
// channels, 12-bit unsigned analog inputs and outputs (0 to 10), 12-bit
// signed analog inputs with a gain of 0.125 and 16-bit unsigned analog
// outputs with a gain of 0.25. Only for targets that link the board.

#include <cstdint>

#include "BoardDescription.h"
#include "ProcessDataLayout.h"

namespace testing_support {

inline constexpr std::size_t kIoFormsFirstExtraSlave = 6;

inline sim::BoardDescription IoFormsBoardDescription() {
  using sim::AnalogFormat;
  using sim::SlaveKind;
  sim::BoardDescription description = sim::DefaultBoardDescription();
  auto& slaves = description.networks[0].slaves;
  const auto add = [&slaves](SlaveKind kind, AnalogFormat format = {}) {
    sim::SlaveDescription slave = sim::DefaultSlave(kind, 1, static_cast<std::uint32_t>(slaves.size() + 1));
    slave.analog = format;
    slaves.push_back(slave);
  };
  using Scale = AnalogFormat::Scale;
  add(SlaveKind::DigitalInput8);
  add(SlaveKind::DigitalOutput8);
  add(SlaveKind::DigitalInput32);
  add(SlaveKind::DigitalOutput32);
  add(SlaveKind::AnalogInput4, {12, false, Scale::Range, 0.0f, 10.0f});
  add(SlaveKind::AnalogOutput2, {12, false, Scale::Range, 0.0f, 10.0f});
  add(SlaveKind::AnalogInput4, {12, true, Scale::Gain, 0.125f, 0.0f});
  add(SlaveKind::AnalogOutput2, {16, false, Scale::Gain, 0.25f, 0.0f});
  sim::LayOutProcessData(description.networks[0]);
  return description;
}

}  // namespace testing_support
