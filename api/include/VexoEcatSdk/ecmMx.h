#ifndef VEXOECATSDK_ECMMX_H
#define VEXOECATSDK_ECMMX_H
/* ecmMx*_: multi-axis moves */

#include "VexoEcatSdk/Api.h"

/* Several single axes started or stopped with one board command: each axis
 * runs its own profile (its single-axis speed pattern), all of them start
 * or stop in the same board cycle. nCount entries of AxisList name the
 * axes (0-63); the value lists hold one value per entry. Every call checks
 * the network (-20), that it is cycling (-9), then the list: nCount of 0 or
 * less returns 0 with nothing sent and the error untouched; a null list
 * -95; an entry that is no configured axis -30. The commands are sent at
 * once, also for axes under list motion.
 *
 * Starts return the command index (0 on failure). A listed axis that moves
 * refuses the whole start with -1020; nothing is sent. The position starts
 * take at most 64 entries (-60 beyond); an axis listed twice takes the
 * values of both entries, in list order (the board moves it by the first).
 * The fast starts (_FF) never wait for the board's answer: when the board
 * refuses one, each listed axis reads the refusal (-21201, -21204, ...)
 * as its motion state at once, as ecmSxMot_ describes, and ecmMxSt_WaitCompt
 * ends with 0 and it; a refusal because another start's move runs on an
 * axis is told to the process that posted the start, and a start that
 * cannot be kept is refused at once with -5025, as ecmSxMot_ describes too.
 * Velocity directions: 0 positive, any other value
 * negative. */
VEXO_API int ecmMxMot_VMoveStart(int nNetID, int nCount, const int* AxisList, const int* DirList, int* pErrCode);
VEXO_API int ecmMxMot_VMoveStart_FF(int nNetID, int nCount, const int* AxisList, const int* DirList, int* pErrCode);
VEXO_API int ecmMxMot_MoveStart(int nNetID, int nCount, const int* AxisList, const double* DistList, int* pErrCode);
VEXO_API int ecmMxMot_MoveStart_FF(int nNetID, int nCount, const int* AxisList, const double* DistList,
                                   int* pErrCode);
VEXO_API int ecmMxMot_MoveToStart(int nNetID, int nCount, const int* AxisList, const double* PosList, int* pErrCode);
VEXO_API int ecmMxMot_MoveToStart_FF(int nNetID, int nCount, const int* AxisList, const double* PosList,
                                     int* pErrCode);
/* StopMode 0 slows down with each axis's deceleration, 1 stops at once.
 * With IsWaitCompt the call returns once the board has done the command and
 * every listed axis is idle; it tells nothing of how the axes ended
 * (ecmMxSt_WaitCompt does). */
VEXO_API int ecmMxMot_Stop(int nNetID, int nCount, const int* AxisList, int StopMode, int IsWaitCompt,
                           int* pErrCode);
VEXO_API int ecmMxMot_Stop_FF(int nNetID, int nCount, const int* AxisList, int StopMode, int* pErrCode);

/* 1 while any listed axis moves; the error output receives the motion state
 * of the last listed axis whose state is not 0 (-1010 for an alarm), or 0. */
VEXO_API uint8_t ecmMxSt_IsBusy(int nNetID, int nCount, const int* AxisList, int* pErrCode);
/* Wait for every listed axis in turn (the _NB form runs the calling
 * thread's messages meanwhile); 1 when none ended in an error state, else 0
 * with the last failing axis's state; at once 0 and -16 on a network that
 * exchanges no process data (below SAFE-OP). */
VEXO_API uint8_t ecmMxSt_WaitCompt(int nNetID, int nCount, const int* AxisList, int* pErrCode);
VEXO_API uint8_t ecmMxSt_WaitCompt_NB(int nNetID, int nCount, const int* AxisList, int* pErrCode);

#endif /* VEXOECATSDK_ECMMX_H */
