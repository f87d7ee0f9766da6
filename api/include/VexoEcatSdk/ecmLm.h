#ifndef VEXOECATSDK_ECMLM_H
#define VEXOECATSDK_ECMLM_H
/* ecmLm*: list motion
 *
 * A list-motion channel (index 0-7 of a network) takes a group of axes: while
 * it is active, the moves and settings addressed to those axes (and the
 * output steps of ecdoLmPutOne) are queued in the host queue of the process
 * that began it and passed on to the board's list, whose steps the board runs
 * one after the other. Only that process queues, runs, stops and changes the
 * queue settings (others get -1040); every process may read the status and
 * end the channel. Index outside 0-7: -55.
 */

#include "VexoEcatSdk/Api.h"

/* ---- ecmLmCtl_: channel control ---- */
VEXO_API uint8_t ecmLmResetAll(int nNetID, int* pErrCode);
/* A mask without an axis (-60) or naming an axis that is not configured
 * (-30) is refused before anything changes. */
VEXO_API uint8_t ecmLmCtl_Begin(int nNetID, int nLmIdx, uint32_t dwAxisMaskL, uint32_t dwAxisMaskH, int* pErrCode);
VEXO_API uint8_t ecmLmCtl_End(int nNetID, int nLmIdx, int* pErrCode);
VEXO_API uint8_t ecmLmCtl_Run(int nNetID, int nLmIdx, int* pErrCode);
/* byValue: 0 the running step's axes slow down, other: stop at once;
   nValue: non-zero also drops the steps not yet started. */
VEXO_API uint8_t ecmLmCtl_Stop(int nNetID, int nLmIdx, uint8_t byValue, int32_t nValue, int* pErrCode);
VEXO_API uint8_t ecmLmCtl_ClearQue(int nNetID, int nLmIdx, int* pErrCode);
VEXO_API uint8_t ecmLmCtl_SetSpeedRatio(int nNetID, int nLmIdx, float fRatio, int* pErrCode);

/* ---- ecmLmCfg_: host queue and step settings ---- */
/* Queue-full mode 0: appending to a full host queue fails with -1030; 1-3: it waits for room. */
VEXO_API uint8_t ecmLmCfg_SetQueFullMode(int nNetID, int nLmIdx, int nMode, int* pErrCode);
VEXO_API int ecmLmCfg_GetQueFullMode(int nNetID, int nLmIdx, int* pErrCode);
/* Depths below 100 are stored as 100. */
VEXO_API uint8_t ecmLmCfg_SetQueDepth(int nNetID, int nLmIdx, int32_t nDepth, int* pErrCode);
VEXO_API int32_t ecmLmCfg_GetQueDepth(int nNetID, int nLmIdx, int* pErrCode);
/* The id of the next step the board takes; each step taken counts it up by one. */
VEXO_API uint8_t ecmLmCfg_SetStepId(int nNetID, int nLmIdx, int32_t nStepId, int* pErrCode);
VEXO_API int32_t ecmLmCfg_GetStepId(int nNetID, int nLmIdx, int* pErrCode);
/* Two values the steps taken from now on carry. */
VEXO_API uint8_t ecmLmCfg_SetStepParam(int nNetID, int nLmIdx, int32_t nValue1, int32_t nValue2, int* pErrCode);
VEXO_API uint8_t ecmLmCfg_GetStepParam(int nNetID, int nLmIdx, int32_t* pValue1, int32_t* pValue2, int* pErrCode);

/* ---- ecmLmSt_: run status ---- */
/* 0 idle, 1 running, 2 stopped, 3 finished (every step done), -1 failed: a step
   was not carried out (the board refused it, or its move was cut short by an
   emergency stop or ended in an error state). The run information names that
   step; it and the steps behind it remain. ecmLmCtl_Run takes it again,
   ecmLmCtl_ClearQue drops it. A run whose steps still wait in this
   process's host queue (the queue feeder starts 3 s after load) reads 1,
   not 3. */
VEXO_API int32_t ecmLmSt_GetRunSts(int nNetID, int nLmIdx, int* pErrCode);
/* Steps the board has not completed plus the commands still in this process's host queue. */
VEXO_API int32_t ecmLmSt_GetRemStepCount(int nNetID, int nLmIdx, int* pErrCode);
/* The running (or last) step's id, its index since the begin, and the steps completed. */
VEXO_API uint8_t ecmLmSt_GetRunStepInfo(int nNetID, int nLmIdx, int32_t* pValue1, int32_t* pValue2, int32_t* pValue3,
                                        int* pErrCode);
/* The two values the running (or last) step carries. */
VEXO_API uint8_t ecmLmSt_GetRunStepParam(int nNetID, int nLmIdx, int32_t* pValue1, int32_t* pValue2, int* pErrCode);

/* ---- ecmLmCmd_: queued steps ---- */
/* A pause of nValue milliseconds between the steps before and after it. */
VEXO_API uint8_t ecmLmCmd_Delay(int nNetID, int nLmIdx, int32_t nValue, int* pErrCode);
VEXO_API uint8_t ecmLmCmd_PTM_AddItems(int nNetID, int nLmIdx, int32_t nValue, int* pErrCode);

#endif /* VEXOECATSDK_ECMLM_H */
