#ifndef VEXOECATSDK_ECSLV_H
#define VEXOECATSDK_ECSLV_H
/* ecSlv_: slave identity, ESC registers, SII EEPROM, CoE, process data, information and error counters */

#include "VexoEcatSdk/Api.h"

/* ---- ecSlv_: identity, state and addressing ----
 * A slave is named by its slave index (the _A forms: 0 to the network's
 * slave count - 1) or by its configured station address (no suffix). Both
 * forms send the same board commands to the slave index. Unless noted each
 * export checks the network (-20), that it is cycling (-9) and the slave
 * (-25 for an index past the slave count, or an address no slave has);
 * a failed call returns 0. Board commands report the sender's and the
 * board's errors unchanged. */

/* The slave's identity from its SII EEPROM (four reads of words 8-15);
 * -60 for a null record. A failed read ends the call with its error. */
VEXO_API uint8_t ecSlv_GetProdInfo_A(int nNetID, int nSlvIdx, TEcSlvProdInfo* pProdInfo, int* pErrCode);
VEXO_API uint8_t ecSlv_GetProdInfo(int nNetID, uint16_t wSlvAddr, TEcSlvProdInfo* pProdInfo, int* pErrCode);
/* The slave's I/O channels and servo axis; -60 null record, -70 no context. */
VEXO_API uint8_t ecSlv_GetTypeInfo_A(int nNetID, int nSlvIdx, TEcSlvTypeInfo* pTypeInfo, int* pErrCode);
VEXO_API uint8_t ecSlv_GetTypeInfo(int nNetID, uint16_t wSlvAddr, TEcSlvTypeInfo* pTypeInfo, int* pErrCode);
/* The slave's state byte as the board last reported it: the AL state in
 * bits 0-3 (1 INIT, 2 PRE-OP, 3 BOOT, 4 SAFE-OP, 8 OP), bit 4 set after a
 * refused change; 0 (error 0) for a slave that is absent. */
VEXO_API uint8_t ecSlv_GetAlState_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API uint8_t ecSlv_GetAlState(int nNetID, uint16_t wSlvAddr, int* pErrCode);
/* Asks the slave for an AL state (the low byte of nState). 1 when the board
 * carried it out; a slave that stops short keeps its state and the call
 * fails with the board's error. */
VEXO_API uint8_t ecSlv_SetAlState_A(int nNetID, int nSlvIdx, int nState, int* pErrCode);
/* 1 when the reverse-connection check marked the slave. Any index below
 * 1000 is accepted (entries no slave uses read 0). */
VEXO_API uint8_t ecSlv_IsReverseConnected_A(int nNetID, int nSlvIdx, int* pErrCode);
/* Resets a slave's controller: by index (-1 every slave, else 0-999; no
 * slave-count test) or by station address. Returns 1 once the command was
 * sent, whatever the board answered (the error tells). Index 0, -1 and
 * address 0x2FF also ask the house-keeping thread to check that the board
 * still holds its configuration. */
VEXO_API uint8_t ecSlv_ResetEsc_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API uint8_t ecSlv_ResetEsc(int nNetID, uint16_t wSlvAddr, int* pErrCode);
/* Conversions between slave index and station address: -1 when there is no
 * such slave (-25), -20 bad network, -70 no context. Neither traces nor
 * tests cycling. */
