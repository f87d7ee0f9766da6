#include "OrphanChannels.h"

#include "Clock.h"
#include "EcmQueCtl.h"
#include "ExportPrecheck.h"
#include "LmChannel.h"
#include "Processes.h"
#include "PtmChannel.h"

namespace vexo {

void _ecmLmPtm_EndOrphans(int net, WdmNetCtxt& ctxt) {
    // An end needs the network cycling: until then the channels wait.
    if (NetPrecheckCode(net) != 0) return;
    // Claimed first, so that only an end of this process's own follows.
    const std::uint32_t self = win::GetCurrentProcessId();
    for (int index = 0; index < static_cast<int>(kNumLmChans); ++index) {
        if (ClaimOrphanChannel(ctxt.LmCtl[index], self)) _ecmLmCtl_End(net, index, true, nullptr);
    }
    for (int index = 0; index < static_cast<int>(kNumPtmChans); ++index) {
        if (ClaimOrphanChannel(ctxt.PtmCtl[index], self)) _ecmPtmCtl_End(net, index, true, nullptr);
    }
}

void _ecmLmPtm_OrphanOfEndedOwners(WdmNetCtxt& ctxt) {
    const std::uint32_t self = win::GetCurrentProcessId();
    const auto orphanIfEnded = [self](TEcmLmCtl& ctl) {
        if (!TestBits(ctl.Flags, QueCtlFlags::kActive)) return;
        const std::uint32_t owner = LoadShared(ctl.OwnerPid);
        if (owner != 0 && owner != self && win::HasProcessEnded(owner)) OrphanChannel(ctl, owner);
    };
    for (TEcmLmCtl& ctl : ctxt.LmCtl) orphanIfEnded(ctl);
    for (TEcmPtmCtl& ctl : ctxt.PtmCtl) orphanIfEnded(ctl);
}

}  // namespace vexo
