/*
 * Keeps one pending transfer fault and one upload delay per network in two maps, with a single
 * mutex held in every method.
 */
#include "firmware/SdoScript.h"

namespace sim {

void SdoScript::AbortNthTransfer(int network, std::uint32_t k, std::uint32_t abortCode) {
  std::lock_guard lock(mutex_);
  if (k == 0) {
    faults_.erase(network);
  } else {
    faults_.insert_or_assign(network, Fault{k, abortCode});
  }
}

void SdoScript::DelayUploads(int network, std::uint32_t cycles) {
  std::lock_guard lock(mutex_);
  if (cycles == 0) {
    uploadDelays_.erase(network);
  } else {
    uploadDelays_.insert_or_assign(network, cycles);
  }
}

void SdoScript::Clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  uploadDelays_.clear();
}

std::uint32_t SdoScript::TakeTransferFault(int network) {
  std::lock_guard lock(mutex_);
  const auto it = faults_.find(network);
  // The countdown runs just where a fault waits: set with k = 3, it leaves 2, then 1, then 0, and
  // that third call returns the code.
  if (it == faults_.end() || --it->second.remaining != 0) return 0;
  const std::uint32_t abortCode = it->second.abortCode;
  faults_.erase(it);
  return abortCode;
}

std::uint32_t SdoScript::UploadDelay(int network) const {
  std::lock_guard lock(mutex_);
  const auto it = uploadDelays_.find(network);
  return it == uploadDelays_.end() ? 0 : it->second;
}

}  // namespace sim
