#include "HostThreadClass.h"

namespace host {

wdm::RaisedThreadClass ChooseHostThreadClass(bool realTime, std::ostream& log) {
  if (!realTime) return wdm::ChooseRaisedThreadClass(wdm::RaisedThreadClass::Normal);
  const wdm::RaisedThreadClass chosen = wdm::ChooseRaisedThreadClass(wdm::RaisedThreadClass::RealTime);
  if (chosen != wdm::RaisedThreadClass::RealTime) {
    log << "vexoecatd: may not use the real-time class (needs root or the capability to raise priorities); "
           "the boards' and the driver's interrupt and DPC threads run at normal priority\n";
  }
  return chosen;
}

}  // namespace host
