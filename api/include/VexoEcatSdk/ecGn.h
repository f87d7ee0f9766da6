#ifndef VEXOECATSDK_ECGN_H
#define VEXOECATSDK_ECGN_H
/* ecGn_: device load and unload, device information, board memory, debug data */

#include "VexoEcatSdk/Api.h"

/* ---- ecGn_: device information, board memory and debug data ----
 * A device index is the position of a board in the table of loaded boards,
 * sorted by board number: 0 to ecGn_GetNumDevices() - 1; the exports of
 * this section refuse any other with -11 (ecGn_IsDevLoaded, with the load
 * exports below, answers -65 for a device index that names no open board,
 * -11 never). A region
 * is one of the board's memory regions 0 to 3 (else -60); the driver refuses
 * an access beyond a region's end (-60). Counts below 0, and a null data or
 * buffer address with a count above 0, are refused with -60. */

/* Boards and networks loaded; 0 before a load. */
VEXO_API int ecGn_GetNumDevices(int* pErrCode);
VEXO_API int ecGn_GetNumNetworks(int* pErrCode);
/* Identity and firmware version words of a board; 1, else 0 (-11 bad device
 * index, -60 null record; the error of the version read otherwise). */
VEXO_API uint8_t ecGn_GetDevInfo(int nDevIdx, TEcDevInfo* pDevInfo, int* pErrCode);
/* While on (the default), the library's waits raise the system timer
 * resolution to 1 ms. */
VEXO_API uint8_t ecGn_SetEnableTimerResolSet(uint8_t bEnable, int* pErrCode);
VEXO_API uint8_t ecGn_GetEnableTimerResolSet(int* pErrCode);
/* The driver's debug value: board commands of network 0 awaiting an answer. */
VEXO_API uint32_t ecGn_GetDebugData(int nDevIdx, int* pErrCode);
/* Hands three values to the driver's debug hook; 1 when it accepts them. */
VEXO_API uint8_t ecGn_DbgTempCmd(int nDevIdx, int32_t nArg1, int32_t nArg2, int32_t nArg3, int* pErrCode);

/* Board-memory writes at a byte offset of a region; 1 on success. */
VEXO_API uint8_t ecGn_OutpB(int nDevIdx, int nRegion, int nByteOfs, uint8_t Value, int* pErrCode);
VEXO_API uint8_t ecGn_OutpW(int nDevIdx, int nRegion, int nByteOfs, uint16_t Value, int* pErrCode);
VEXO_API uint8_t ecGn_OutpD(int nDevIdx, int nRegion, int nByteOfs, uint32_t Value, int* pErrCode);
VEXO_API uint8_t ecGn_OutpsB(int nDevIdx, int nRegion, int nByteOfs, int nCount, const uint8_t* pData,
                             int* pErrCode);
VEXO_API uint8_t ecGn_OutpsW(int nDevIdx, int nRegion, int nByteOfs, int nCount, const uint16_t* pData,
                             int* pErrCode);
VEXO_API uint8_t ecGn_OutpsD(int nDevIdx, int nRegion, int nByteOfs, int nCount, const uint32_t* pData,
                             int* pErrCode);
/* Board-memory reads; the value, 0 on failure. */
VEXO_API uint8_t ecGn_InpB(int nDevIdx, int nRegion, int nByteOfs, int* pErrCode);
VEXO_API uint16_t ecGn_InpW(int nDevIdx, int nRegion, int nByteOfs, int* pErrCode);
VEXO_API uint32_t ecGn_InpD(int nDevIdx, int nRegion, int nByteOfs, int* pErrCode);
/* One request reads at most 128 bytes; the rest of the buffer is zeroed.
 * 1 on success. */
VEXO_API uint8_t ecGn_InpsB(int nDevIdx, int nRegion, int nByteOfs, int nCount, uint8_t* pBuffer, int* pErrCode);
VEXO_API uint8_t ecGn_InpsW(int nDevIdx, int nRegion, int nByteOfs, int nCount, uint16_t* pBuffer,
                            int* pErrCode);
VEXO_API uint8_t ecGn_InpsD(int nDevIdx, int nRegion, int nByteOfs, int nCount, uint32_t* pBuffer,
                            int* pErrCode);

/* nLength bytes of a network's input process image straight from the board,
 * from byte nByteOfs; 1 on success (-20 bad network, -9 not cycling, -60
 * negative offset or length or a null buffer). */
VEXO_API uint8_t ecGn_ReadInPDO(int nNetID, int nByteOfs, int nLength, void* pBuffer, int* pErrCode);

/* Debug data of the board's processor: Sel chooses the data, Arg is passed
 * on, Count values are read or written. A block holds at most 122 32-bit
 * values for a read, 121 for a write, and 60 64-bit values (more is refused
 * with -60 for writes; reads copy what the block holds). Reads return the
 * count of values copied, writes the count the board handled; 0 on failure. */
