#ifndef VEXOECATSDK_ECMSX_H
#define VEXOECATSDK_ECMSX_H
/* ecmSx*_, ecm_ODM_: single-axis configuration, control, moves, status, outputs, compare, slow-down */

#include "VexoEcatSdk/Api.h"

/* ---- ecmSxCfg_: axis units, motion-I/O properties, operation mode ----
 * An axis is a network number and an axis index 0-63 that the network's
 * configuration maps to a drive. Every call first checks the network (-20),
 * that it is cycling (-9) and the axis (-30). Distances and speeds cross
 * the interface in user units; the unit distance is counts per user unit,
 * the unit speed counts per second per user unit of speed. */
/* Values closer to 0 than 1e-10, and values that are not finite, are
 * refused (-60). Setting the value already in effect sends nothing. A
 * negative unit distance is kept; a negative unit speed is taken by its
 * magnitude. */
VEXO_API uint8_t ecmSxCfg_SetUnitDist(int nNetID, int nAxisID, double UnitDist, int* pErrCode);
VEXO_API double ecmSxCfg_GetUnitDist(int nNetID, int nAxisID, int* pErrCode);     /* 1.0 on a failed check */
VEXO_API uint8_t ecmSxCfg_SetUnitSpeed(int nNetID, int nAxisID, double UnitSpeed, int* pErrCode);
VEXO_API double ecmSxCfg_GetUnitSpeed(int nNetID, int nAxisID, int* pErrCode);    /* 0.0 on a failed check */
/* Returns the command index (1 when queued for list motion), 0 on failure.
 * Property 60 is the axis's status-record type (its low four bits). */
VEXO_API int ecmSxCfg_SetMioProp(int nNetID, int nAxisID, int nPropID, int nPropVal, int* pErrCode);
VEXO_API int ecmSxCfg_GetMioProp(int nNetID, int nAxisID, int nPropID, int* pErrCode);
/* The mode travels as one byte; it goes to the board at once, also for an
 * axis under list motion. */
VEXO_API uint8_t ecmSxCfg_SetOperMode(int nNetID, int nAxisID, int nOperMode, int* pErrCode);
VEXO_API int ecmSxCfg_GetOperMode(int nNetID, int nAxisID, int* pErrCode);



#endif /* VEXOECATSDK_ECMSX_H */
