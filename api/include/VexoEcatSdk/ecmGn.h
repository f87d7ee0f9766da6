#ifndef VEXOECATSDK_ECMGN_H
#define VEXOECATSDK_ECMGN_H
/* ecmGn_: axis-to-slave maps and the motion-parameter file */

#include "VexoEcatSdk/Api.h"

/* ---- ecmGn_: axes and the drive slaves that carry them ----
 * A drive slave's first axis is the low byte of its station address minus
 * 1; its further axes follow by sub-axis. */
/* The number of configured axes; the first BufSize of them, ascending, go
 * into AxisListBuf (may be null). */
VEXO_API uint16_t ecmGn_GetAxisList(int nNetID, uint8_t* AxisListBuf, uint8_t BufSize, int* pErrCode);
/* The motion status section in the input image: the header, then the
 * configured axes' status records. */
VEXO_API TEcmMotInPDOHeader* ecmGn_GetInPDOHeader(int nNetID, int* pErrCode);
/* -1 (-30) for an axis that is not configured. */
VEXO_API int ecmGn_AxisToSlaveIndex(int nNetID, int nAxisID, int* pErrCode);
VEXO_API int ecmGn_AxisToSlaveID(int nNetID, int nAxisID, int* pErrCode);
/* 0 with -25 for a slave index outside the network's slaves. */
VEXO_API int ecmGn_SlaveIndexToAxis(int nNetID, int nSlaveIdx, int* pErrCode);
/* -1 with -25 for a station address no slave has. */
VEXO_API int ecmGn_SlaveIDToAxis(int nNetID, int nSlaveID, int* pErrCode);

/* ---- ecmGn_InitFromFile: the motion-parameter file ----
 * Configures the network's axes from an XML file: "Devices", its first
 * "Device" with Type "EtherCAT" and an ID that is the network (or none),
 * then "Motions", "Motion", "AxisInfo" and one "Axis" (attribute ID) per
 * configured axis in ascending order, each with its value elements in a
 * fixed order (units, speed pattern, jerk ratio, homing, ring counter,
 * operation mode, software limits, master-slave coupling, motion-I/O
 * properties, master in-position check). Every value goes through the
 * setter export that owns it. Stops at the first problem, keeping what was
 * applied: -110 no file, -120 not a readable document, -165 an element
 * missing or out of order or an Axis ID beyond the axis it should
 * describe (an ID of an axis that is not configured is passed over), -25
 * an axis without a slave of the network, or the failing setter's error.
 * A following axis stops following before its values are applied (the
 * operation mode is refused while it follows); "MasterSlave_Enable" 1 then
 * couples it to "MasterSlave_MasterAxisID" with "MasterSlave_Ratio" and
 * starts its following again, any other text leaves it uncoupled. So a file
 * loads again from any state it leaves. */
VEXO_API uint8_t ecmGn_InitFromFile(int nNetID, const char* pFilePath, int* pErrCode);



#endif /* VEXOECATSDK_ECMGN_H */