VEXO_API int ecGn_ReadDspDbgData_I(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, int32_t* pBuffer,
                                   int* pErrCode);
VEXO_API int ecGn_WriteDspDbgData_I(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, const int32_t* pData,
                                    int* pErrCode);
VEXO_API int ecGn_ReadDspDbgData_F(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, double* pBuffer,
                                   int* pErrCode);
VEXO_API int ecGn_WriteDspDbgData_F(int nNetID, uint8_t Sel, uint16_t Arg, uint16_t Count, const double* pData,
                                    int* pErrCode);

/* ---- ecGn_: device load and unload ----
 * ecGn_LoadDevice opens every board and numbers the networks 0 to n-1 in
 * board order (boards sorted by board number, port 0 before port 1);
 * ecGn_LoadDeviceEx numbers each network by its board number plus its port.
 * Loading starts the background threads, checks the versions of library,
 * driver and firmware per network (-12 when they do not fit; loading goes
 * on), waits while boot wait is on for every network to cycle (-8 once the
 * computer has been running for a minute), and waits up to 20 s for the
 * saved configurations to be downloaded: a network the library has not
 * settled yet (the first load on the host, or the board restarted) gets its
 * saved file then, and so does one that holds no slaves while its saved
 * file configures some (a file written after an earlier load). A network
 * settled before, with its file or without one, is neither downloaded again
 * nor waited for, whatever the process that keeps the house does meanwhile.
 * The downloads are made by the process that keeps the house (the first
 * that loaded, or the one that took over from it); one that was cut off
 * because its process was killed (that process's ecCfgFile_Download too)
 * holds no load up: the network is free at once and downloaded again where
 * the cut-off download left it unconfigured.
 * A download that fails makes the load report its error (-130 an
 * unreadable file, say; the boards stay loaded). A network still not
 * configured when the 20 s have passed (the house-keeping process is
 * stopped, say) makes the load return 0 with -17 (ecErr_NetCfgTimeout; the
 * boards stay loaded, and ecNet_IsBootCompt reads 1 once the network is
 * configured): a load never returns 1 while a network it waited for is not
 * configured. Returns 1 when loading found no error. No board
 * at all (a host that serves none): 1 with error 0 and nothing loaded. No
 * host serving the instance root (none runs there, or VEXOECAT_ROOT names
 * another root than the host's): 0 with -15 and nothing loaded. Two
 * networks with one number under ecGn_LoadDeviceEx: 0 with -10 and nothing
 * loaded.
 * A load while loaded opens nothing and returns 1. Opening a board's
 * device: -13 refused (too many handles, or the host lacks resources), -14
 * this user may not open it, -15 it cannot be opened otherwise.
 * After the load the networks cycle with their configuration in place, but
 * a network whose configuration the load downloaded, or that was below OP,
 * stays in INIT (or where it was): its slaves exchange no process data and
 * its drives take no control word, so ecmSxCtl_SetSvon, moves and homing
 * fail with -21204 (and the waits for what the input image shows end at
 * once with -16) until the application asks for OP with
 * ecNet_SetAlState(net, 8, &err) and ecNet_GetAlState(net, &err) reads 8. A
 * network an earlier application left in OP stays in OP.
 * The host writes a line on its standard error when it closes a handle of
 * the application itself ("vexoecatd: VexoECATMaster0: a client is dropped:
 * its process ended", or because the application took no replies for 10 s);
 * the application's calls on that board then fail (most with -5) until it
 * unloads and loads again. The README's "Lines on the terminal" lists the
 * host's lines. */
VEXO_API uint8_t ecGn_LoadDevice(int* pErrCode);
VEXO_API uint8_t ecGn_LoadDeviceEx(int* pErrCode);
/* Stops the threads and closes the boards; 1, also without a load. Before
 * closing, the outputs written last are given their way to the board: the
 * unload waits for an output transfer of every network in OP (at most three
 * of its cycles and 100 ms), as none runs once the boards are closed. */
VEXO_API uint8_t ecGn_UnloadDevices(int* pErrCode);
/* 1 when the board of that device index is open and the network with the
 * same number cycles with its configuration in place; else 0 with -65 when
 * no open board has that device index (not -11), -9 otherwise. */
VEXO_API uint8_t ecGn_IsDevLoaded(int nDevIdx, int* pErrCode);
/* Boot wait (on when the library is loaded): whether device load waits for
 * the networks to start cycling. */
VEXO_API uint8_t ecGn_SetBootWaitMode(uint8_t bMode, int* pErrCode);
VEXO_API uint8_t ecGn_GetBootWaitMode(int* pErrCode);

#endif /* VEXOECATSDK_ECGN_H */
