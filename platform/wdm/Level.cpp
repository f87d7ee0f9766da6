/*
 * Counts per thread how deeply raised level is nested and passes broken level rules to one
 * process-wide handler. Scopes nest because only a depth of zero is passive.
 */
#include "Level.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace wdm {
namespace {

thread_local int raisedDepth = 0;

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}
ViolationHandler& Handler() {
  static ViolationHandler handler;
  return handler;
}

}  // namespace

bool AtRaisedLevel() { return raisedDepth > 0; }

void RaiseLevel() { ++raisedDepth; }
void LowerLevel() { --raisedDepth; }
RaisedLevelScope::RaisedLevelScope() { RaiseLevel(); }
RaisedLevelScope::~RaisedLevelScope() { LowerLevel(); }

ViolationHandler SetViolationHandler(ViolationHandler handler) {
  std::lock_guard lock(HandlerMutex());
  return std::exchange(Handler(), std::move(handler));
}

void ReportViolation(const std::string& message) {
  ViolationHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // Copied so that the handler runs without the mutex and may itself call SetViolationHandler.
    handler = Handler();
  }
  if (handler) {
    handler(message);
    // A handler that returns lets the offending operation go on; without one the process aborts.
    return;
  }
  std::fprintf(stderr, "wdm: rule violation: %s\n", message.c_str());
  std::abort();
}

void AssertPassiveLevel(const char* operation) {
#if WDM_LOCK_CHECKS
  if (AtRaisedLevel()) ReportViolation(std::string(operation) + " at raised level");
#else
  (void)operation;
#endif
}

}  // namespace wdm
