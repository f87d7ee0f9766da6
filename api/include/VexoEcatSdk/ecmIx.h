#ifndef VEXOECATSDK_ECMIX_H
#define VEXOECATSDK_ECMIX_H
/* ecmIx*_: interpolation */

#include "VexoEcatSdk/Api.h"

/* ---- ecmIxCfg_: interpolation maps ----
 * A map (0-31 per network) is an ordered group of 2-32 axes that the board
 * moves together along a path. Every call first checks the network (-20),
 * that it is cycling (-9) and the map index (-40). Coordinates and speeds
 * are in the axes' user units, one value per map axis in the map's order.
 * The settings, pool commands and moves of a map one of whose axes belongs
 * to an active list-motion channel are queued on that channel (result 1)
 * instead of sent; the reads and the stop always go to the board. */
/* Returns the command index, 0 on failure: count outside 2-32 -60, a null
 * list -95, an axis not configured or named twice -30. Only the first
 * nCount entries of the list are read. A map command the board refuses
 * (the map running: -21203) leaves the map as it was. The unmap leaves the
 * library's view of the map's axes as it was until the map is mapped
 * again. */
VEXO_API int ecmIxCfg_MapAxes(int nNetID, int nMapID, int nCount, const int* pAxisList, int* pErrCode);
VEXO_API int ecmIxCfg_MapAxes_FF(int nNetID, int nMapID, int nCount, const int* pAxisList, int* pErrCode);
VEXO_API int ecmIxCfg_UnmapAxes(int nNetID, int nMapID, int* pErrCode);
VEXO_API int ecmIxCfg_UnmapAxes_FF(int nNetID, int nMapID, int* pErrCode);

/* ---- ecmIxCfg_: path speed ----
 * IsVector: 0 the pattern is the master axis's speed, 1 the speed along the
 * path, 2 VWork is a ratio of the master axis's own speed pattern; the
 * master axis is the one whose travel times its master weight is largest.
 * SpdMode as for single axes. IsVector or SpdMode of 3 or more: -60. The
 * values travel as 32-bit floats. Setters return the command index (1
 * when queued), getters 1 or 0; output pointers may be null. */
VEXO_API int ecmIxCfg_SetSpeedPatt(int nNetID, int nMapID, uint32_t IsVector, uint32_t SpdMode, double VIni,
                                   double VEnd, double VWork, double Acc, double Dec, int* pErrCode);
