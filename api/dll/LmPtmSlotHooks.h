#pragma once
// What the board manager asks of the list-motion and point-table channels:
// set up and tear down each network entry's host slots, and end the channels
// this process owns when its boards close.

#include "WdmNetEntry.h"

class CWdmMgr;

namespace vexo {

void _ecmLm_InitSlot(TWdmNetEntry& entry, int lmIdx);
void _ecmLm_DeleteSlot(TWdmNetEntry& entry, int lmIdx);
void _ecmLm_OnBoardOpen(int net, int lmIdx);
void _ecmLm_OnBoardClose(CWdmMgr& mgr, int net, int lmIdx);

void _ecmPtm_InitSlot(TWdmNetEntry& entry, int ptmIdx);
void _ecmPtm_DeleteSlot(TWdmNetEntry& entry, int ptmIdx);
void _ecmPtm_OnBoardOpen(int net, int ptmIdx);
void _ecmPtm_OnBoardClose(CWdmMgr& mgr, int net, int ptmIdx);

}  // namespace vexo
