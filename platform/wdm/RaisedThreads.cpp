#include "RaisedThreads.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>

namespace wdm {
namespace {

std::atomic<RaisedThreadClass> chosen{RaisedThreadClass::Normal};
thread_local bool inRealTime = false;

// Puts the calling thread in the real-time class. A thread it starts begins
// in the normal class (so a request thread started from here never inherits it).
bool TakeRealTimeClass() {
  sched_param priority{};
  priority.sched_priority = kRaisedThreadPriority;
  return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &priority) == 0;
}

}  // namespace

RaisedThreadClass ChooseRaisedThreadClass(RaisedThreadClass wanted) {
  if (wanted == RaisedThreadClass::RealTime) {
    // Tried on a thread of its own, which ends with it: the caller keeps its class.
    bool allowed = false;
    std::thread([&allowed] { allowed = TakeRealTimeClass(); }).join();
    if (!allowed) wanted = RaisedThreadClass::Normal;
  }
  chosen.store(wanted, std::memory_order_relaxed);
  return wanted;
}

RaisedThreadClass ChosenRaisedThreadClass() { return chosen.load(std::memory_order_relaxed); }

void EnterRaisedThread(const char* name) {
  ::pthread_setname_np(::pthread_self(), name);
  if (ChosenRaisedThreadClass() == RaisedThreadClass::RealTime) inRealTime = TakeRealTimeClass();
}

bool InRealTimeClass() { return inRealTime; }

}  // namespace wdm