VEXO_API int ecSlv_SlvIdx2PhysAddr(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API int ecSlv_PhysAddr2SlvIdx(int nNetID, uint16_t wSlvAddr, int* pErrCode);

/* ---- ecSlv_: ESC registers, ESC watchdog and SII EEPROM ----
 * A slave that is absent (state byte 0) gets no command: -10615, and a
 * register read fills the buffer with zeros. */

/* Reads nSize bytes (1-400, else -60) of the slave's ESC memory from
 * wRegAddr on into pBuf (may be null); returns the byte count read. */
VEXO_API int ecSlv_ReadReg_A(int nNetID, int nSlvIdx, uint16_t wRegAddr, int nSize, void* pBuf, int* pErrCode);
VEXO_API int ecSlv_ReadReg(int nNetID, uint16_t wSlvAddr, uint16_t wRegAddr, int nSize, void* pBuf, int* pErrCode);
/* Writes nSize bytes (1-400; the _FF forms also 0) of pData (not null,
 * else -60) from wRegAddr on. Returns the command index, 0 on failure. */
VEXO_API int ecSlv_WriteReg_A(int nNetID, int nSlvIdx, uint16_t wRegAddr, int nSize, const void* pData,
                              int* pErrCode);
VEXO_API int ecSlv_WriteReg(int nNetID, uint16_t wSlvAddr, uint16_t wRegAddr, int nSize, const void* pData,
                            int* pErrCode);
VEXO_API int ecSlv_WriteReg_A_FF(int nNetID, int nSlvIdx, uint16_t wRegAddr, int nSize, const void* pData,
                                 int* pErrCode);
VEXO_API int ecSlv_WriteReg_FF(int nNetID, uint16_t wSlvAddr, uint16_t wRegAddr, int nSize, const void* pData,
                               int* pErrCode);
/* The identification value the slave shows in its AL status code
 * register 0x0134. */
VEXO_API uint16_t ecSlv_ReadReg134ID_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API uint16_t ecSlv_ReadReg134ID(int nNetID, uint16_t wSlvAddr, int* pErrCode);
/* Reads nSize bytes (0-64, else -60) of the SII EEPROM from word wSiiAddr
 * on, low byte of each word first; returns the byte count read. */
VEXO_API int ecSlv_ReadEEPR_A(int nNetID, int nSlvIdx, uint16_t wSiiAddr, int nSize, void* pBuf, int* pErrCode);
VEXO_API int ecSlv_ReadEEPR(int nNetID, uint16_t wSlvAddr, uint16_t wSiiAddr, int nSize, void* pBuf, int* pErrCode);
/* Writes nSize bytes (1-64: -60 above 64, -10010 for 0 or less) of pData
 * from word wSiiAddr on. The configuration area (words 0-6) is guarded by
 * a checksum in word 7: renew it after writing there. Returns the command
 * index, 0 on failure. */
VEXO_API int ecSlv_WriteEEPR_A(int nNetID, int nSlvIdx, uint16_t wSiiAddr, int nSize, const void* pData,
                               int* pErrCode);
VEXO_API int ecSlv_WriteEEPR(int nNetID, uint16_t wSlvAddr, uint16_t wSiiAddr, int nSize, const void* pData,
                             int* pErrCode);
VEXO_API int ecSlv_WriteEEPR_A_FF(int nNetID, int nSlvIdx, uint16_t wSiiAddr, int nSize, const void* pData,
                                  int* pErrCode);
VEXO_API int ecSlv_WriteEEPR_FF(int nNetID, uint16_t wSlvAddr, uint16_t wSiiAddr, int nSize, const void* pData,
                                int* pErrCode);
/* Writes the checksum of words 0-6 into word 7; 1, or 0 with the error of
 * the step that failed (nothing written then). */
VEXO_API uint8_t ecSlv_RenewCrcOfEEPR_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API uint8_t ecSlv_RenewCrcOfEEPR(int nNetID, uint16_t wSlvAddr, int* pErrCode);
/* Sets the ESC watchdog time in ms: tells the board, then writes the PDI and
 * process-data watchdog registers (0x0410, 0x0420) with the time in 100 us
 * steps (a negative time: 100 ms). A time above 6553 ms does not fit the
 * registers: -60, nothing sent. 1, or 0 with the first error. */
VEXO_API uint8_t ecSlv_SetEscWDT_A(int nNetID, int nSlvIdx, int nTimeMs, int* pErrCode);
VEXO_API uint8_t ecSlv_SetEscWDT(int nNetID, uint16_t wSlvAddr, int nTimeMs, int* pErrCode);
/* The ESC watchdog time in ms the board keeps for the slave. */
VEXO_API int ecSlv_GetEscWDT_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API int ecSlv_GetEscWDT(int nNetID, uint16_t wSlvAddr, int* pErrCode);

/* ---- ecSlv_: information items and error counters ----
 * Ids 10-27 and 30 are error totals that the house-keeping thread gathers
 * from the slaves' ESC error counters into shared memory (10-13 RX errors,
 * 14-17 invalid frames, 18-21 forwarded RX errors of ports 0-3, 22
 * processing-unit errors, 23 PDI errors, 24-27 lost links of ports 0-3, 30
 * the communication-error sum); every process reads the same totals. Ids
 * -1, 0-9, 28, 29, 31 and (index forms only) 100-126 are items the board
 * keeps. */

/* Sets an item: a total takes the low 16 bits of nValue (nothing is sent);
 * ids 0-9 and 30 first zero all totals of the slave, then tell the board.
 * Ids outside the table do nothing and return 1. */
VEXO_API uint8_t ecSlv_SetInfo_A(int nNetID, int nSlvIdx, int nId, int nValue, int* pErrCode);
VEXO_API uint8_t ecSlv_SetInfo(int nNetID, uint16_t wSlvAddr, int nId, int nValue, int* pErrCode);
/* The item's value; an id outside the table: 0 with -60. */
VEXO_API int ecSlv_GetInfo_A(int nNetID, int nSlvIdx, int nId, int* pErrCode);
VEXO_API int ecSlv_GetInfo(int nNetID, uint16_t wSlvAddr, int nId, int* pErrCode);
/* The slave's communication-error sum (invalid frames plus RX errors). */
VEXO_API uint16_t ecSlv_GetComErrSum_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API uint16_t ecSlv_GetComErrSum(int nNetID, uint16_t wSlvAddr, int* pErrCode);
/* Zeroes the sum and, for a present slave, clears its controller's RX
 * error counters (a write of register 0x0300). */
VEXO_API uint8_t ecSlv_ClearComErrSum_A(int nNetID, int nSlvIdx, int* pErrCode);
VEXO_API uint8_t ecSlv_ClearComErrSum(int nNetID, uint16_t wSlvAddr, int* pErrCode);

/* ---- ecSlv_: process data ----
 * Bit offset in the process image (bit 0 of byte 0 is 0) of a slave-local
 * channel of the slave with station address wSlvAddr: type 0 digital input,
 * 1 digital output (bits from the slave's first section of that direction),
 * 2 analog input, 3 analog output (from the slave's analog channel maps).
 * 0 on failure: -25 no such slave, -30 a digital channel past the slave's
 * own or no analog map for the channel, -90 the bit lies outside the image;
 * -1 (error 0) for any other type. */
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
 * settings); another type: -60; a list longer than 5000 entries: -166; a
 * list is returned only whole, and one whose answer ended short of the
 * length the slave announced or did not continue the list asked for fails
 * with -167 (ask again). Description texts keep at most 1024 bytes. The
 * slave serves one exchange at a time, so the exchanges with one slave of
 * every thread and process take turns; -168 when another did not end
 * within 30 s. */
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
