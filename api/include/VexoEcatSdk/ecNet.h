#ifndef VEXOECATSDK_ECNET_H
#define VEXOECATSDK_ECNET_H
/* ecNet_: network state, versions, datagrams, process images, index waits, input capture, options, firmware, distributed clocks */

#include "VexoEcatSdk/Api.h"

/* ---- ecNet_: network options ----
 * Each checks the network (-20) and that it is cycling (-9); results are 1,
 * or 0 with the error. */

/* The house-keeping thread's poll of the slaves' ESC error counters (one
 * slave every 20 ms) runs while enabled; bit 0 of bEnable counts. It is on
 * after the board starts. */
VEXO_API uint8_t ecNet_SlvComErrSum_SetEnable(int nNetID, uint8_t bEnable, int* pErrCode);
VEXO_API uint8_t ecNet_SlvComErrSum_GetEnable(int nNetID, int* pErrCode);
/* ecSlv_ClearComErrSum_A for every slave of the network; 1 even when some
 * register writes fail. */
VEXO_API uint8_t ecNet_SlvComErrSum_ClearAll(int nNetID, int* pErrCode);
/* The board's STM function on or off. */
VEXO_API uint8_t ecNet_SetEnableSTM(int nNetID, uint8_t bEnable, int* pErrCode);
/* Closes a port of two slaves, named by their position in the network. */
VEXO_API uint8_t ecNet_CloseTwoPorts(int nNetID, int nPosA, int nPortA, int nPosB, int nPortB, int* pErrCode);
/* Redundancy support: the board's setting (0 on error), and setting it,
 * which also sets every slave's loop control (all ports auto-close when
 * enabled, auto when not). */
VEXO_API uint8_t ecNet_GetEnableRedundSupport(int nNetID, int* pErrCode);
VEXO_API uint8_t ecNet_SetEnableRedundSupport(int nNetID, uint8_t bEnable, int* pErrCode);

/* ---- ecNet_: process images ----
 * Every network has an input image (written by the driver every cycle) and an
 * output image (sent to the board every cycle), 2048 bytes each, mapped into
 * the process. Offsets are signed byte offsets into the image; a negative
 * offset, or an access that passes byte 2047, is refused with -60. Values are
 * little-endian at any byte offset. The _B, _W and _D forms read like _U8,
 * _U16 and _U32 and are meant for polling loops (traced at level 4 only).
 * Errors: -20 bad network, -9 not cycling, -71/-72 image not mapped; the
 * output writers also -115 and -116 as the ecdo writers (ecIo.h), whose
 * output mutex they take while the outputs' take-over at OP is under way. */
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
 * null); valid while the board stays loaded. What is written through it
 * passes no check: bytes of a slave whose outputs still wait for their
 * take-over at OP (initial-value mode 3) get the board's outputs back. */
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
 * wait ends with 0 and -9 as soon as the network stops cycling, and a wait
 * for an input image at once with 0 and -16 while the network exchanges no
 * process data (below SAFE-OP). The _NB forms run the calling thread's
 * message pump between polls. */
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


/* ---- ecNet_: input-capture queues ----
 * A capture channel records chosen byte ranges (items, 1 to 32) of a
 * network's input image into a queue held by the driver, one record per
 * capture: the items' bytes end to end in item order. It captures every
 * nInterval-th input cycle from the cycle its start trigger fires until its
 * stop trigger fires (then it stops by itself), or until it is stopped. A
 * record that comes while the queue is full is lost; the queued records
 * stay. Triggers (TEcInQueTrgCfg): mode 0 fires at once (a stop trigger of
 * mode 0 ends the capture after its first cycle); 1 fires while the named
 * common trigger's state is not 0; 2 counts input cycles (start) or
 * captured records (stop) up to TrgRefVal; 3 compares the watched value
 * (TrgDataSize bytes at TrgDataPdoPos, little-endian, ANDed with a non-zero
 * TrgDataMask) with TrgRefVal as signed numbers by TrgLevelType (0 =, 1 >,
 * 2 >=, 3 <, 4 <=, 5 rising past TrgRefVal since the first cycle, 6 falling
 * past it). A non-zero TrgHoldCount lets the condition hold that many more
 * evaluations before it fires. Common triggers are evaluated after the
 * channels in each cycle, so a channel sees their previous state.
 *
 * Handles are opaque 64-bit values; -1 means "no handle" and is refused
 * with -60. Any process may use a channel whose handle it knows; a channel
 * and a common trigger belong to the process that made it and go with its
 * board handle. Errors: -20 bad network, -9 not cycling, -60 an argument out
 * of range (nothing sent), -65 no such channel on the network, -150 the
 * driver or the library has no memory for it; the queue readers also
 * -1 channel without storage (its items are 0 bytes), -2 queue empty, -3
 * fewer records than asked from the position. */