VEXO_API int ecmIxCfg_SetSpeedPatt_FF(int nNetID, int nMapID, uint32_t IsVector, uint32_t SpdMode, double VIni,
                                      double VEnd, double VWork, double Acc, double Dec, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_GetSpeedPatt(int nNetID, int nMapID, int* pIsVector, int* pSpdMode, double* pVIni,
                                       double* pVEnd, double* pVWork, double* pAcc, double* pDec, int* pErrCode);
/* Times become rates |VWork - VIni| / |AccTime| and |VWork - VEnd| /
 * |DecTime| (a time below 0.0001 s: rate 0); read back, a deceleration
 * time is negative when VEnd lies above VWork. */
VEXO_API int ecmIxCfg_SetSpeedPatt_Time(int nNetID, int nMapID, uint32_t IsVector, uint32_t SpdMode, double VIni,
                                        double VEnd, double VWork, double AccTime, double DecTime, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_GetSpeedPatt_Time(int nNetID, int nMapID, int* pIsVector, int* pSpdMode, double* pVIni,
                                            double* pVEnd, double* pVWork, double* pAccTime, double* pDecTime,
                                            int* pErrCode);
/* The pattern as a ratio of the master axis's speed (IsVector 2). */
VEXO_API int ecmIxCfg_SetSpeedPatt_MR(int nNetID, int nMapID, uint32_t SpeedMode, double MasterRatio, int* pErrCode);
VEXO_API int ecmIxCfg_SetSpeedPatt_MR_FF(int nNetID, int nMapID, uint32_t SpeedMode, double MasterRatio,
                                         int* pErrCode);
VEXO_API uint8_t ecmIxCfg_GetSpeedPatt_MR(int nNetID, int nMapID, int* pSpeedMode, double* pMasterRatio,
                                          int* pErrCode);
/* One weight per map axis, each a finite number (else -60, nothing sent);
 * weights below 1e-7 go to the board raised to it. The list is only read.
 * An unmapped map: 0, nothing sent, the error untouched. */
VEXO_API int ecmIxCfg_SetMastWeight(int nNetID, int nMapID, double* MastWeightList, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_GetMastWeight(int nNetID, int nMapID, double* MastWeightList, int* pErrCode);
/* 0 to 1 (else -60), rounded to six decimals. */
VEXO_API int ecmIxCfg_SetJerkRatio(int nNetID, int nMapID, double JerkRatio, int* pErrCode);
VEXO_API int ecmIxCfg_SetJerkRatio_FF(int nNetID, int nMapID, double JerkRatio, int* pErrCode);
VEXO_API double ecmIxCfg_GetJerkRatio(int nNetID, int nMapID, int* pErrCode);   /* 0.0 on failure */

/* ---- ecmIxCfg_Spline_, ecmIxCfg_MPRLin2X_: path object pools ----
 * Objects are prepared on the board and started with ecmIxMot_Spline_Start
 * and ecmIxMot_MPRLin2X_Start. AddNewObj returns the board's handle (0 when
 * queued or refused); nValue is how many points the object takes (0: the
 * board's most). A spline reference point is nValue's index and one
 * coordinate per map axis (nCount, 0-8, else -60); the spline passes
 * through its points. A multi-point line point (axes 0 and 1) rounds its
 * corner by nMode: 0 sharp, 1 Value is the radius, 2 Value is how close
 * the path passes the corner (other modes -60). A null point list with
 * points: -95. Byte results are 1 when the command's error is 0. */
VEXO_API uint8_t ecmIxCfg_Spline_ClearPool(int nNetID, int nMapID, int* pErrCode);
VEXO_API int ecmIxCfg_Spline_AddNewObj(int nNetID, int nMapID, int nValue, uint8_t bValue, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_Spline_SetRefPoint(int nNetID, int nMapID, int hObj, int nValue, const double* Point,
                                             int nCount, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_Spline_BuildObj(int nNetID, int nMapID, int hObj, int* pErrCode);
/* The spline object's trigger output: First names one of the board's own
 * digital outputs, 1-8 for its output channels 0-7 (slave 0xFFFF; 0: no
 * trigger; above 8 the board refuses, -21011), and Second the reference
 * point (its index, from 0). Each start of the object then switches that
 * output on in the cycle the path reaches the point; the output stays on
 * until it is written off (ecdoPutOne_L with slave 0xFFFF). A point the
 * object does not have (a negative Second included) triggers nothing. The
 * set-up travels with the object: it holds for the object's later starts,
 * and GetTrgOutEnv reads it back. */
VEXO_API uint8_t ecmIxCfg_Spline_SetTrgOutEnv(int nNetID, int nMapID, int hObj, uint8_t First, int16_t Second,
                                              int* pErrCode);
VEXO_API uint8_t ecmIxCfg_Spline_GetTrgOutEnv(int nNetID, int nMapID, int hObj, uint8_t* pFirst, uint16_t* pSecond,
                                              int* pErrCode);
/* Reference point First's coordinate on map axis Second. */
VEXO_API double ecmIxCfg_Spline_GetTrgOutPos(int nNetID, int nMapID, int hObj, uint16_t First, uint16_t Second,
                                             int* pErrCode);
VEXO_API uint8_t ecmIxCfg_Spline_SetJsType(int nNetID, int nMapID, int hObj, uint16_t Type, int* pErrCode);
VEXO_API int ecmIxCfg_Spline_GetJsType(int nNetID, int nMapID, int hObj, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_Spline_SetJsProp_F(int nNetID, int nMapID, int hObj, uint16_t PropNum, double Value,
                                             int* pErrCode);
VEXO_API double ecmIxCfg_Spline_GetJsProp_F(int nNetID, int nMapID, int hObj, uint16_t PropNum, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_Spline_SetJerkThresh(int nNetID, int nMapID, int hObj, uint16_t ThreshNum, double Thresh,
                                               int* pErrCode);
VEXO_API double ecmIxCfg_Spline_GetJerkThresh(int nNetID, int nMapID, int hObj, uint16_t ThreshNum, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_MPRLin2X_ClearPool(int nNetID, int nMapID, int* pErrCode);
VEXO_API int ecmIxCfg_MPRLin2X_AddNewObj(int nNetID, int nMapID, int nValue, uint8_t bValue, int* pErrCode);
VEXO_API uint8_t ecmIxCfg_MPRLin2X_SetRefPoint(int nNetID, int nMapID, int hObj, int nValue, const double* Point,
                                               double Value, int nMode, int* pErrCode);
/* pAnswer (may be null) receives the path's length and the time the map's
 * speed pattern takes for it. */
VEXO_API uint8_t ecmIxCfg_MPRLin2X_BuildObj(int nNetID, int nMapID, int hObj, double* pAnswer, int* pErrCode);

/* ---- ecmIxMot_: path moves ----
 * Each move comes in four forms: ..._Start returns the command index (1
 * when queued for list motion), 0 on failure; _FF the same through the fast
 * sender; the blocking form (no suffix) waits until the command is done
 * and every map axis is idle, returning 1 or 0 with a failing axis's
 * error; _NB waits the same while dispatching the calling thread's
 * messages. The _FF forms never wait for the board's answer: when the
 * board refuses one, each map axis reads the refusal (-21201, -21204, ...)
 * as its motion state at once, and ecmIxSt_WaitCompt ends with 0 and it;
 * the board refuses a start of a map whose move runs (-21203), and the
 * process that posted it learns it as ecmSxMot_ describes.
 * Lists hold one value per map axis (a null list: -95). Angles
 * in degrees, positive turning from the map's first axis towards its
 * second. An arc on a map of fewer than two axes: -50. */
VEXO_API int ecmIxMot_LineStart(int nNetID, int nMapID, const double* DistList, int* pErrCode);
VEXO_API int ecmIxMot_LineStart_FF(int nNetID, int nMapID, const double* DistList, int* pErrCode);
VEXO_API uint8_t ecmIxMot_Line(int nNetID, int nMapID, const double* DistList, int* pErrCode);
VEXO_API uint8_t ecmIxMot_Line_NB(int nNetID, int nMapID, const double* DistList, int* pErrCode);
VEXO_API int ecmIxMot_LineToStart(int nNetID, int nMapID, const double* PosList, int* pErrCode);
VEXO_API int ecmIxMot_LineToStart_FF(int nNetID, int nMapID, const double* PosList, int* pErrCode);
VEXO_API uint8_t ecmIxMot_LineTo(int nNetID, int nMapID, const double* PosList, int* pErrCode);
VEXO_API uint8_t ecmIxMot_LineTo_NB(int nNetID, int nMapID, const double* PosList, int* pErrCode);
/* The running path takes the map's present speed pattern. */
VEXO_API int ecmIxMot_Line_OverrideSpeed(int nNetID, int nMapID, int* pErrCode);
VEXO_API int ecmIxMot_LineTo_OverrideSpeed(int nNetID, int nMapID, int* pErrCode);
/* Arc about the centre (First, Second) by Angle; _R: the centre relative to
 * the start. */
#define VEXO_IX_ARC_ANG(NAME, RESULT) \
    VEXO_API RESULT NAME(int nNetID, int nMapID, double First, double Second, double Angle, int* pErrCode);
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_R_Start, int)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_R_Start_FF, int)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_R, uint8_t)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_R_NB, uint8_t)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_A_Start, int)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_A_Start_FF, int)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_A, uint8_t)
VEXO_IX_ARC_ANG(ecmIxMot_ArcAng_A_NB, uint8_t)
#undef VEXO_IX_ARC_ANG
/* Arc about the centre (C1, C2) to the end point (C3, C4), turning
 * positive for nValue 0 and negative otherwise; an end point off the
 * start's circle is refused by the board. */
#define VEXO_IX_ARC_POS(NAME, RESULT) \
    VEXO_API RESULT NAME(int nNetID, int nMapID, double C1, double C2, double C3, double C4, int nValue, int* pErrCode);
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_R_Start, int)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_R_Start_FF, int)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_R, uint8_t)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_R_NB, uint8_t)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_A_Start, int)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_A_Start_FF, int)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_A, uint8_t)
VEXO_IX_ARC_POS(ecmIxMot_ArcPos_A_NB, uint8_t)
#undef VEXO_IX_ARC_POS
/* Arc from the start through (C1, C2) to (C3, C4); a non-zero Value runs
 * that angle along the circle instead. */
