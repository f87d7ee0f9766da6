#ifndef VEXOECATSDK_ECMSUPERVISION_H
#define VEXOECATSDK_ECMSUPERVISION_H
/* ecmHEMG_, ecmSEMG_, ecmCollA_, ecmMs*_, ecmMPMon_: emergency inputs, collision avoidance, master-slave coupling, motion monitor */

#include "VexoEcatSdk/Api.h"

/* ---- ecmHEMG_, ecmSEMG_: emergency inputs ----
 * While the hardware emergency is enabled and one of its inputs (LogBitAddr
 * of an input bit, or of an on-board input) reads active for FilterCount
 * cycles, or while the software emergency is set, the board stops every
 * axis by the stop mode (0 slowing down, 1 at once) and starts no move.
 * GetState reads bit 0 (hardware) or bit 1 (software) of the motion
 * section's header. The input list holds at most eight entries; Value of
 * the list form is the filter count, each entry's Value its inversion. */
VEXO_API int ecmHEMG_SetInputEnv(int nNetID, uint32_t LogBitAddr, uint8_t InvertLogic, int FilterCount, int* pErrCode);
VEXO_API int ecmHEMG_GetInputEnv(int nNetID, uint32_t* pLogBitAddr, uint8_t* pInvertLogic, int* pFilterCount, int* pErrCode);
VEXO_API int ecmHEMG_SetInputEnv_Multi(int nNetID, int Count, const TEcmHemgInput* pInputList, int Value, int* pErrCode);
VEXO_API int ecmHEMG_GetInputEnv_Multi(int nNetID, int Capacity, TEcmHemgInput* pInputList, int* pValue, int* pErrCode);  /* the board's count */
VEXO_API uint8_t ecmHEMG_GetNumInputs(int nNetID, int* pErrCode);
VEXO_API int ecmHEMG_SetStopMode(int nNetID, uint8_t Mode, int* pErrCode);
VEXO_API uint8_t ecmHEMG_GetStopMode(int nNetID, int* pErrCode);
VEXO_API int ecmHEMG_SetEnable(int nNetID, uint8_t Enable, int* pErrCode);
VEXO_API uint8_t ecmHEMG_GetEnable(int nNetID, int* pErrCode);
VEXO_API uint8_t ecmHEMG_GetState(int nNetID, int* pErrCode);
VEXO_API int ecmSEMG_SetStopMode(int nNetID, uint8_t Mode, int* pErrCode);
VEXO_API uint8_t ecmSEMG_GetStopMode(int nNetID, int* pErrCode);
VEXO_API int ecmSEMG_SetState(int nNetID, uint8_t State, int* pErrCode);
VEXO_API uint8_t ecmSEMG_GetState(int nNetID, int* pErrCode);

/* ---- ecmCollA_: collision avoidance ----
 * Pairs 0-15. A pair joins its axes' command positions (user units) into
 * master minus slave (SubOrAdd 0) or their sum (1) and keeps it not below
 * (LessOrGreater 0) or not above (1) Limit: the board stops both axes
 * (decelerating when IsDecelStop_ is non-zero, else at once) before the
 * value would pass it; the stopped moves end in motion state -6, which
 * their waits report. */
VEXO_API int ecmCollA_SetEnv(int nNetID, uint16_t Pair, int MasterAxis, int SlvAxis, uint8_t SubOrAdd, uint8_t LessOrGreater, double Limit, int* pErrCode);
VEXO_API int ecmCollA_GetEnv(int nNetID, uint16_t Pair, int* pMasterAxis, int* pSlvAxis, int* pSubOrAdd, int* pLessOrGreater, double* pLimit, int* pErrCode);
VEXO_API int ecmCollA_SetEnable(int nNetID, uint16_t Pair, uint8_t Enable, int* pErrCode);
VEXO_API uint8_t ecmCollA_GetEnable(int nNetID, uint16_t Pair, int* pErrCode);
VEXO_API int ecmCollA_SetStopMode(int nNetID, uint16_t Pair, uint8_t IsDecelStop_M, uint8_t IsDecelStop_S, int* pErrCode);
VEXO_API int ecmCollA_GetStopMode(int nNetID, uint16_t Pair, uint8_t* pIsDecelStop_M, uint8_t* pIsDecelStop_S, int* pErrCode);

