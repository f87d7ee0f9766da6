#pragma once
// The host's choice of class for the threads that stand for the boards'
// processors and the driver's raised levels (see RaisedThreads.h), made
// before any of them starts.

#include <ostream>

#include "RaisedThreads.h"

namespace host {

// The real-time class unless `realTime` is false. Says on `log`, in one
// line, which class those threads run in, and where they run as normal
// threads, how to have them run in the real-time class.
wdm::RaisedThreadClass ChooseHostThreadClass(bool realTime, std::ostream& log);

}  // namespace host
