#pragma once
// Held by a board's own thread around work that may assert the board's
// interrupt line while the thread holds no lock of the board (a board's
// free-running cycle): a line asserted inside the scope wakes no service
// thread; when the scope ends, this thread serves the line itself, as the
// service thread would (routine, then the DPCs it queued, again while the
// line stays asserted). A line whose service thread is serving at that
// moment is left to it: it looks at the line again before it sleeps.
//
// The board's cycle and the host's interrupt work then take one thread, not
// a hand-over between two per cycle. Lines of other kinds (any other
// InterruptSink) are not affected.

#include "FixedPointerSet.h"

namespace wdm {

class InterruptLine;

class InterruptDeliveryScope {
 public:
  InterruptDeliveryScope();
  ~InterruptDeliveryScope();  // delivers
  InterruptDeliveryScope(const InterruptDeliveryScope&) = delete;
  InterruptDeliveryScope& operator=(const InterruptDeliveryScope&) = delete;

  // Serves the lines noted so far (and those asserted while serving).
  void Deliver();

 private:
  friend class InterruptLine;
  static InterruptDeliveryScope* Current();
  // Takes `line` for this thread; false when the scope is full (the line
  // then wakes its service thread).
  bool Note(InterruptLine& line);

  FixedPointerSet<InterruptLine, 4> lines_;
  InterruptDeliveryScope* outer_;
};

}  // namespace wdm
