/*
 * Keeps the current input and output bytes and copies both to the dual-port area after each
 * change, whether it comes from a setter or from a scripted cycle.
 */
#include "firmware/OnboardIo.h"

#include "hw/BoardLayout.h"

namespace sim {

void OnboardIo::SetInputs(std::uint8_t bits) {
  // Otherwise the next Run would overwrite the fixed level.
  script_.clear();
  inputs_ = bits;
  Publish();
}

void OnboardIo::ScriptInputs(std::vector<std::uint8_t> perCycle) { script_.assign(perCycle.begin(), perCycle.end()); }

void OnboardIo::SetOutputs(std::uint8_t bits) {
  outputs_ = bits;
  Publish();
}

void OnboardIo::Run() {
  if (script_.empty()) return;
  inputs_ = script_.front();
  script_.pop_front();
  Publish();
}

void OnboardIo::Publish() {
  dualPort_.Store8(layout::kOnboardInputs, inputs_);
  dualPort_.Store8(layout::kOnboardOutputs, outputs_);
}

}  // namespace sim