#define VEXO_IX_ARC_3P(NAME, RESULT) \
    VEXO_API RESULT NAME(int nNetID, int nMapID, double C1, double C2, double C3, double C4, double Value, int* pErrCode);
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_R_Start, int)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_R_Start_FF, int)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_R, uint8_t)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_R_NB, uint8_t)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_A_Start, int)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_A_Start_FF, int)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_A, uint8_t)
VEXO_IX_ARC_3P(ecmIxMot_Arc3P_A_NB, uint8_t)
#undef VEXO_IX_ARC_3P
/* Helix: PosList[0], [1] the centre relative to the start, the further
 * entries the other axes' distances, Value the angle turned. There is no
 * blocking form: the map reads busy (ecmIxSt_IsBusy, ecmIxSt_WaitCompt)
 * from the start until the helix ends. */
VEXO_API int ecmIxMot_Helical_Start(int nNetID, int nMapID, const double* PosList, double Value, int* pErrCode);
VEXO_API int ecmIxMot_Helical_Start_FF(int nNetID, int nMapID, const double* PosList, double Value, int* pErrCode);
/* No master to choose: success, nothing changes. */
VEXO_API int ecmIxCfg_Helical_SetMaster(int nNetID, int nMapID, int nMaster, int* pErrCode);
VEXO_API int ecmIxCfg_Helical_GetMaster(int nNetID, int nMapID, int* pMaster, int* pErrCode);
/* A built object's path; bValue 0: its points are positions, 1: offsets
 * from the start. */
