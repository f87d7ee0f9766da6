#pragma once
// Execution level of the current thread, as the driver's rules need it:
// a thread that holds a spin lock, or runs an interrupt routine, a DPC or a
// timer callback, is "at raised level". At raised level the driver must not
// touch a caller's memory, allocate pool memory or wait; the checked
// operations of this layer report such a use as a rule violation.
//
// A violation calls the installed handler (default: trace and abort); tests
// install one that records the message.

#include <functional>
#include <string>

namespace wdm {

bool AtRaisedLevel();
// Raise and lower the current thread by one step (levels nest).
void RaiseLevel();
void LowerLevel();

// Raises the current thread for its lifetime (DPC, timer and interrupt
// threads wrap their routines in it; spin locks use it too).
class RaisedLevelScope {
 public:
  RaisedLevelScope();
  ~RaisedLevelScope();
  RaisedLevelScope(const RaisedLevelScope&) = delete;
  RaisedLevelScope& operator=(const RaisedLevelScope&) = delete;
};

using ViolationHandler = std::function<void(const std::string& message)>;
// Installs a handler; returns the previous one (empty = default).
ViolationHandler SetViolationHandler(ViolationHandler handler);
void ReportViolation(const std::string& message);

// Reports a violation when the current thread is at raised level.
void AssertPassiveLevel(const char* operation);

}  // namespace wdm
