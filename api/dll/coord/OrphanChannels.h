#pragma once
// List-motion and point-table channels whose owner process has ended: the
// driver leaves them active without an owner when that process's handle
// closes, and the house-keeping process ends them. An owner that closed its
// handles while alive (its channels stay when the network does not cycle
// then) and ended afterwards is not seen by the driver: the house-keeping
// process takes the owner away itself.

#include "WdmNetCtxt.h"

namespace vexo {

// Ends each channel of `net` that is active without an owner: its axes go
// free and the board ends it. A channel that another process begins in the
// meantime stays that process's.
void _ecmLmPtm_EndOrphans(int net, WdmNetCtxt& ctxt);

// Takes the owner away from each active channel of `ctxt` whose owner
// process, another than this one, has ended; _ecmLmPtm_EndOrphans then ends
// the channel.
void _ecmLmPtm_OrphanOfEndedOwners(WdmNetCtxt& ctxt);

}  // namespace vexo