/* Removes every channel of this process on the network; 1 or 0. */
VEXO_API uint8_t ecNet_InQue_ClearChanList(int nNetID, int* pErrCode);
/* A new channel, stopped, both triggers of mode 0, interval 1, with room for
 * nQueSize records (at most 16 MiB of records); Flag is kept for the caller.
 * Returns its handle, -1 on error. */
VEXO_API int64_t ecNet_InQue_AddChannel(int nNetID, const TEcInQueDataDesc* pDataDesc, int nNumItems, int nQueSize,
                                        uint8_t Flag, int* pErrCode);
/* Removes one of this process's channels with its records; a handle naming
 * none of them succeeds and removes nothing. */
VEXO_API uint8_t ecNet_InQue_DelChannel(int nNetID, int64_t hChannel, int* pErrCode);
VEXO_API int ecNet_InQue_GetNumDataDescItems(int nNetID, int64_t hChannel, int* pErrCode);
VEXO_API uint8_t ecNet_InQue_GetDataDesc(int nNetID, int64_t hChannel, int nItemIdx, TEcInQueDataDesc* pDataDesc,
                                         int* pErrCode);
/* Record size in bytes, queue size in records and the channel's flag; each
 * pointer may be null. */
VEXO_API uint8_t ecNet_InQue_GetQueSizeInfo(int nNetID, int64_t hChannel, uint32_t* pUnitSize, uint32_t* pQueSize,
                                            uint8_t* pFlag, int* pErrCode);
/* Trigger settings take effect from the next input cycle. */
VEXO_API uint8_t ecNet_InQue_SetStaTrgEnv(int nNetID, int64_t hChannel, const TEcInQueTrgCfg* pTrgCfgData,
                                          int* pErrCode);
VEXO_API uint8_t ecNet_InQue_GetStaTrgEnv(int nNetID, int64_t hChannel, TEcInQueTrgCfg* pTrgCfgBuf, int* pErrCode);
VEXO_API uint8_t ecNet_InQue_SetStopTrgEnv(int nNetID, int64_t hChannel, const TEcInQueTrgCfg* pTrgCfgData,
                                           int* pErrCode);
VEXO_API uint8_t ecNet_InQue_GetStopTrgEnv(int nNetID, int64_t hChannel, TEcInQueTrgCfg* pTrgCfgBuf, int* pErrCode);
/* Runs the channel from the next input cycle, waiting for its start trigger
 * (nInterval 1 to 32767); the queue keeps its records. */
VEXO_API uint8_t ecNet_InQue_StartChannel(int nNetID, int64_t hChannel, int nInterval, int* pErrCode);
VEXO_API uint8_t ecNet_InQue_StopChannel(int nNetID, int64_t hChannel, int* pErrCode);
VEXO_API int ecNet_InQue_GetQueuedCount(int nNetID, int64_t hChannel, int* pErrCode);
/* Moves up to nCount records, oldest first, into pBuf (nCount x record size
 * must fit nBufSize); returns the number moved. */
VEXO_API int ecNet_InQue_Deque(int nNetID, int64_t hChannel, void* pBuf, int nBufSize, int nCount, int* pErrCode);
/* Copies up to nCount records from position nPosition (0 the oldest) without
 * removing them; returns the number copied. */
VEXO_API int ecNet_InQue_PeekData(int nNetID, int64_t hChannel, void* pBuf, int nBufSize, int nPosition, int nCount,
                                  int* pErrCode);
/* A common trigger from the first 16 bytes of *pTrgCfgData (TrgMode to
 * TrgRefVal), disabled, state 0. While enabled it is evaluated every input
 * cycle: mode 2 reaches state 2 after TrgRefVal enabled cycles, mode 3 is 2
 * while its condition holds and 0 otherwise; other modes keep the state set
 * by ecNet_InQue_SetCommonTrgState. Returns its handle, -1 on error. */
