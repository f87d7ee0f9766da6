/*
 * Asks for the real-time or the normal class for the raised threads and writes one line saying
 * which they got and, if normal, why.
 */
#include "HostThreadClass.h"

#include <string>

namespace host {
namespace {

const std::string kThreads = "vexoecatd: the boards' threads and the driver's interrupt, DPC and timer threads run ";

}  // namespace

wdm::RaisedThreadClass ChooseHostThreadClass(bool realTime, std::ostream& log) {
  const std::string priority = std::to_string(wdm::kRaisedThreadPriority);
  if (!realTime) {
    log << kThreads << "at normal priority (--no-realtime; without it they take the real-time class where the "
                       "host may set it)\n";
    return wdm::ChooseRaisedThreadClass(wdm::RaisedThreadClass::Normal);
  }
  // Real time is only a request: the class that comes back may be Normal, so both the message and
  // the return value follow the answer and not what was asked for.
  const wdm::RaisedThreadClass chosen = wdm::ChooseRaisedThreadClass(wdm::RaisedThreadClass::RealTime);
  if (chosen == wdm::RaisedThreadClass::RealTime) {
    log << kThreads << "in the real-time class (SCHED_FIFO, priority " << priority << ")\n";
  } else {
    log << kThreads << "at normal priority: this host may not use the real-time class (SCHED_FIFO, priority "
        << priority << "); start it as root, with the capability to raise priorities (CAP_SYS_NICE), or under "
        << "a real-time priority limit of at least " << priority << " (ulimit -r " << priority << ")\n";
  }
  return chosen;
}

}  // namespace host