/* ---- ecmMsCfg_, ecmMsCtl_, ecmMsSt_: master-slave coupling ----
 * A started slave axis keeps slave = PosRatio * master + offset (user
 * units) every cycle, the offset making them agree at the start; SynchSlv
 * sets a new offset (Value), which the slave reaches at its work speed
 * (Option is not used). A following slave shows motion state 13. A start
 * whose master follows the slave, directly or through other following
 * axes, is refused (-21211): the coupling would close a ring. */
VEXO_API int ecmMsCfg_SetSlvEnv(int nNetID, int nSlvAxisID, int MasterAxis, double PosRatio, int* pErrCode);
VEXO_API int ecmMsCfg_GetSlvEnv(int nNetID, int nSlvAxisID, int* pMasterAxis, double* pPosRatio, int* pErrCode);
VEXO_API int ecmMsCfg_SetTorqFollowMode(int nNetID, int nSlvAxisID, uint8_t Mode, int Value, int* pErrCode);
VEXO_API int ecmMsCfg_GetTorqFollowMode(int nNetID, int nSlvAxisID, uint8_t* pMode, int* pValue, int* pErrCode);
VEXO_API int ecmMsCtl_StartSlv(int nNetID, int nSlvAxisID, int* pErrCode);
VEXO_API int ecmMsCtl_StopSlv(int nNetID, int nSlvAxisID, int* pErrCode);
VEXO_API int ecmMsCtl_SynchSlv(int nNetID, int nSlvAxisID, double Value, uint8_t Option, int* pErrCode);
VEXO_API uint8_t ecmMsSt_IsSlvStarted(int nNetID, int nSlvAxisID, int* pErrCode);

/* ---- ecmMPMon_: torque and deviation monitor of servo axes ----
 * The driver samples a monitored, enabled axis every cycle while its servo
 * is on and keeps six sections of statistics (TEcmMPMonSectData): motion
 * state 1, state 3, state 2, any of 1-3, idle, and every sample. A sample
 * counts as over a threshold when it is greater. Monitors are shared by
 * every application of the board and go when the last one closes it.
 * pData points to six records, section 0 first. */
VEXO_API uint8_t ecmMPMon_AddAxis(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmMPMon_DelAxis(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmMPMon_SetAxisEnable(int nNetID, int nAxisID, int Enable, int* pErrCode);  /* adds the axis */
VEXO_API int ecmMPMon_GetAxisStatus(int nNetID, int nAxisID, int* pErrCode);  /* 1 on, 0 off, -1 not monitored */
VEXO_API uint8_t ecmMPMon_ResetAxisData(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmMPMon_ResetSectData(int nNetID, int nAxisID, int Section, int* pErrCode);
VEXO_API uint8_t ecmMPMon_ReadAxisData(int nNetID, int nAxisID, TEcmMPMonSectData* pData, int* pErrCode);
VEXO_API uint8_t ecmMPMon_WriteAxisData(int nNetID, int nAxisID, const TEcmMPMonSectData* pData, int* pErrCode);
VEXO_API uint8_t ecmMPMon_SetTorqThreshVal(int nNetID, int nAxisID, int Section, uint16_t Threshold, int* pErrCode);
VEXO_API uint16_t ecmMPMon_GetTorqThreshVal(int nNetID, int nAxisID, int Section, int* pErrCode);
VEXO_API uint8_t ecmMPMon_SetDevThreshVal(int nNetID, int nAxisID, int Section, uint32_t Threshold, int* pErrCode);
VEXO_API uint32_t ecmMPMon_GetDevThreshVal(int nNetID, int nAxisID, int Section, int* pErrCode);



#endif /* VEXOECATSDK_ECMSUPERVISION_H */
