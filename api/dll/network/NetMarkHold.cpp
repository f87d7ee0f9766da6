/*
 * Takes a network mark through the driver manager on construction and gives it back at most once.
 */
#include "NetMarkHold.h"

#include "WdmMgr.h"

namespace vexo {

NetMarkHold::NetMarkHold(int net, std::uint32_t mark, Kind kind)
    : net_(net), mark_(mark), held_(WdmMgr().TakeNetMark(net, mark, kind == Kind::Exclusive, nullptr)) {}

void NetMarkHold::Release() {
    if (!held_) return;
    held_ = false;
    WdmMgr().GiveNetMark(net_, mark_, nullptr);
}

}  // namespace vexo
