// The axes' position compare outputs, the maps' path triggers and sensor
// slow-downs: the compares and triggers
// run once the engines have advanced, so that an output is set in the very
// cycle whose command count passes its position (and leaves the board with
// that cycle's process data); the slow-down inputs are read before the
// cycle, from the input image the last cycle left, or the board's own inputs.

#include <cmath>

#include "firmware/DriveAxes.h"
#include "firmware/InputPoint.h"
#include "hw/BoardLayout.h"

namespace sim {

namespace {

constexpr std::uint32_t kByteMask = 0x3FFF;
constexpr unsigned kKindShift = 14;
constexpr std::uint32_t kKindOnboard = 2;
constexpr unsigned kBitShift = 16;

// An output point, addressed as the input points are (InputPoint.h): an
// image byte plus the whole bytes of the bit number, or an on-board channel.
struct Point {
  bool onboard;
  std::uint32_t byte;  // image byte (0 for an on-board point)
  std::uint32_t bit;   // bit of the byte (0-7), or on-board channel
};

Point PointOf(std::uint32_t logBitAddr) {
  const std::uint32_t high = logBitAddr >> kBitShift;
  if (((logBitAddr >> kKindShift) & 3u) == kKindOnboard) return {true, 0u, high};
  return {false, (logBitAddr & kByteMask) + high / 8u, high % 8u};
}

}  // namespace

motion::PositionCompare* DriveAxes::Compare(int axis) {
  return Served(axis) ? &axes_[static_cast<std::size_t>(axis)].compare : nullptr;
}

motion::SensorSlowDown* DriveAxes::SlowDown(int axis) {
  return Served(axis) ? &axes_[static_cast<std::size_t>(axis)].slowDown : nullptr;
}

bool DriveAxes::RestoreSpeed(int axis) {
  if (!Served(axis)) return false;
  Axis& entry = axes_[static_cast<std::size_t>(axis)];
  entry.slowDown.Cancel();
  entry.motion.RestoreSpeed();
  return true;
}

void DriveAxes::RunCompares(MemoryArea& processData, OutputBitEvents& events, OnboardIo& onboard) {
  for (int index = 0; index < kMaxAxes; ++index) {
    if (!Served(index)) continue;
    Axis& axis = axes_[static_cast<std::size_t>(index)];
    if (axis.compare.Comparing()) {
      const double period = period_;
      axis.compare.Run(axis.motion.CommandCount(), axis.motion.FeedbackCount(), axis.unitDistance,
                       axis.motion.RingCounts(),
                       [period](std::uint16_t onTime) { return motion::PulseCycles(onTime, period); });
    } else {
      axis.compare.Idle();
    }
    for (motion::CompareOutput* output : {&axis.compare.OneShot(), &axis.compare.Continuous()}) {
      // The board drives the point while the compare is enabled or its
      // output is on, and leaves it at the level last driven.
      if (output->Enabled() || output->On() || output->written) DriveCompareOutput(*output, processData, events, onboard);
    }
  }
}

void DriveAxes::RunPathTriggers(OnboardIo& onboard) {
  const std::uint8_t triggered = maps_.TakeTriggeredOutputs();
  if (triggered != 0 && (onboard.Outputs() | triggered) != onboard.Outputs()) {
    onboard.SetOutputs(static_cast<std::uint8_t>(onboard.Outputs() | triggered));
  }
}

void DriveAxes::DriveCompareOutput(motion::CompareOutput& output, MemoryArea& processData, OutputBitEvents& events,
                                   OnboardIo& onboard) {
  const motion::CompareChannel& channel = output.Channel();
  const bool level = output.On() != (channel.logic != 0);
  if (output.written == level && output.writtenTo == channel.logBitAddr) return;
  output.written = level;
  output.writtenTo = channel.logBitAddr;
  const Point point = PointOf(channel.logBitAddr);
  if (point.onboard) {
    if (point.bit >= 8) return;
    const auto mask = static_cast<std::uint8_t>(1u << point.bit);
    const auto outputs = static_cast<std::uint8_t>(level ? onboard.Outputs() | mask : onboard.Outputs() & ~mask);
    if (outputs != onboard.Outputs()) onboard.SetOutputs(outputs);
    return;
  }
  if (point.byte >= layout::kImageSize || point.bit >= 8) return;
  std::uint8_t value = 0;
  if (!processData.Read(layout::kOutputImage + point.byte, std::span(&value, 1))) return;
  const auto mask = static_cast<std::uint8_t>(1u << point.bit);
  const auto changed = static_cast<std::uint8_t>(level ? value | mask : value & ~mask);
  if (changed == value) return;  // the image has the level already: nothing to tell
  value = changed;
  processData.Write(layout::kOutputImage + point.byte, std::span(&value, 1));
  // The host's image follows, so that its next transfer keeps the bit.
  events.Queue({static_cast<std::uint16_t>(point.byte), static_cast<std::uint16_t>(point.bit), level ? 1u : 0u});
}

void DriveAxes::RunSlowDowns(const MemoryArea& processData, std::uint8_t onboardInputs) {
  for (int index = 0; index < kMaxAxes; ++index) {
    if (!Served(index)) continue;
    Axis& axis = axes_[static_cast<std::size_t>(index)];
    if (!axis.slowDown.HasInput()) continue;
    const bool level = PointReadsSet(axis.slowDown.Settings().logBitAddr, processData, onboardInputs);
    const double offsetCounts = std::fabs(axis.slowDown.Settings().offset) * std::fabs(static_cast<double>(axis.unitDistance));
    switch (axis.slowDown.Run(level, axis.motion.CommandPosition(), axis.motion.Moving(), offsetCounts)) {
      case motion::SensorSlowDown::Action::SlowDown:
        axis.motion.SlowDown(axis.slowDown.Settings().speed * static_cast<double>(axis.unitSpeed));
        break;
      case motion::SensorSlowDown::Action::Restore: axis.motion.RestoreSpeed(); break;
      case motion::SensorSlowDown::Action::None: break;
    }
  }
}

}  // namespace sim