VEXO_API int64_t ecNet_InQue_AddCommonTrg(int nNetID, const TEcInQueTrgCfg* pTrgCfgData, int* pErrCode);
/* Channel triggers naming it fall back to mode 0. */
VEXO_API uint8_t ecNet_InQue_DelCommonTrg(int nNetID, int64_t hCommonTrg, int* pErrCode);
VEXO_API uint8_t ecNet_InQue_EnableCommonTrg(int nNetID, int64_t hCommonTrg, uint8_t bEnable, int* pErrCode);
VEXO_API uint8_t ecNet_InQue_SetCommonTrgState(int nNetID, int64_t hCommonTrg, uint8_t State, int* pErrCode);

/* ---- ecNet_: network state, versions and raw datagrams ----
 * Unless noted, each export first checks the network (-20 for a number the
 * library does not know) and that it is cycling (-9). Board commands report
 * the sender's and the board's errors unchanged. */

/* Board index and port of a network; -1 with -20 for a bad network. Neither
 * traces nor tests cycling. */
VEXO_API int ecNet_GetDevIdx(int nNetID, int* pErrCode);
VEXO_API int ecNet_GetLocNetIdx(int nNetID, int* pErrCode);
/* 1 when library, driver and firmware versions all fit together, else 0.
 * Each record pointer may be null; the records carry each component's
 * version, the versions it needs of the other two and the results of the
 * comparison (1 fit, -1 partner too old, -2 this one too old, 0 not
 * compared). A mismatch is no error; -6 or -7 tell that the driver's or the
 * firmware's version could not be read. */
VEXO_API uint8_t ecNet_GetVerInfo(int nNetID, TEcVerInfo* pVerInfo_SDK, TEcVerInfo* pVerInfo_WDM,
                                  TEcVerInfo* pVerInfo_FW, int* pErrCode);
/* 1 when the network cycles and its host tables are built. No cycling test. */
VEXO_API uint8_t ecNet_IsBootCompt(int nNetID, int* pErrCode);
/* Header flag of this process's _FF commands: type 0 (the default) or another
 * (only the low two bits are kept). */
VEXO_API uint8_t ecNet_SetFastFuncType(int nNetID, uint8_t Type, int* pErrCode);
VEXO_API uint8_t ecNet_GetFastFuncType(int nNetID, int* pErrCode);
/* One raw EtherCAT datagram (Cmd 1 APRD ... 14 FRMW, else -60) of Len bytes
 * (at most 400, else -60). Every kind but the plain reads (APRD, FPRD, BRD,
 * LRD) sends Len bytes of pDataBuf, which writes must give (-60). The reply
 * data come back in pDataBuf when the command succeeded, and for the plain
 * reads also when it failed. Timeout is handed to the board. Returns the
 * command index, 0 on failure. */
VEXO_API int ecNet_SendRcvEcatCmd(int nNetID, uint16_t Cmd, uint16_t Adp, uint16_t Ado, uint16_t Len,
                                  void* pDataBuf, uint32_t Timeout, int* pErrCode);
/* Brings every slave of the network to an AL state (1 INIT, 2 PRE-OP, 3 BOOT,
 * 4 SAFE-OP, 8 OP; else -60). Returns the command index, 0 on failure
 * (-21050 a slave refused, its AL status says why; -21020 none of the
 * network's slaves answers); the _FF form only posts the command. Either
 * way the state asked for stays the network's: a slave whose link comes
 * back is brought to it. */
VEXO_API int ecNet_SetAlState(int nNetID, uint8_t State, int* pErrCode);
VEXO_API int ecNet_SetAlState_FF(int nNetID, uint8_t State, int* pErrCode);
/* The network's AL state as the board reports it; 0 with the error when it
 * cannot be read. */
VEXO_API uint8_t ecNet_GetAlState(int nNetID, int* pErrCode);
/* Slaves found on the wire by a new scan; 0 on failure. */
VEXO_API int ecNet_ScanSlaves(int nNetID, int* pErrCode);
/* Slaves of the board's configuration; 0 on failure. */
VEXO_API int ecNet_GetCfgSlaveCount(int nNetID, int* pErrCode);
/* Sets the configuration's slave count (0 to 1000, else -60). */
VEXO_API uint8_t ecNet_SetCfgSlaveCount(int nNetID, int nCount, int* pErrCode);
/* Restarts the board's firmware. Returns 1 even when the board did not answer
 * (the error tells); the network then counts as not cycling and not
 * configured until it cycles again and its configuration is downloaded. */
VEXO_API uint8_t ecNet_FwReset(int nNetID, int* pErrCode);

/* ---- ecNet_: firmware download and upload ----
 * The board keeps one firmware image with its information block. Each
 * network has one status record per process (TEcFwStatus), shared by the
 * download and the upload: the Process exports run in the caller's thread to
 * the end and update it, while other threads of the process read it
 * (GetSts), zero it (ResetSts) or ask the transfer to stop (Cancel, which
 * returns once the transfer has stopped). */

