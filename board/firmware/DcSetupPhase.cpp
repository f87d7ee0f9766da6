/*
 * Tracks whether a clock set-up phase is open and updates the caller's ready flag only on accepted
 * steps.
 */
#include "firmware/DcSetupPhase.h"

namespace sim {

bool DcSetupPhase::Take(std::uint8_t step, std::int32_t slaveCount, std::uint32_t presentSlaves, bool& dcReady) {
  if (refused_ == step) return false;
  switch (step) {
    case dcstep::kBegin:
      // The test for less than 2 comes first, so a negative count never reaches the unsigned cast.
      if (slaveCount < 2 || static_cast<std::uint32_t>(slaveCount) != presentSlaves) return false;
      open_ = true;
      dcReady = false;
      return true;
    case dcstep::kHold:
      return open_;
    case dcstep::kEndSuccess:
    case dcstep::kEndFailure:
      if (!open_) return false;
      open_ = false;
      dcReady = step == dcstep::kEndSuccess;
      return true;
    default:
      return false;
  }
}

}  // namespace sim
