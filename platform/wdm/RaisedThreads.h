#pragma once
// The scheduling class of the threads that stand for what no application
// thread preempts on a real machine: the board's processor (its firmware,
// and the clock that runs the networks' cycles and serves the interrupts
// they raise) and the driver's interrupt, DPC and timer levels. Here they
// are threads of the host process; where the host may, they run in the
// real-time class at one fixed priority, above every normal thread, so that
// a busy machine does not hold them back and a cycle's work is not cut in
// two by an application's thread.
//
// The host chooses once, at start, before such threads start; until then,
// and wherever it chose Normal or may not have the real-time class, they run
// as every other thread. Each such thread calls EnterRaisedThread as it
// starts. The threads that run applications' requests keep the normal
// class, and a thread that a raised thread starts begins in the normal class.
//
// A thread in the real-time class is preempted by no normal thread, so none
// of its waits may spin for long: a poll on it spins a few microseconds,
// then sleeps (InRealTimeClass tells a poll which kind of thread it runs on).

namespace wdm {

enum class RaisedThreadClass { Normal, RealTime };

// The fixed real-time priority: below the kernel's own interrupt threads.
inline constexpr int kRaisedThreadPriority = 40;

// The class of the raised threads started from now on. RealTime is taken
// only where this process may set it (root, the capability to raise
// priorities, or a real-time priority limit that allows it); returns the
// class they get.
RaisedThreadClass ChooseRaisedThreadClass(RaisedThreadClass wanted);
RaisedThreadClass ChosenRaisedThreadClass();

// Names the calling thread (`name`: at most 15 characters, as the process's
// thread list shows it) and gives it the chosen class.
void EnterRaisedThread(const char* name);

// True on a thread that runs in the real-time class.
bool InRealTimeClass();

}  // namespace wdm
