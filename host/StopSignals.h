#pragma once
// SIGINT and SIGTERM as a request to stop. Construct it in the main thread
// before any other thread starts: the signals are then blocked in every
// thread and delivered only to Wait.

#include <signal.h>

namespace host {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits for SIGINT or SIGTERM and returns it.
  int Wait();

 private:
  sigset_t stopSet_{};
  sigset_t previous_{};
};

}  // namespace host
