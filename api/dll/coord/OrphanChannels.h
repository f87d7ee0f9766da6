#pragma once
// List-motion and point-table channels whose owner process has ended: the
// driver leaves them active without an owner when that process's handle
// closes, and the house-keeping process ends them.

#include "WdmNetCtxt.h"

namespace vexo {

// Ends each channel of `net` that is active without an owner: its axes go
// free and the board ends it. A channel that another process begins in the
// meantime stays that process's.
void _ecmLmPtm_EndOrphans(int net, WdmNetCtxt& ctxt);

}  // namespace vexo
