#ifndef VEXOECATSDK_ECMSUPERVISION_H
#define VEXOECATSDK_ECMSUPERVISION_H
/* ecmHEMG_, ecmSEMG_, ecmCollA_, ecmMs*_, ecmMPMon_: emergency inputs, collision avoidance, master-slave coupling, motion monitor */

#include "VexoEcatSdk/Api.h"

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
