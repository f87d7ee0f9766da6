/*
 * Keeps the stop signals blocked, so they stay pending until Wait takes one.
 */
#include "StopSignals.h"

#include <pthread.h>

#include <cerrno>

namespace host {

StopSignals::StopSignals() {
  sigemptyset(&stopSet_);
  sigaddset(&stopSet_, SIGINT);
  sigaddset(&stopSet_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSet_, &previous_);
}

// A signal still pending is delivered here if the previous mask admits it.
StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int StopSignals::Wait() {
  for (;;) {
    int signal = 0;
    // Nonzero is an error number, so wait again.
    if (sigwait(&stopSet_, &signal) == 0) return signal;
  }
}

}  // namespace host
