#ifndef VEXOECATSDK_ECMHOME_H
#define VEXOECATSDK_ECMHOME_H
/* ecmHome*_: homing */

#include "VexoEcatSdk/Api.h"

/* ---- ecmHomeCfg_: homing settings ----
 * Every call first checks the network (-20), that it is cycling (-9) and
 * the axis (-30). Modes 1-99 are the drive's own homing methods: the mode,
 * the offset and the speeds then also go to the drive's homing objects
 * (0x6098, 0x607C, 0x6099, 0x609A) by SDO first, and a drive that refuses
 * them leaves the board's setting unsent (result 0 with the SDO's error).
 * Choosing a drive method also hands the drive the offset and the speeds
 * the board holds, whichever was set first (speeds beyond the drive's
 * 32-bit counts: -60, the method then stays unsent to the board).
 * The board's own modes:
 *   101 / 102  home switch, searching in the positive / negative direction
 *   103 / 104  home switch, then the next index pulse
 *   105 / 106  index pulse
 *   107        the present position
 * (108-121 are kept but not run). After homing home reads the offset
 * (negated when OffsetDir is not 0); with IsMoveToZero the axis then goes
 * to position 0. Setters return the command index, 0 on failure. */
VEXO_API int ecmHomeCfg_SetOption(int nNetID, int nAxisID, int nOptionID, int nValue, int* pErrCode);
VEXO_API int ecmHomeCfg_GetOption(int nNetID, int nAxisID, int nOptionID, int* pErrCode);   /* option 0: probe edge */
VEXO_API int ecmHomeCfg_SetMode(int nNetID, int nAxisID, int nMode, int* pErrCode);
VEXO_API int ecmHomeCfg_GetMode(int nNetID, int nAxisID, int* pErrCode);
/* The offset in user units, kept by the board in counts (cut toward zero);
 * an offset that is not a number or whose counts do not fit 32 bits: -60,
 * nothing sent. */
VEXO_API int ecmHomeCfg_SetOffset(int nNetID, int nAxisID, double Offset, int* pErrCode);
VEXO_API double ecmHomeCfg_GetOffset(int nNetID, int nAxisID, int* pErrCode);
VEXO_API int ecmHomeCfg_SetOffsetEx(int nNetID, int nAxisID, double Offset, uint8_t IsMoveToZero, int nOffsetDir,
                                    int* pErrCode);
VEXO_API uint8_t ecmHomeCfg_GetOffsetEx(int nNetID, int nAxisID, double* pOffset, uint8_t* pIsMoveToZero,
                                        int* pOffsetDir, int* pErrCode);
/* The escape distance is this process's own (0 until set); -60 as for the
 * offset. */
VEXO_API uint8_t ecmHomeCfg_SetEscDist(int nNetID, int nAxisID, double EscDist, int* pErrCode);
VEXO_API double ecmHomeCfg_GetEscDist(int nNetID, int nAxisID, int* pErrCode);
/* Vel: the search speed; HomeSpecVel: the slow speed back out of the
 * switch and on to the index pulse; Acc and Dec as rates (or as times in
 * seconds for the _Time forms; a time below 0.0001 s gives rate 0). A
 * board that starts has Vel 1000, Acc and Dec 10000 and HomeSpecVel 100
 * (user units). */
VEXO_API int ecmHomeCfg_SetSpeedPatt(int nNetID, int nAxisID, int SpdMode, double Vel, double Acc, double Dec,
                                     double HomeSpecVel, int* pErrCode);
VEXO_API uint8_t ecmHomeCfg_GetSpeedPatt(int nNetID, int nAxisID, int* pSpdMode, double* pVel, double* pAcc,
                                         double* pDec, double* pHomeSpecVel, int* pErrCode);
VEXO_API uint8_t ecmHomeCfg_SetSpeedPatt_Time(int nNetID, int nAxisID, int SpdMode, double Vel, double AccTime,
                                              double DecTime, double HomeSpecVel, int* pErrCode);
VEXO_API uint8_t ecmHomeCfg_GetSpeedPatt_Time(int nNetID, int nAxisID, int* pSpdMode, double* pVel,
                                              double* pAccTime, double* pDecTime, double* pHomeSpecVel,
                                              int* pErrCode);

/* ---- ecmHomeMot_: homing starts ----
 * nArg (pArgs of the list forms: one per axis, of which the low 16 bits
 * travel) goes to the board with the start; the board keeps it with the
 * homing run and runs the same homing whatever it is: pass 0. The homing
 * itself is what ecmHomeCfg_ set. A busy axis is refused with -1020. The
 * list forms start every listed axis (1-64 of them) in the same cycle,
 * or none; the waiting forms return once homing ended at home (1), or 0
 * with the axis's error state (-3 when the homing failed, also when the
 * drive left its homing mode), or with -1011 when it ended without
 * finding home (it was stopped). The fast forms (_FF) never wait for the
 * board's answer: when the board refuses one, each axis it starts reads
 * the refusal (-21201, -21204, ...) as its motion state at once, and
 * ecmHomeSt_WaitCompt ends with 0 and it (in the process that posted the
 * start also when another start's move runs on the axis, as ecmSxMot_
 * describes). */
VEXO_API int ecmHomeMot_MoveStart(int nNetID, int nAxisID, int nArg, int* pErrCode);
VEXO_API int ecmHomeMot_MoveStart_FF(int nNetID, int nAxisID, int nArg, int* pErrCode);
VEXO_API uint8_t ecmHomeMot_Move(int nNetID, int nAxisID, int nArg, int* pErrCode);
VEXO_API int ecmHomeMot_MoveStartAll(int nNetID, int nNumAxes, const int* pAxes, const int* pArgs, int* pErrCode);
VEXO_API int ecmHomeMot_MoveStartAll_FF(int nNetID, int nNumAxes, const int* pAxes, const int* pArgs, int* pErrCode);
VEXO_API uint8_t ecmHomeMot_MoveAll(int nNetID, int nNumAxes, const int* pAxes, const int* pArgs, int* pErrCode);

/* ---- ecmHomeSt_: homing status ----
 * Busy while the start is posted or the board reports homing. The flags:
 * bit 0 searching (homing, home not found yet), bit 1 homing, bit 2 homing
 * done, bit 3 home switch. Neither checks that the network cycles. The
 * wait ends as the waiting homing starts do: 1 with the axis homed, else 0
 * with its error state or -1011; at once with 0 and -16 on a network that
 * exchanges no process data (below SAFE-OP), -9 on one that stopped
 * cycling. */
VEXO_API uint8_t ecmHomeSt_IsBusy(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmHomeSt_WaitCompt(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint16_t ecmHomeSt_GetFlags(int nNetID, int nAxisID, int* pErrCode);

#endif /* VEXOECATSDK_ECMHOME_H */
