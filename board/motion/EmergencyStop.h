#pragma once
// The emergency stop of a network's axes. Two sources raise it:
//
// Hardware: up to eight digital inputs, each named by its LogBitAddr (a bit
// of the input image for kinds 0 and 1, one of the board's own inputs for
// kind 2) with an inversion flag. While the hardware emergency is enabled,
// it is active once any input has read active for the filter count of
// consecutive cycles (0 and 1: at once), and it ends once every input has
// read inactive for as many cycles.
// Software: the application sets and clears it.
//
// While either is active every axis stops, by the stop mode of the source
// (0 slowing down, 1 at once; at once when both are active and either asks
// for it), and no move, path or homing starts. The motion section's header
// shows bit 0 for the hardware and bit 1 for the software emergency.
// Not thread-safe: the network's engine guards it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim::motion {

struct EmergencyInput {
  std::uint32_t logBitAddr = 0;
  std::uint8_t invert = 0;  // non-zero: the input is active while its bit reads 0
};

inline constexpr std::uint32_t kHeaderHardwareEmergency = 1u << 0;
inline constexpr std::uint32_t kHeaderSoftwareEmergency = 1u << 1;

class EmergencyStop {
 public:
  static constexpr std::size_t kMaxInputs = 8;

  // --- Settings. False (nothing changed) for more than eight inputs, a
  // negative filter count or a stop mode other than 0 and 1.
  bool SetInputs(std::span<const EmergencyInput> inputs, std::int32_t filterCount);
  std::span<const EmergencyInput> Inputs() const { return {inputs_.data(), inputCount_}; }
  std::int32_t FilterCount() const { return filterCount_; }
  bool SetHardwareStopMode(std::uint8_t mode);
  std::uint8_t HardwareStopMode() const { return hardwareStopMode_; }
  void SetHardwareEnable(bool enable);
  bool HardwareEnabled() const { return hardwareEnabled_; }
  bool SetSoftwareStopMode(std::uint8_t mode);
  std::uint8_t SoftwareStopMode() const { return softwareStopMode_; }
  void SetSoftwareState(bool active) { softwareActive_ = active; }

  // --- Once per cycle, before the axes move: `readsSet(logBitAddr)` tells
  // whether an input's bit reads 1 now.
  template <class ReadsSet>
  void Sample(ReadsSet&& readsSet) {
    bool anyActive = false;
    for (std::size_t i = 0; i < inputCount_; ++i) {
      const EmergencyInput& input = inputs_[i];
      anyActive = anyActive || (readsSet(input.logBitAddr) != (input.invert != 0));
    }
    Filter(anyActive);
  }

  bool HardwareActive() const { return hardwareEnabled_ && hardwareActive_; }
  bool SoftwareActive() const { return softwareActive_; }
  std::uint32_t HeaderBits() const {
    return (HardwareActive() ? kHeaderHardwareEmergency : 0u) | (SoftwareActive() ? kHeaderSoftwareEmergency : 0u);
  }
  // The stop mode in force; nothing while no emergency is active.
  std::optional<std::uint8_t> StopMode() const;

 private:
  void Filter(bool anyActive);

  std::array<EmergencyInput, kMaxInputs> inputs_{};
  std::size_t inputCount_ = 0;
  std::int32_t filterCount_ = 0;
  std::uint8_t hardwareStopMode_ = 0;
  bool hardwareEnabled_ = false;
  std::uint8_t softwareStopMode_ = 0;
  bool softwareActive_ = false;

  bool hardwareActive_ = false;
  std::int32_t cyclesInOtherState_ = 0;  // cycles the inputs read the other state in a row
};

}  // namespace sim::motion
