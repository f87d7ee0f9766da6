#ifndef VEXOECATSDK_ECNET_H
#define VEXOECATSDK_ECNET_H
/* ecNet_: network state, versions, datagrams, process images, index waits, input capture, options, firmware, distributed clocks */

#include "VexoEcatSdk/Api.h"

/* ---- ecNet_: process images ----
 * Every network has an input image (written by the driver every cycle) and an
 * output image (sent to the board every cycle), 2048 bytes each, mapped into
 * the process. Offsets are signed byte offsets into the image; a negative
 * offset, or an access that passes byte 2047, is refused with -60. Values are
 * little-endian at any byte offset. The _B, _W and _D forms read like _U8,
 * _U16 and _U32 and are meant for polling loops (traced at level 4 only).
 * Errors: -20 bad network, -9 not cycling, -71/-72 image not mapped. */
VEXO_API uint8_t ecNet_InPDO_GetData_B(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint16_t ecNet_InPDO_GetData_W(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint32_t ecNet_InPDO_GetData_D(int nNetID, int nOffset, int* pErrCode);
VEXO_API int8_t ecNet_InPDO_GetData_I8(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint8_t ecNet_InPDO_GetData_U8(int nNetID, int nOffset, int* pErrCode);
VEXO_API int16_t ecNet_InPDO_GetData_I16(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint16_t ecNet_InPDO_GetData_U16(int nNetID, int nOffset, int* pErrCode);
VEXO_API int32_t ecNet_InPDO_GetData_I32(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint32_t ecNet_InPDO_GetData_U32(int nNetID, int nOffset, int* pErrCode);
VEXO_API float ecNet_InPDO_GetData_R32(int nNetID, int nOffset, int* pErrCode);
/* Reads back what the output image holds. */
VEXO_API uint8_t ecNet_OutPDO_GetData_B(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint16_t ecNet_OutPDO_GetData_W(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint32_t ecNet_OutPDO_GetData_D(int nNetID, int nOffset, int* pErrCode);
VEXO_API int8_t ecNet_OutPDO_GetData_I8(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_GetData_U8(int nNetID, int nOffset, int* pErrCode);
VEXO_API int16_t ecNet_OutPDO_GetData_I16(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint16_t ecNet_OutPDO_GetData_U16(int nNetID, int nOffset, int* pErrCode);
VEXO_API int32_t ecNet_OutPDO_GetData_I32(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint32_t ecNet_OutPDO_GetData_U32(int nNetID, int nOffset, int* pErrCode);
VEXO_API float ecNet_OutPDO_GetData_R32(int nNetID, int nOffset, int* pErrCode);
/* Writes one value into the output image; 1, or 0 with nothing written. The
 * write takes no lock: bits that the ecdo_ writers own are not to be written
 * here. */
VEXO_API uint8_t ecNet_OutPDO_SetData_I8(int nNetID, int nOffset, int8_t Value, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData_U8(int nNetID, int nOffset, uint8_t Value, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData_I16(int nNetID, int nOffset, int16_t Value, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData_U16(int nNetID, int nOffset, uint16_t Value, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData_I32(int nNetID, int nOffset, int32_t Value, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData_U32(int nNetID, int nOffset, uint32_t Value, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData_R32(int nNetID, int nOffset, float Value, int* pErrCode);
/* Block copies of wSize bytes between the image and the caller's buffer;
 * 1 on success (0 bytes is a success), else 0 with nothing copied (-60 for a
 * null buffer or a block outside the image). */
VEXO_API uint32_t ecNet_InPDO_GetData(int nNetID, int nOffset, uint16_t wSize, void* pBuf, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_GetData(int nNetID, int nOffset, uint16_t wSize, void* pBuf, int* pErrCode);
VEXO_API uint8_t ecNet_OutPDO_SetData(int nNetID, int nOffset, uint16_t wSize, const void* pBuf, int* pErrCode);
/* The address of a byte of the image in this process (0-2047, else -60 and
 * null); valid while the board stays loaded. */
VEXO_API uint8_t* ecNet_InPDO_GetBufPtr(int nNetID, int nOffset, int* pErrCode);
VEXO_API uint8_t* ecNet_OutPDO_GetBufPtr(int nNetID, int nOffset, int* pErrCode);
/* Image byte offset of the first PDO logic section of a type; -80 (error 0)
 * when the network has none, -70 (also the error) without a context. */
VEXO_API int ecNet_InPDO_GetSectPos(int nNetID, uint16_t wSectType, int* pErrCode);
VEXO_API int ecNet_OutPDO_GetSectPos(int nNetID, uint16_t wSectType, int* pErrCode);

/* ---- ecNet_: command-index and process-data-index completion ----
 * A board command's index (the result of a command start) is complete once
 * the driver no longer tracks it; 0, and any value above 65535, are always
 * complete. The process-data index counts input images (after 65535 comes
 * 1). The waits poll every millisecond without a time limit of their own; a
 * wait ends with 0 and -9 as soon as the network stops cycling. The _NB forms
 * run the calling thread's message pump between polls. */
VEXO_API uint16_t ecNet_GetLastPDOIdx(int nNetID, int* pErrCode);
/* 1 once an input image newer than dwPDOIdx has arrived, else 0. */
VEXO_API uint8_t ecNet_IsPDOIdxCompt(int nNetID, uint32_t dwPDOIdx, int* pErrCode);
VEXO_API uint8_t ecNet_WaitPDOIdxCompt(int nNetID, uint32_t dwPDOIdx, int* pErrCode);
VEXO_API uint8_t ecNet_WaitPDOIdxCompt_NB(int nNetID, uint32_t dwPDOIdx, int* pErrCode);
/* 1 complete, 0 still pending. */
VEXO_API uint8_t ecNet_IsCmdIdxCompt(int nNetID, uint32_t dwCmdIdx, int* pErrCode);
/* 1 when the index completed, else 0 with the error. */
VEXO_API uint8_t ecNet_WaitCmdIdxCompt(int nNetID, uint32_t dwCmdIdx, int* pErrCode);
VEXO_API uint8_t ecNet_WaitCmdIdxCompt_NB(int nNetID, uint32_t dwCmdIdx, int* pErrCode);
/* The firmware's cycle processing time: selector 1 the first word, 0 the
 * larger of both words, any other the second word; 0 when a read fails. */
VEXO_API uint32_t ecNet_GetCycleProcessTime(int nNetID, uint8_t bySelector, int* pErrCode);


#endif /* VEXOECATSDK_ECNET_H */