VEXO_API int ecmIxMot_Spline_Start(int nNetID, int nMapID, int hObj, uint8_t bValue, int* pErrCode);
VEXO_API int ecmIxMot_MPRLin2X_Start(int nNetID, int nMapID, int hObj, uint8_t bValue, int* pErrCode);
/* Through P2 to P3 in axes 0 and 1; Value1 the work speed and Value2 the
 * acceleration (not above 0: the map's pattern); bValue1 0 positions, 1
 * offsets; bValue2 0 straight lines, 1 a curve through P2. */
VEXO_API int ecmIxMot_MoveVia2X_Start(int nNetID, uint16_t nMapID, const double* P2, const double* P3,
                                      uint8_t bValue1, uint8_t bValue2, double Value1, double Value2, int* pErrCode);
/* A new passing point (a position) before the move reaches its own, and a
 * new work speed (not above 0: unchanged); *pAnswer 1 when the board
 * ignored it (no such move, or the point already passed). */
VEXO_API int ecmIxMot_MoveVia2X_OverrideTP(int nNetID, uint16_t nMapID, const double* TP_new, double Value,
                                           uint8_t* pAnswer, int* pErrCode);

/* ---- ecmIxMot_Stop, ecmIxSt_: stop, busy test, waits ----
 * StopMode 0 slows down along the path, 1 stops at once; the stop goes to
 * the board also under list motion. IsWaitCompt: wait until every map axis
 * is idle. IsBusy's error holds the motion state of the axis that answered
 * busy (or of the last axis asked). The waits end when every map axis is
 * idle: 0 with the error of an axis that ended in an error state; at once
 * with 0 and -16 on a network that exchanges no process data (below
 * SAFE-OP). */
VEXO_API int ecmIxMot_Stop(int nNetID, int nMapID, int StopMode, int IsWaitCompt, int* pErrCode);
VEXO_API int ecmIxMot_Stop_FF(int nNetID, int nMapID, int StopMode, int* pErrCode);
VEXO_API uint8_t ecmIxSt_IsBusy(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSt_WaitCompt(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSt_WaitCompt_NB(int nNetID, int nMapID, int* pErrCode);

/* ---- ecmIxSD_: sensor slow-down of a map's path ----
 * While enabled, the sensor input (LogBitAddr, inversion, filter count)
 * becoming active slows the map's running path down to Speed (user units
 * per second along the path); latch mode 0 keeps it slow until RestoreSpeed,
 * any other mode restores the speed once the input is inactive again.
 * RefAxis -1 names no axis. The status readers look at the map's first
 * axis: its status bit 14 (the sensor input) and motion state 6. */
VEXO_API uint8_t ecmIxSD_SetInputEnv(int nNetID, int nMapID, uint32_t LogBitAddr, uint8_t IsInvertLogic, int FilterCount, int* pErrCode);
VEXO_API uint8_t ecmIxSD_GetInputEnv(int nNetID, int nMapID, uint32_t* pLogBitAddr, uint8_t* pIsInvertLogic, int* pFilterCount, int* pErrCode);
VEXO_API uint8_t ecmIxSD_SetLatchMode(int nNetID, int nMapID, uint8_t LatchMode, int* pErrCode);
VEXO_API uint8_t ecmIxSD_GetLatchMode(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSD_SetSpeed(int nNetID, int nMapID, double Speed, int* pErrCode);
VEXO_API double ecmIxSD_GetSpeed(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSD_SetOffset(int nNetID, int nMapID, int OffsetMode, double Offset, int RefAxis, int* pErrCode);
VEXO_API uint8_t ecmIxSD_GetOffset(int nNetID, int nMapID, int* pOffsetMode, double* pOffset, int* pRefAxis, int* pErrCode);
VEXO_API uint8_t ecmIxSD_SetEnable(int nNetID, int nMapID, uint8_t IsEnable, int* pErrCode);
VEXO_API uint8_t ecmIxSD_GetEnable(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSD_RestoreSpeed(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSD_GetInputStatus(int nNetID, int nMapID, int* pErrCode);
VEXO_API uint8_t ecmIxSD_GetActStatus(int nNetID, int nMapID, int* pErrCode);


#endif /* VEXOECATSDK_ECMIX_H */
