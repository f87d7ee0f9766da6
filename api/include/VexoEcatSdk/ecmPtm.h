#ifndef VEXOECATSDK_ECMPTM_H
#define VEXOECATSDK_ECMPTM_H
/* ecmPtm*: point-table motion */

#include "VexoEcatSdk/Api.h"

/* A point-table channel (0-7 per network) moves a group of up to eight
 * axes through timed points: each point gives the time the axes take to
 * reach it from the point before and a position per axis, in the group's
 * ascending axis order (axes beyond the point's count keep theirs); the
 * axes move at constant speed between points and stand on each point at
 * its time. Playback starts with the first point, unless the channel is
 * held. Points wait in this process's host queue (up to 100000) and are
 * sent to the board's table in batches every 10 ms; a full table keeps
 * them waiting.
 *
 * Every call checks the network (-20), that it is cycling (-9) and the
 * channel index (-55). A channel belongs to the process that began it:
 * only that process holds it or adds points (-1040 for others); any
 * process reads its status or ends it. Byte results are 1 on success. */

/* Ends every channel of the network, whoever owns it. */
VEXO_API uint8_t ecmPtmResetAll(int nNetID, int* pErrCode);
/* Begins the channel for the axes of the masks (bit n of AxisMaskLo axis n,
 * of AxisMaskHi axis 32 + n) with the caller as its owner; the board
 * refuses axes it does not serve, none or more than eight, axes of
 * another channel, and any begin while an emergency stop is in force
 * (-21208). Points this process queued before stay queued. */
VEXO_API uint8_t ecmPtmCtl_Begin(int nNetID, int nPtmIdx, uint32_t AxisMaskLo, uint32_t AxisMaskHi,
                                 int* pErrCode);
/* Ends the channel: the axes stand where they are, this process's queued
 * points are dropped. */
VEXO_API uint8_t ecmPtmCtl_End(int nNetID, int nPtmIdx, int* pErrCode);
/* Non-zero holds the table (the axes stand, its clock stops), 0 lets it go on. */
VEXO_API uint8_t ecmPtmCtl_SetHold(int nNetID, int nPtmIdx, uint8_t IsHold, int* pErrCode);
/* Queues one point: Time in seconds (above 1e-7 s and below 335.54432 s,
 * counted in 10 µs steps, cut toward zero), nCount positions (0-8, finite)
 * in user units; Option bit 0: the positions are distances from the point
 * before. -60 for a time or count out of range, -95 for a null list with
 * positions, -1030 when the host queue is full, -21208 while the network
 * shows an emergency stop in force. */
VEXO_API uint8_t ecmPtmCmd_AddItem_PT(int nNetID, int nPtmIdx, double Time, const double* PosDataList, int nCount,
                                      uint8_t Option, int* pErrCode);
/* The table's run state: 0 not begun, 1 ready, 2 held, 3 running, 4 every
 * point played (read as 3 while this process still holds points for it),
 * -1 ended by an axis (a stop, an alarm, a lost drive). pValue1: points
 * played since the begin; pValue2: points still to play, this process's
 * included. On failure 0 and the outputs untouched. */
VEXO_API int32_t ecmPtmSt_GetRunSts(int nNetID, int nPtmIdx, int32_t* pValue1, int32_t* pValue2, int* pErrCode);
/* pValue1: the number of the point under way (from 1; 0 while none);
 * pValue2: the time spent on it in 10 µs units. */
VEXO_API uint8_t ecmPtmSt_GetRunStepInfo(int nNetID, int nPtmIdx, int32_t* pValue1, int32_t* pValue2,
                                         int* pErrCode);

#endif /* VEXOECATSDK_ECMPTM_H */
