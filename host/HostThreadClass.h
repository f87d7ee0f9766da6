#pragma once
// The host's choice of class for the threads that stand for the boards'
// processors and the driver's raised levels (see RaisedThreads.h), made
// before any of them starts.

#include <ostream>

#include "RaisedThreads.h"

namespace host {

// The real-time class unless `realTime` is false. Where the host may not
// set it, says so once on `log`; those threads then run as normal threads.
wdm::RaisedThreadClass ChooseHostThreadClass(bool realTime, std::ostream& log);

}  // namespace host
