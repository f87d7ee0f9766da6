#ifndef VEXOECATSDK_ECSLV_H
#define VEXOECATSDK_ECSLV_H
/* ecSlv_: slave identity, ESC registers, SII EEPROM, CoE, process data, information and error counters */

#include "VexoEcatSdk/Api.h"

/* ---- ecSlv_: process data ----
 * Bit offset in the process image (bit 0 of byte 0 is 0) of a slave-local
 * channel of the slave with station address wSlvAddr: type 0 digital input,
 * 1 digital output (bits from the slave's first section of that direction),
 * 2 analog input, 3 analog output (from the slave's analog channel maps).
 * 0 on failure: -25 no such slave, -30 no analog map for the channel, -90 the
 * bit lies outside the image; -1 (error 0) for any other type. */
VEXO_API int ecSlv_PDO_GetBitOfs_L(int nNetID, uint16_t wSlvAddr, uint16_t wLocChan, int32_t nChanType,
                                   int* pErrCode);


/* ---- ecSlv_: CoE SDO transfers ----
 * The slave by index (_A) or by station address. A transfer needs the
 * slave's CoE mailbox: -183 while the slave is absent or in INIT, nothing
 * sent (the _FF writes send all the same and leave the refusal to the
 * board). nSize is 0-400 bytes (-60 otherwise); a write with nSize above 0
 * needs pData (-60). The slave's abort arrives as the board's result: the
 * CoE abort code negated (-0x06020000: no such object, -0x06090011: no such
 * sub-index, -0x06070012 / -0x06070013: data too long / too short,
 * -0x06010002: read-only entry); -21030: the board found no working
 * mailbox. ecSlv_ReadCoeSdo makes no cycling test of its own (a network
 * that does not cycle shows as -183 or -8). */
/* The number of bytes the entry delivered (nSize of them, at most, into
 * pBuf), 0 on failure. After a failed transfer pBuf holds no data. */
VEXO_API int ecSlv_ReadCoeSdo_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                                int nSize, void* pBuf, int* pErrCode);
VEXO_API int ecSlv_ReadCoeSdo(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                              int nSize, void* pBuf, int* pErrCode);
/* The board command's index, 0 on failure. */
VEXO_API int ecSlv_WriteCoeSdo_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                                 int nSize, const void* pData, int* pErrCode);
VEXO_API int ecSlv_WriteCoeSdo(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, uint8_t bySubIdx, uint8_t byFlags,
                               int nSize, const void* pData, int* pErrCode);
VEXO_API int ecSlv_WriteCoeSdo_A_FF(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, uint8_t bySubIdx,
                                    uint8_t byFlags, int nSize, const void* pData, int* pErrCode);
VEXO_API int ecSlv_WriteCoeSdo_FF(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, uint8_t bySubIdx,
                                  uint8_t byFlags, int nSize, const void* pData, int* pErrCode);

/* ---- ecSlv_: SDO Information ----
 * The object-dictionary lists of a slave and the descriptions of its
 * objects and entries, each fetched whole (fragment by fragment) into a
 * record the caller gives back with ecSlv_SdoInfo_ReleaseData. Null on
 * failure. Lists: type 0 gives the lengths of lists 1-5, types 1-5 the
 * object indexes (1 all objects, 2 and 3 those mappable into receive and
 * transmit PDOs, 4 those kept for a device replacement, 5 start-up
 * settings); another type: -60; a list longer than 5000 entries: -166.
 * Description texts keep at most 1024 bytes. Two threads must not fetch
 * from one slave at once: the slave serves one exchange at a time. */
VEXO_API TEcSdoInfoResult* ecSlv_SdoInfo_GetODList_A(int nNetID, uint16_t wSlvIdx, int nListType, int* pErrCode);
VEXO_API TEcSdoInfoResult* ecSlv_SdoInfo_GetODList(int nNetID, uint16_t wSlvAddr, int nListType, int* pErrCode);
VEXO_API TEcSdoObjDesc* ecSlv_SdoInfo_GetObjDesc_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx, int* pErrCode);
VEXO_API TEcSdoObjDesc* ecSlv_SdoInfo_GetObjDesc(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx, int* pErrCode);
/* byValueInfo: 0x10 asks for the entry's default value before its name. */
VEXO_API TEcSdoEntryDesc* ecSlv_SdoInfo_GetEntryDesc_A(int nNetID, uint16_t wSlvIdx, uint16_t wObjIdx,
                                                        uint8_t bySubIdx, uint8_t byValueInfo, int* pErrCode);
VEXO_API TEcSdoEntryDesc* ecSlv_SdoInfo_GetEntryDesc(int nNetID, uint16_t wSlvAddr, uint16_t wObjIdx,
                                                      uint8_t bySubIdx, uint8_t byValueInfo, int* pErrCode);
/* Frees a record of the three above with its text or list; 1, or 0 with
 * -60 for null or a record of another kind (nothing freed). The network and
 * slave are only traced. */
VEXO_API uint8_t ecSlv_SdoInfo_ReleaseData(int nNetID, uint16_t wSlvIdx, void* pData, int* pErrCode);

/* ---- ecSlv_: slave process data ----
 * The slave by station address. Section n is the slave's n-th active
 * process-data unit of that direction; -60 when it has none. For a slave
 * that drives axes the offsets are those of its axis's status record in the
 * input image, on both sides. The addresses lie in this process's views of
 * the images (-90 for a section outside them). */
VEXO_API uint8_t* ecSlv_InPDO_GetBufPtr(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode);
VEXO_API int ecSlv_InPDO_GetOffset(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode);
VEXO_API int ecSlv_InPDO_GetBufLen(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode);
VEXO_API uint8_t* ecSlv_OutPDO_GetBufPtr(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode);
VEXO_API int ecSlv_OutPDO_GetOffset(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode);
VEXO_API int ecSlv_OutPDO_GetBufLen(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode);
/* How the driver initialises output unit byUnit (the slave's output section
 * of that number) when the network is commanded into OP or the slave leaves
 * OP: 0 leave it, 1 zeros, 2 its own value (set below), 3 zeros, then the
 * outputs the board holds for the slave (output synchronisation). Another
 * mode: -60. The driver answers -5030 for a unit the slave does not have. */
VEXO_API uint8_t ecSlv_OutPDO_SetInitValMode(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int nMode,
                                             int* pErrCode);
VEXO_API int ecSlv_OutPDO_GetInitValMode(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int* pErrCode);
/* The value of a unit in mode 2 (-5040 otherwise), nCount bytes from byte
 * nOffset: nCount below 1: -67; null pData or pBuf: -95; nOffset outside
 * 0-255 or nCount above 255: -60; -5030 for an offset beyond the unit. The
 * driver takes, and delivers, at most the bytes up to the unit's end; the
 * read returns their number and leaves the rest of pBuf zero. */
VEXO_API uint8_t ecSlv_OutPDO_SetInitVal(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int nOffset, int nCount,
                                         const void* pData, int* pErrCode);
VEXO_API uint8_t ecSlv_OutPDO_GetInitVal(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int nOffset, int nCount,
                                         void* pBuf, int* pErrCode);

#endif /* VEXOECATSDK_ECSLV_H */
