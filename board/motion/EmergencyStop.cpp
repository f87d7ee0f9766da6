/*
 * Debounces the hardware reading, combines it with the application's software flag and yields the
 * stop mode in force. The setters check before they store, so a refused value leaves the old
 * setting working. All inputs reach Filter as one combined reading per cycle, so the filter count
 * applies to that reading and not to each input.
 */
#include "motion/EmergencyStop.h"

#include <algorithm>

#include "motion/AxisMotion.h"

namespace sim::motion {

namespace {

bool IsStopMode(std::uint8_t mode) { return mode == kStopSlowDown || mode == kStopAtOnce; }

}  // namespace

bool EmergencyStop::SetInputs(std::span<const EmergencyInput> inputs, std::int32_t filterCount) {
  if (inputs.size() > kMaxInputs || filterCount < 0) return false;
  std::copy(inputs.begin(), inputs.end(), inputs_.begin());
  inputCount_ = inputs.size();
  filterCount_ = filterCount;
  cyclesInOtherState_ = 0;
  return true;
}

bool EmergencyStop::SetHardwareStopMode(std::uint8_t mode) {
  if (!IsStopMode(mode)) return false;
  hardwareStopMode_ = mode;
  return true;
}

bool EmergencyStop::SetSoftwareStopMode(std::uint8_t mode) {
  if (!IsStopMode(mode)) return false;
  softwareStopMode_ = mode;
  return true;
}

void EmergencyStop::SetHardwareEnable(bool enable) {
  hardwareEnabled_ = enable;
  if (!enable) {
    // Switched on again, the inputs are judged afresh.
    hardwareActive_ = false;
    cyclesInOtherState_ = 0;
  }
}

void EmergencyStop::Filter(bool anyActive) {
  if (anyActive == hardwareActive_) {
    cyclesInOtherState_ = 0;
    return;
  }
  // With a filter count of 3, two differing cycles change nothing and the third flips the state;
  // an agreeing cycle in between starts the count again.
  if (++cyclesInOtherState_ >= std::max<std::int32_t>(filterCount_, 1)) {
    hardwareActive_ = anyActive;
    cyclesInOtherState_ = 0;
  }
}

std::optional<std::uint8_t> EmergencyStop::StopMode() const {
  const bool hardware = HardwareActive();
  const bool software = SoftwareActive();
  if (!hardware && !software) return std::nullopt;
  const bool atOnce = (hardware && hardwareStopMode_ == kStopAtOnce) || (software && softwareStopMode_ == kStopAtOnce);
  return atOnce ? kStopAtOnce : kStopSlowDown;
}

}  // namespace sim::motion