/* Writes the file szFilePath into the board's flash; the board keeps its old
 * image until the whole file and its information block have arrived. With
 * bVerify the image is then read back and compared with the file (-181 when
 * it differs). Returns 1 when done, also when cancelled (the status then
 * reads state 3, and no verification follows), 0 on failure (-120 when the
 * file cannot be opened, -130 when it cannot be read or its size changes
 * while it is read: the board then keeps its old image; board and sender
 * errors as they come). */
VEXO_API uint8_t ecNet_FWDnld_Process(int nNetID, const char* szFilePath, uint8_t bVerify, int* pErrCode);
VEXO_API uint8_t ecNet_FWDnld_Cancel(int nNetID, int* pErrCode);
VEXO_API uint8_t ecNet_FWDnld_GetSts(int nNetID, TEcFwStatus* pStatus, int* pErrCode);
VEXO_API uint8_t ecNet_FWDnld_ResetSts(int nNetID, int* pErrCode);
/* The information block of the board's image, as the board stores it. */
VEXO_API uint8_t ecNet_FWUpld_GetFileInfo(int nNetID, TEcFwFileInfo* pFileInfo, int* pErrCode);
/* Writes the board's image into szFilePath (-180 when its information block
 * lacks the magic). The file is replaced only by a complete image: a failed
 * or cancelled upload leaves an existing file as it was. Returns 1 when done,
 * also when cancelled, 0 on failure. */
VEXO_API uint8_t ecNet_FWUpld_Process(int nNetID, const char* szFilePath, int* pErrCode);
VEXO_API uint8_t ecNet_FWUpld_Cancel(int nNetID, int* pErrCode);
VEXO_API uint8_t ecNet_FWUpld_GetSts(int nNetID, TEcFwStatus* pStatus, int* pErrCode);
VEXO_API uint8_t ecNet_FWUpld_ResetSts(int nNetID, int* pErrCode);

/* ---- ecNet_: distributed clocks and reverse connections ----
 * Each checks the network (-20) and that it is cycling (-9); after the
 * checks the error is 0. */

/* Scans the slaves, latches their ports' receive times and counts the
 * slaves the frame does not enter through port 0 (reverse-connected); marks
 * them in the slave table (ecSlv_IsReverseConnected_A) and sets or clears
 * the network's mark of it. *pNumSlaves (may be null) receives the number
 * of slaves the scan found. A network with fewer than 2 slaves gives 0 and
 * keeps the marks of the previous check. */
VEXO_API int ecNet_CheckReverseConnections(int nNetID, int* pNumSlaves, int* pErrCode);

/* Measures the propagation delay of every slave from the first one on a
 * thread of its own, writes each slave's system time delay and offset, and
 * keeps the values in "VexoEcatDCSetup.ini" in the settings folder, which
 * later set-ups of the network write without measuring. Returns 1 once the
 * thread runs (a measurement of the network still running is first asked to
 * stop and waited for). */
VEXO_API uint8_t ecNet_DCMeas_Start(int nNetID, int* pErrCode);
/* Asks the running measurement to stop and returns once it has ended (it
 * then counts as failed). */
VEXO_API uint8_t ecNet_DCMeas_Abort(int nNetID, int* pErrCode);
/* Always 0.0. */
VEXO_API double ecNet_DCMeas_GetProgress(int nNetID, int* pErrCode);
VEXO_API uint8_t ecNet_DCMeas_IsBusy(int nNetID, int* pErrCode);
/* 0 while not finished (or never started), 1 finished with success, -1
 * failed, -2 failed because a slave scan failed or another set-up of the
 * network held it for more than 12 s. */
VEXO_API int ecNet_DCMeas_GetStatus(int nNetID, int* pErrCode);
/* The cached values of the network's slave record nIndex (from 0), or of
 * the slave with station address wStaAddr; 1 when the cache holds it, else
 * 0 with a zeroed record (pInfo may be null). */
VEXO_API uint8_t ecNet_DCMeas_GetSlaveInfo_A(int nNetID, int nIndex, TEcDCMeasSlvInfo* pInfo, int* pErrCode);
VEXO_API uint8_t ecNet_DCMeas_GetSlaveInfo(int nNetID, uint16_t wStaAddr, TEcDCMeasSlvInfo* pInfo, int* pErrCode);

#endif /* VEXOECATSDK_ECNET_H */
