#ifndef VEXOECATSDK_ECMSX_H
#define VEXOECATSDK_ECMSX_H
/* ecmSx*_, ecm_ODM_: single-axis configuration, control, moves, status, outputs, compare, slow-down */

#include "VexoEcatSdk/Api.h"

/* ---- ecmSxCfg_: axis units, motion-I/O properties, operation mode ----
 * An axis is a network number and an axis index 0-63 that the network's
 * configuration maps to a drive. Every call first checks the network (-20),
 * that it is cycling (-9) and the axis (-30). Distances and speeds cross
 * the interface in user units; the unit distance is counts per user unit,
 * the unit speed counts per second per user unit of speed.
 * The board keeps an axis's settings while the host runs, so an
 * application finds what an earlier one set. A board that starts gives
 * every axis unit distance 1 and unit speed 1 (a user unit is a count),
 * the speed pattern of straight ramps from and to speed 0 at a working
 * speed of 10000 counts/s with acceleration and deceleration of 100000
 * counts/s^2, speed ratio 1 and jerk ratio 0.5. */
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

/* ---- ecmSxCfg_: speed pattern and profile settings ----
 * Every setting lives in the board. Speeds, rates and distances are in the
 * axis's user units (a rate, acceleration or deceleration, in user units of
 * speed per second); times in seconds. SpdMode: 0 straight ramps, 1
 * S-curves whose jerk ratio is the share of each ramp spent changing the
 * acceleration, 2 S-curves throughout. The setters of the pattern, the
 * speed ratio and the jerk ratio return the command index (1 when queued
 * for list motion), 0 on failure; the other setters and the getters of
 * several values return 1 or 0. Output pointers may be null. */
VEXO_API int ecmSxCfg_SetSpeedPatt(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd, double VWork,
                                   double Acc, double Dec, int* pErrCode);       /* SpdMode 3 or above: -60 */
VEXO_API int ecmSxCfg_SetSpeedPatt_FF(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                      double VWork, double Acc, double Dec, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSpeedPatt(int nNetID, int nAxisID, uint32_t* pSpdMode, double* pVIni, double* pVEnd,
                                       double* pVWork, double* pAcc, double* pDec, int* pErrCode);
/* Times become rates: |VWork - VIni| / |AccTime| and |VWork - VEnd| /
 * |DecTime|, a time below 0.0001 s giving rate 0 (the speed changes at
 * once). The _FF form keeps the sign of the speed differences. */
VEXO_API int ecmSxCfg_SetSpeedPatt_Time(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                        double VWork, double AccTime, double DecTime, int* pErrCode);
VEXO_API int ecmSxCfg_SetSpeedPatt_Time_FF(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                           double VWork, double AccTime, double DecTime, int* pErrCode);
/* Rates read back as times; a deceleration time is negative when VEnd is
 * above VWork. */
VEXO_API uint8_t ecmSxCfg_GetSpeedPatt_Time(int nNetID, int nAxisID, uint32_t* pSpdMode, double* pVIni,
                                            double* pVEnd, double* pVWork, double* pAccTime, double* pDecTime,
                                            int* pErrCode);
/* The board keeps the times themselves. */
VEXO_API int ecmSxCfg_SetSpeedPatt_TimeStrict(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                              double VWork, double AccTime, double DecTime, int* pErrCode);
VEXO_API int ecmSxCfg_SetSpeedPatt_TimeStrict_FF(int nNetID, int nAxisID, uint32_t SpdMode, double VIni,
                                                 double VEnd, double VWork, double AccTime, double DecTime,
                                                 int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSpeedPatt_TimeStrict(int nNetID, int nAxisID, uint32_t* pSpdMode, double* pVIni,
                                                  double* pVEnd, double* pVWork, double* pAccTime, double* pDecTime,
                                                  int* pErrCode);
/* Ratios and minimum times travel rounded to a millionth as 32-bit floats.
 * The speed ratio (scales the pattern's speeds) must be above 0.0001; the
 * jerk ratio lies from 0 to 1. */
VEXO_API int ecmSxCfg_SetSpeedRatio(int nNetID, int nAxisID, double SpeedRatio, int* pErrCode);
VEXO_API int ecmSxCfg_SetSpeedRatio_FF(int nNetID, int nAxisID, double SpeedRatio, int* pErrCode);
VEXO_API double ecmSxCfg_GetSpeedRatio(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetMinAccDecTime(int nNetID, int nAxisID, double MinAccTime, double MinDecTime,
                                           double LowLimitVel, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetMinAccDecTime(int nNetID, int nAxisID, double* pMinAccTime, double* pMinDecTime,
                                           double* pLowLimitVel, int* pErrCode);
VEXO_API int ecmSxCfg_SetJerkRatio(int nNetID, int nAxisID, double JerkRatio, int* pErrCode);
VEXO_API int ecmSxCfg_SetJerkRatio_FF(int nNetID, int nAxisID, double JerkRatio, int* pErrCode);
VEXO_API double ecmSxCfg_GetJerkRatio(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetJerkMode(int nNetID, int nAxisID, int32_t JerkMode, int* pErrCode);
VEXO_API int32_t ecmSxCfg_GetJerkMode(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetJerk(int nNetID, int nAxisID, double Jerk1, double Jerk2, double Jerk3, double Jerk4,
                                  int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetJerk(int nNetID, int nAxisID, double* pJerk1, double* pJerk2, double* pJerk3,
                                  double* pJerk4, int* pErrCode);
/* A second acceleration for part of each speed increase of the axis's
 * moves (SetSecondaryDec: a second deceleration for part of each speed
 * decrease). nMode 1: above the speed Value1 the speed changes at the rate
 * Value2; nMode 2: below the speed Value1 it does; any other mode (0, the
 * default): no second rate. Value1 is a speed (user units/s), Value2 a rate
 * (user units/s^2), both taken by their magnitude; a Value2 of 0 leaves the
 * pattern's rate throughout. The rest of the change keeps the pattern's
 * acceleration (deceleration), so a ramp that crosses Value1 changes its
 * rate there. The mode travels as one byte; values that are not finite are
 * refused by the board (-21011). */
VEXO_API uint8_t ecmSxCfg_SetSecondaryAcc(int nNetID, int nAxisID, int nMode, double Value1, double Value2,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSecondaryAcc(int nNetID, int nAxisID, uint8_t* pMode, double* pValue1, double* pValue2,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetSecondaryDec(int nNetID, int nAxisID, int nMode, double Value1, double Value2,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSecondaryDec(int nNetID, int nAxisID, uint8_t* pMode, double* pValue1, double* pValue2,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetVelCorrRatio(int nNetID, int nAxisID, double Ratio, int* pErrCode);
VEXO_API double ecmSxCfg_GetVelCorrRatio(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetRdpOffset(int nNetID, int nAxisID, double Offset, int* pErrCode);
VEXO_API double ecmSxCfg_GetRdpOffset(int nNetID, int nAxisID, int* pErrCode);

/* ---- ecmSxCfg_: supervision of moves ----
 * Kept by the board; every command goes to the board at once, also for an
 * axis under list motion. Setters return 1 (or the command index for the
 * start synchronisation), 0 on failure.
 * In-position: a move ends only once the feedback is within the range of
 * its target (the _Cnt form takes counts, their magnitude). */
VEXO_API uint8_t ecmSxCfg_SetMastInp(int nNetID, int nAxisID, int IsEnable, double InpRange, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetMastInp(int nNetID, int nAxisID, uint8_t* pIsEnable, double* pInpRange, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetMastInp_Cnt(int nNetID, int nAxisID, int IsEnable, int32_t InpRangeCnt, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetMastInp_Cnt(int nNetID, int nAxisID, uint8_t* pIsEnable, int32_t* pInpRangeCnt,
                                         int* pErrCode);
/* Start synchronisation: while enabled, a move of the axis waits (motion
 * state 5) until SyncAxis meets the condition of SyncType: 0 it starts a
 * move (both start in the same cycle), 1 it begins to slow down, 2 it is
 * idle, 3 its command / 4 its feedback position meets SyncPosition by
 * PosSyncMethod (0 at or above, 1 at or below, 2 above, 3 below, 4 at it,
 * 5 passes it), 5 it runs at its working speed. A one-shot
 * synchronisation switches itself off once it fired. SyncAxis must be a
 * configured axis (-30); types and methods run 0-5 (-60). */
VEXO_API int ecmSxCfg_SetSyncOtherEnv(int nNetID, int nAxisID, int SyncAxis, int SyncType, int PosSyncMethod,
                                      double SyncPosition, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSyncOtherEnv(int nNetID, int nAxisID, uint32_t* pSyncAxis, uint32_t* pSyncType,
                                          uint32_t* pPosSyncMethod, double* pSyncPosition, int* pErrCode);
VEXO_API int ecmSxCfg_SetSyncOtherEnable(int nNetID, int nAxisID, int IsEnable, int IsOneShot, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSyncOtherEnable(int nNetID, int nAxisID, uint8_t* pIsEnable, uint8_t* pIsOneShot,
                                             int* pErrCode);
/* External stop: an input that stops the moving axis (the move ends in
 * state -5, and moves are refused while it is active), or, in
 * offset-distance mode 1, lets it travel an offset further beyond the
 * point where the input came and stop there. Its input is an image bit
 * (SetEnv: offset in counts; SetEnv2: in user units) or the drive's probe
 * input 0 or 1 (SetEnv3, selector 2 taken as 1; user units); Setting bit 0
 * inverts it. A bit outside the 2048-byte image: -60. The getters return
 * the form that set the environment (0, 1, 2). */
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnable(int nNetID, int nAxisID, int Enable, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_ExtStop_GetEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_ExtStop_SetOfsDistMode(int nNetID, int nAxisID, int Mode, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_ExtStop_GetOfsDistMode(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnv(int nNetID, int nAxisID, TEcImgBitPos BitPos, int Setting, int32_t Value,
                                         int* pErrCode);
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnv2(int nNetID, int nAxisID, TEcImgBitPos BitPos, int Setting, double Value,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnv3(int nNetID, int nAxisID, int InputSel, int Setting, double Value,
                                          int* pErrCode);
VEXO_API int ecmSxCfg_ExtStop_GetEnv(int nNetID, int nAxisID, TEcImgBitPos* pBitPos, uint32_t* pSetting,
                                     int32_t* pValue, int* pErrCode);
VEXO_API int ecmSxCfg_ExtStop_GetEnv2(int nNetID, int nAxisID, TEcImgBitPos* pBitPos, uint32_t* pSetting,
                                      double* pValue, int* pErrCode);
VEXO_API int ecmSxCfg_ExtStop_GetEnv3(int nNetID, int nAxisID, uint8_t* pInputSel, uint32_t* pSetting,
                                      double* pValue, int* pErrCode);
/* Software limits (user units; NegLimit above PosLimit: -60): a move
 * toward a limit ends on it in state -4, slowing down onto it with
 * IsDecelStop, else stopping there at once; a start from a limit outward
 * is refused. */
VEXO_API uint8_t ecmSxCfg_SetSoftLimit(int nNetID, int nAxisID, int IsEnable, double NegLimit, double PosLimit,
                                       int IsDecelStop, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetSoftLimit(int nNetID, int nAxisID, uint32_t* pIsEnable, double* pNegLimit,
                                       double* pPosLimit, uint32_t* pIsDecelStop, int* pErrCode);

/* ---- ecmSxCfg_: drive features ----
 * Touch probes 0 and 1: the function byte goes to the drive's 0x60B8 (probe
 * 0 in its low byte: bit 0 enable, bit 1 every edge rather than the first,
 * bits 2-3 source 0 probe input / 1 index pulse, bit 4 positive edge, bit 5
 * negative edge); where the board does not reach it, the call writes the
 * object itself. Probe 2 or above: -60. */
VEXO_API int ecmSxCfg_SetTouchProbeFunc(int nNetID, int nAxisID, uint8_t Probe, uint8_t Func, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetTouchProbeFunc(int nNetID, int nAxisID, uint8_t Probe, int* pErrCode);
/* Automatic torque limit: value mode 0 or 1 (mode 1 values up to 1000). */
VEXO_API uint8_t ecmSxCfg_AutoTorq_SetValMode(int nNetID, int nAxisID, int nValMode, int nValue, int* pErrCode);
VEXO_API int ecmSxCfg_AutoTorq_GetValMode(int nNetID, int nAxisID, int* pValue, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_SetValue(int nNetID, int nAxisID, int nValue, int* pErrCode);
VEXO_API int ecmSxCfg_AutoTorq_GetValue(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_SetLimit(int nNetID, int nAxisID, uint32_t LimitWord, double Limit1, double Limit2,
                                            int nLimitParam, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_GetLimit(int nNetID, int nAxisID, uint32_t* pLimitWord, double* pLimit1,
                                            double* pLimit2, int* pLimitParam, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_SetEnable(int nNetID, int nAxisID, uint8_t Enable, uint8_t Enable2, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_GetEnable(int nNetID, int nAxisID, uint8_t* pEnable2, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_SetMultiVal(int nNetID, int nAxisID, int nIndex, int nValue, int nParam,
                                               int* pErrCode);
VEXO_API uint8_t ecmSxCfg_AutoTorq_GetMultiVal(int nNetID, int nAxisID, int nIndex, int* pValue, int* pParam,
                                               int* pErrCode);
/* Ring counter (range above 0, direction modes 0-3). */
VEXO_API uint8_t ecmSxCfg_Ring_SetEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_Ring_GetEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_Ring_SetPosRange(int nNetID, int nAxisID, double Range, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_Ring_SetPosRangeEx(int nNetID, int nAxisID, double Range, uint8_t Option, int* pErrCode);
VEXO_API double ecmSxCfg_Ring_GetPosRange(int nNetID, int nAxisID, int* pErrCode);
VEXO_API double ecmSxCfg_Ring_GetPosRangeEx(int nNetID, int nAxisID, uint8_t* pOption, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_Ring_SetDirMode(int nNetID, int nAxisID, int nDirMode, int* pErrCode);
VEXO_API int ecmSxCfg_Ring_GetDirMode(int nNetID, int nAxisID, int* pErrCode);
/* Vibration suppression (zero-vibration input shaping): while enabled, the
 * command position sent to the drive during the axis's own moves (point to
 * point and velocity moves started after it was enabled) is shaped so that
 * a machine resonance at Param1 Hz (above 0) with the damping ratio Param2
 * (0 to below 1) is not excited. nParam3 is the order, 0-3: order 0 spreads
 * each change of the command over two impulses half a damped period apart
 * (the period being 1 / (Param1 x sqrt(1 - Param2^2))), and each further
 * order adds one impulse, which keeps the suppression over a wider band of
 * frequencies and makes the move longer: a move ends, and reads idle, order
 * + 1 half damped periods after its unshaped profile. Values that are not
 * finite are refused by the board (-21011); other parameters outside these
 * ranges it keeps, and then shapes nothing. Both setters return the command
 * index, 0 on failure. */
VEXO_API int ecmSxCfg_SetZVISEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetZVISEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API int ecmSxCfg_SetZVISParam(int nNetID, int nAxisID, double Param1, double Param2, int nParam3, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_GetZVISParam(int nNetID, int nAxisID, double* pParam1, double* pParam2, int* pParam3,
                                       int* pErrCode);
/* Limits of the drive's control modes: the torque limit in velocity
 * control (per mille), the speed limit and the profile speed limit (user
 * units) in torque control. Where the board does not reach them the calls
 * use the drive's objects 0x6072, 0x6080 and 0x607F (in counts). */
VEXO_API uint8_t ecmSxCfg_SetMaxTorqOfCV(int nNetID, int nAxisID, uint16_t MaxTorq, int* pErrCode);
VEXO_API uint16_t ecmSxCfg_GetMaxTorqOfCV(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetMaxSpdOfCT(int nNetID, int nAxisID, int MaxSpd, int* pErrCode);
VEXO_API int ecmSxCfg_GetMaxSpdOfCT(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_SetMaxProfSpdOfCT(int nNetID, int nAxisID, double MaxSpd, int* pErrCode);
VEXO_API double ecmSxCfg_GetMaxProfSpdOfCT(int nNetID, int nAxisID, int* pErrCode);

/* ---- ecmSxCfg_PosCorr_, ecmSxCfg_PosCorr2D_: position correction ----
 * The one-dimensional table pairs reference command positions with the
 * motor positions measured for them; while enabled, the drive is sent the
 * motor position interpolated between the rows around the command position
 * (beyond the table, the nearest row's difference). The two-dimensional
 * grid holds a correction value per point of the axis's and a reference
 * axis's grid; while enabled, the value interpolated at both command
 * positions is added. Positions, steps and values are in user units; the
 * tables live on the board. The 1/0 results are 1 when the board took the
 * command. */
VEXO_API uint8_t ecmSxCfg_PosCorr_SetTableSize(int nNetID, int nAxisID, int32_t Size, int* pErrCode); /* 2-10000, else -67 */
VEXO_API int32_t ecmSxCfg_PosCorr_GetTableSize(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr_SetTableData(int nNetID, int nAxisID, int32_t RowIdx, double RefCmdPos,
                                               double ActMotorPos, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr_GetTableData(int nNetID, int nAxisID, int32_t RowIdx, double* pRefCmdPos,
                                               double* pActMotorPos, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr_SetEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr_GetEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr_ClearTable(int nNetID, int nAxisID, int* pErrCode);
/* Text file, one row per line: "reference command position, motor position"
 * (decimal numbers; other lines are skipped). Returns the rows sent; 0 for a
 * file without rows (error 0), -110 without path, -125 for a missing file,
 * -67 for more than 65535 rows. */
VEXO_API int32_t ecmSxCfg_PosCorr_SetTableFromFile(int nNetID, int nAxisID, const char* pFilePath, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr2D_Reset(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetTableHeader(int nNetID, int nAxisID, const TPosCorr2DHeader* pHeader,
                                                   int* pErrCode); /* null header: -60 */
VEXO_API uint8_t ecmSxCfg_PosCorr2D_GetTableHeader(int nNetID, int nAxisID, TPosCorr2DHeader* pHeader, int* pErrCode);
/* Row: reference-axis grid point; column: this axis's grid point. The value
 * travels as a 32-bit float. */
VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetTableData(int nNetID, int nAxisID, int32_t Row, int32_t Col, double Value,
                                                 int* pErrCode);
VEXO_API float ecmSxCfg_PosCorr2D_GetTableData(int nNetID, int nAxisID, int32_t Row, int32_t Col, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode);
VEXO_API uint8_t ecmSxCfg_PosCorr2D_GetEnable(int nNetID, int nAxisID, int* pErrCode);
/* XML file: root "PC-2D" with a "Header" ("TargetAxis" and "ReferAxis", each
 * with attributes "StartPos", "StepSize", "StepCount"; the text of
 * "ReferAxis" is the reference axis) and a "Table" whose lines are the grid
 * rows of comma-separated values. -130 for an unreadable document or a
 * missing element. */
VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetTableFromFile(int nNetID, int nAxisID, const char* pFilePath, int* pErrCode);

/* ---- ecmSxCmpOne_, ecmSxCmpCont_: position compare outputs ----
 * The board pulses an output point (a LogBitAddr of the output image, or an
 * on-board output) when the axis passes a compare position: the one-shot
 * compare against one condition, the continuous compare against a table of
 * conditions taken in order from the active index on. CmpCntrType: 0
 * command count, 1 feedback count. CmpMethod: 0 crossing downwards, 1
 * crossing upwards, 2 either crossing, 3 below, 4 above, 5 at or below, 6 at
 * or above (a level fires when it begins to hold). OutSigLogic 0 drives the
 * point high while the output is on, any other value low; OutSigOnTime is
 * the pulse length in milliseconds (0: one cycle). Positions are in user
 * units. The result counts the outputs fired by a compare and keeps the
 * axis's position at the last one. */
VEXO_API uint8_t ecmSxCmpOne_SetChannel(int nNetID, int nAxisID, uint32_t OutChan_LogBitAddr, uint32_t OutSigLogic,
                                        uint32_t OutSigOnTime, int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_GetChannel(int nNetID, int nAxisID, uint32_t* pOutChan_LogBitAddr, uint32_t* pOutSigLogic,
                                        uint32_t* pOutSigOnTime, int* pErrCode);
/* Counter type above 1 or method above 6: -60, nothing sent. */
VEXO_API uint8_t ecmSxCmpOne_SetCondition(int nNetID, int nAxisID, int32_t CmpCntrType, int32_t CmpMethod, double CmpPos,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_GetCondition(int nNetID, int nAxisID, int32_t* pCmpCntrType, int32_t* pCmpMethod,
                                          double* pCmpPos, int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_SetEnable(int nNetID, int nAxisID, uint8_t IsEnable, int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_GetEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_GetOutResult(int nNetID, int nAxisID, int32_t* pOutCount, double* pLastOutPos,
                                          int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_ClearOutResult(int nNetID, int nAxisID, int* pErrCode);
/* The output forced on (non-zero) or off. */
VEXO_API uint8_t ecmSxCmpOne_SetOutputState(int nNetID, int nAxisID, uint8_t OutState, int* pErrCode);
VEXO_API uint8_t ecmSxCmpOne_GetOutputState(int nNetID, int nAxisID, int* pErrCode);
/* One pulse by hand (not counted). */
VEXO_API uint8_t ecmSxCmpOne_ManualTrgOut(int nNetID, int nAxisID, int* pErrCode);
/* The compare-event notifier: in every input cycle in which the one-shot
 * condition holds while the compare is enabled, the driver wakes a worker
 * thread of this process, which delivers the event to the handler:
 * HandlerType 1 posts message MsgId to window Handler (long parameter: the
 * low 32 bits of UserParam, sign-extended), 2 sets the application's event
 * Handler (an eventfd), 3 calls the function Handler
 * (void (*)(uint64_t UserParam)) in the worker thread; 0 removes the
 * handler, waiting at most 2 s for a running function. Wake-ups that come
 * while a delivery runs merge into one. -113: no event, -114: no thread. */
VEXO_API uint8_t ecmSxCmpOne_SetHandler(int nNetID, int nAxisID, int32_t HandlerType, intptr_t Handler, uint32_t MsgId,
                                        uint64_t UserParam, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_SetEnable(int nNetID, int nAxisID, uint8_t IsEnable, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_GetEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_SetChannel(int nNetID, int nAxisID, uint32_t OutChan_LogBitAddr, uint32_t OutSigLogic,
                                         uint32_t OutSigOnTime, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_GetChannel(int nNetID, int nAxisID, uint32_t* pOutChan_LogBitAddr, uint32_t* pOutSigLogic,
                                         uint32_t* pOutSigOnTime, int* pErrCode);
/* 0-32767, else -60; sizing starts the walk at entry 0. */
VEXO_API uint8_t ecmSxCmpCont_SetTableSize(int nNetID, int nAxisID, int32_t TableSize, int* pErrCode);
VEXO_API int32_t ecmSxCmpCont_GetTableSize(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_SetTableData(int nNetID, int nAxisID, int32_t TableIdx, int32_t CmpCntrType,
                                           int32_t CmpMethod, double CmpPos, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_GetTableData(int nNetID, int nAxisID, int32_t TableIdx, int32_t* pCmpCntrType,
                                           int32_t* pCmpMethod, double* pCmpPos, int* pErrCode);
/* The entry tested next; the table size once every entry has fired. */
VEXO_API uint8_t ecmSxCmpCont_SetActTblIdx(int nNetID, int nAxisID, int32_t ActTblIdx, int* pErrCode);
VEXO_API int32_t ecmSxCmpCont_GetActTblIdx(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_GetOutResult(int nNetID, int nAxisID, int32_t* pOutCount, double* pLastOutPos,
                                           int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_ClearOutResult(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_SetOutputState(int nNetID, int nAxisID, uint8_t OutState, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_GetOutputState(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxCmpCont_ManualTrgOut(int nNetID, int nAxisID, int* pErrCode);

/* ---- ecmSxSD_: sensor slow-down ----
 * While enabled, a sensor input (LogBitAddr of the input image or an
 * on-board input; it takes a new level once the level has read so for
 * FilterCount consecutive cycles, 0 and 1 in the first) that becomes active
 * slows the axis's running move down to the slow-down speed (user units):
 * at once with offset mode 0, after the axis has moved Offset further with
 * modes 1-3. Latch mode 0 holds the slow-down until ecmSxSD_RestoreSpeed or
 * the move's end; other latch modes give the speed back when the sensor
 * reads inactive again. The axis shows motion state 6 while slowed down. */
VEXO_API uint8_t ecmSxSD_SetInputEnv(int nNetID, int nAxisID, uint32_t LogBitAddr, uint8_t IsInvertLogic,
                                     int32_t FilterCount, int* pErrCode); /* point beyond the image: -60 */
VEXO_API uint8_t ecmSxSD_GetInputEnv(int nNetID, int nAxisID, uint32_t* pLogBitAddr, uint8_t* pIsInvertLogic,
                                     int32_t* pFilterCount, int* pErrCode);
VEXO_API uint8_t ecmSxSD_SetLatchMode(int nNetID, int nAxisID, uint8_t LatchMode, int* pErrCode);
VEXO_API uint8_t ecmSxSD_GetLatchMode(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxSD_SetSpeed(int nNetID, int nAxisID, double Speed, int* pErrCode); /* below 1e-9: -60 */
VEXO_API double ecmSxSD_GetSpeed(int nNetID, int nAxisID, int* pErrCode);
/* OffsetMode 0-3, else -60; the offset's magnitude is used. */
VEXO_API uint8_t ecmSxSD_SetOffset(int nNetID, int nAxisID, int32_t OffsetMode, double Offset, int* pErrCode);
VEXO_API uint8_t ecmSxSD_GetOffset(int nNetID, int nAxisID, int32_t* pOffsetMode, double* pOffset, int* pErrCode);
VEXO_API uint8_t ecmSxSD_SetEnable(int nNetID, int nAxisID, uint8_t IsEnable, int* pErrCode);
VEXO_API uint8_t ecmSxSD_GetEnable(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxSD_RestoreSpeed(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxSD_GetInputStatus(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxSD_GetActStatus(int nNetID, int nAxisID, int* pErrCode);

/* ---- ecmSxCtl_: servo control ----
 * These go to the board at once, also while the axis moves. Servo on is
 * answered once the drive is in operation (up to 3000 ms; 1000 ms for the
 * _FF form, which does not wait for the answer). A drive takes it only
 * while its slave is in OP: after ecGn_LoadDevice the network is in INIT,
 * and servo on (as moves and homing) fails with -21204 until the
 * application has brought it to OP (ecNet_SetAlState(net, 8, &err), then
 * ecNet_GetAlState reads 8). -21205: the drive did not come into (or out
 * of) operation in time, or did not leave its fault at an alarm reset.
 *
 * An alarm of the axis's drive ends its motion: the motion state reads
 * -1010, a wait for the axis (and a waiting move) ends with 0 and -1010,
 * and while the alarm stands moves and servo on are refused with -21202
 * (servo off is taken). The axis recovers in this order:
 *   1. Remove the cause of the alarm (on the simulated machine:
 *      vexoecat-sim alarm AXIS clear).
 *   2. ecmSxCtl_ResetAlm(net, axis, &err): the drive leaves its fault and
 *      the motion state reads 0. While the cause still stands the drive
 *      stays in its fault: the reset returns 0 with -21205 and the state
 *      stays -1010; remove the cause, then reset again.
 *   3. ecmSxCtl_SetSvon(net, axis, 1, &err): the drive comes out of its
 *      fault switched off, so a move before this is refused with -21201.
 *   4. Move again. */
VEXO_API int ecmSxCtl_SetSvon(int nNetID, int nAxisID, int nOnOff, int* pErrCode);
VEXO_API int ecmSxCtl_SetSvon_FF(int nNetID, int nAxisID, int nOnOff, int* pErrCode);
VEXO_API uint8_t ecmSxCtl_GetSvon(int nNetID, int nAxisID, int* pErrCode);   /* flag bit 2 of the status record */
VEXO_API int ecmSxCtl_SetAlmRst(int nNetID, int nAxisID, int nValue, int* pErrCode);    /* the alarm-reset output */
VEXO_API int ecmSxCtl_SetAlmRst_FF(int nNetID, int nAxisID, int nValue, int* pErrCode);
VEXO_API int ecmSxCtl_ResetAlm(int nNetID, int nAxisID, int* pErrCode);
VEXO_API int ecmSxCtl_ResetAlm_FF(int nNetID, int nAxisID, int* pErrCode);

/* ---- ecmSxMot_: moves, overrides, stops and drive targets ----
 * Four forms per move: ...Start sends and returns the command index; _FF
 * sends through the fast sender; the form without suffix starts and waits
 * until the axis is idle (1, or 0 with the final error state such as -1010
 * for an alarm); _NB waits the same way while dispatching the calling
 * thread's messages. A move of a busy axis is refused with -1020. A move
 * the board refuses (-21201 servo off, -21204 the drive's slave not in OP,
 * and the others of -212xx) returns 0 with the axis as it was: idle, or
 * the state its last motion ended in. A fast start never waits for the
 * board's answer: it returns the command index with error 0 once the move
 * is posted, and the axis reads busy (motion state 14) until the board
 * has taken the move or answered. When the board refuses it, the axis
 * reads the refusal (-21201, -21204, ...) as its motion state at once
 * and has not moved: ecmSxSt_GetMotState gives it, and the waits (also
 * in another process, and the stop with nIsWaitCompt) end with 0 and it,
 * as they do for a move that ended in an error state. When the board
 * refuses it because another start's move runs on the axis (another
 * process started the axis at the same moment, or this process started
 * it again while its move runs), the axis reads that move, whose process
 * gets its outcome; the process whose start was refused learns the
 * refusal: its waits end with 0 and it at once, and its motion-state
 * reads give it once the axis stands, until the axis moves on. A fast
 * start the board does not answer within its time (plus 500 ms) reads
 * -5020 the same way, never as a move made. While 1024 fast starts of
 * the network await the board's answer, one more may not be kept: it
 * returns 0 with -5025 at once and is not sent. For an
 * axis under list motion moves are queued (result 1) and nothing waits.
 * Distances and positions in user units, times in seconds. */
VEXO_API int ecmSxMot_MoveStart(int nNetID, int nAxisID, double Dist, int* pErrCode);
VEXO_API int ecmSxMot_MoveStart_FF(int nNetID, int nAxisID, double Dist, int* pErrCode);
VEXO_API uint8_t ecmSxMot_Move(int nNetID, int nAxisID, double Dist, int* pErrCode);
VEXO_API uint8_t ecmSxMot_Move_NB(int nNetID, int nAxisID, double Dist, int* pErrCode);
VEXO_API int ecmSxMot_MoveToStart(int nNetID, int nAxisID, double Pos, int* pErrCode);
VEXO_API int ecmSxMot_MoveToStart_FF(int nNetID, int nAxisID, double Pos, int* pErrCode);
VEXO_API uint8_t ecmSxMot_MoveTo(int nNetID, int nAxisID, double Pos, int* pErrCode);
VEXO_API uint8_t ecmSxMot_MoveTo_NB(int nNetID, int nAxisID, double Pos, int* pErrCode);
VEXO_API int ecmSxMot_MoveStart_InTime(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode);
VEXO_API int ecmSxMot_MoveStart_InTime_FF(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode);
VEXO_API uint8_t ecmSxMot_Move_InTime(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode);
VEXO_API uint8_t ecmSxMot_Move_InTime_NB(int nNetID, int nAxisID, double Dist, double Time, int* pErrCode);
VEXO_API int ecmSxMot_MoveToStart_InTime(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode);
VEXO_API int ecmSxMot_MoveToStart_InTime_FF(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode);
VEXO_API uint8_t ecmSxMot_MoveTo_InTime(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode);
VEXO_API uint8_t ecmSxMot_MoveTo_InTime_NB(int nNetID, int nAxisID, double Pos, double Time, int* pErrCode);
/* The running move takes the axis's current speed pattern. */
VEXO_API int ecmSxMot_OverrideSpeed(int nNetID, int nAxisID, int* pErrCode);
/* A new distance (from where the move started) or target for the running
 * move; *pIsIgnored (may be null) is 1 when the board ignored it: no move
 * runs, or the axis would have to turn back. */
VEXO_API int ecmSxMot_OverrideMove(int nNetID, int nAxisID, double Dist, uint8_t* pIsIgnored, int* pErrCode);
VEXO_API int ecmSxMot_OverrideMoveTo(int nNetID, int nAxisID, double Pos, uint8_t* pIsIgnored, int* pErrCode);
/* Stop modes: 0 slow down with the pattern's deceleration, 1 at once. With
 * nIsWaitCompt the call returns once the axis is idle. */
VEXO_API int ecmSxMot_Stop(int nNetID, int nAxisID, int nStopMode, int nIsWaitCompt, int* pErrCode);
VEXO_API int ecmSxMot_Stop_FF(int nNetID, int nAxisID, int nStopMode, int* pErrCode);
/* Velocity (jog) move: direction 0 positive, any other value negative; it
 * runs until stopped. */
VEXO_API int ecmSxMot_VMoveStart(int nNetID, int nAxisID, int nDir, int* pErrCode);
VEXO_API int ecmSxMot_VMoveStart_FF(int nNetID, int nAxisID, int nDir, int* pErrCode);
/* The drive's target torque (per mille of its rated torque) and target
 * velocity (the drive's units), for operation modes 10 and 9. A board that
 * does not reach them for the axis's drive (-21150) leaves them to the
 * drive's objects 0x6071 and 0x60FF, which the calls then use. A torque
 * outside 16 bits, a velocity that is not a number or whose whole part
 * does not fit 32 bits: -60, nothing sent. */
VEXO_API uint8_t ecmSxMot_SetTargTorq(int nNetID, int nAxisID, int nTorque, int* pErrCode);
VEXO_API int ecmSxMot_GetTargTorq(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxMot_SetTargVel(int nNetID, int nAxisID, double Velocity, int* pErrCode);
VEXO_API double ecmSxMot_GetTargVel(int nNetID, int nAxisID, int* pErrCode);

/* Starts an absolute move on an idle axis, or gives a moving one the new
 * target; then applies the axis's current speed pattern. *pIsIgnored (may
 * be null) becomes 1 when the call failed or the running move kept its old
 * target. */
VEXO_API int ecm_ODM_SxMot_SmartMoveToStart(int nNetID, int nAxisID, double Pos, uint8_t* pIsIgnored, int* pErrCode);

/* ---- ecmSxMulTorq1_: multi-step torque ----
 * The axis goes under torque control at Torque; each listed step (at most
 * 20, -60; reference axes must be configured, -30) sets its torque in turn
 * once its reference axis meets its position. Stop option 0 brings the
 * axis back under position control. */
VEXO_API uint8_t ecmSxMulTorq1_Start(int nNetID, int nAxisID, int16_t Torque, const TEcmMulTorqItem* pNextTorqList,
                                     uint16_t NumSteps, int* pErrCode);
VEXO_API uint8_t ecmSxMulTorq1_Stop(int nNetID, int nAxisID, int16_t Torque, uint8_t StopOption, int* pErrCode);

/* ---- ecmSxDO_: the drive's digital outputs (0x60FE) ----
 * Bits 0-31 (others: -30). Where the board does not reach them the calls
 * use the drive's object. The bit mask (sub-index 2) is written at once
 * when the drive is in PREOP or above, and with IsReapply again whenever
 * the drive enters OP. */
VEXO_API uint8_t ecmSxDO_SetBitMask(int nNetID, int nAxisID, uint8_t IsReapply, uint32_t BitMask, int* pErrCode);
VEXO_API uint8_t ecmSxDO_GetBitMask(int nNetID, int nAxisID, uint8_t* pIsReapply, uint32_t* pBitMask, int* pErrCode);
VEXO_API uint8_t ecmSxDO_PutOne(int nNetID, int nAxisID, int nBitNo, uint8_t Value, int* pErrCode);
VEXO_API uint8_t ecmSxDO_GetOne(int nNetID, int nAxisID, int nBitNo, int* pErrCode);
VEXO_API uint8_t ecmSxDO_PutMulti(int nNetID, int nAxisID, uint32_t Value, int* pErrCode);
VEXO_API uint32_t ecmSxDO_GetMulti(int nNetID, int nAxisID, int* pErrCode);

/* ---- ecmSxSt_: status ----
 * Read straight from the status record the board writes every cycle.
 * Counters 0 command and 1 feedback position (counts, from the record);
 * others from the board. */
VEXO_API uint8_t ecmSxSt_IsConnected(int nNetID, int nAxisID, int* pState, int* pErrCode);
VEXO_API TEcmAxisStatus* ecmSxSt_GetInPDOPtr(int nNetID, int nAxisID, int nReserved, int* pErrCode);
/* The motion state goes out through pErrCode. */
VEXO_API uint8_t ecmSxSt_IsBusy(int nNetID, int nAxisID, int* pErrCode);
/* The waits (here, in the waiting moves and in the stop with nIsWaitCompt)
 * end once the axis is idle: 1, or 0 with its error state (the refusal of
 * a fast start the board refused, too; in the process that posted that
 * start at once, also while another start's move runs on the axis; while
 * that start's answer is awaited they wait for it). A network that
 * exchanges no process data (below SAFE-OP, as after the load) shows no
 * motion: they end at once with 0 and -16; one that stopped cycling, -9.
 * When a network's process data stop while its axes move (it is asked for
 * PREOP or INIT), the motions are cut off: from then on those axes read
 * -2, or 0 for an axis under velocity or torque control of its drive, with
 * no speed, and are not busy; a start is refused with -21204 and leaves
 * the axis reading what it read before. An axis whose drive is cut off
 * (every link to it lost) reads its move ended with -2 and, no feedback
 * coming, both speeds (and its torque) 0. */
VEXO_API uint8_t ecmSxSt_WaitCompt(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint8_t ecmSxSt_WaitCompt_NB(int nNetID, int nAxisID, int* pErrCode);
VEXO_API int ecmSxSt_SetCount(int nNetID, int nAxisID, int32_t nCount, int* pErrCode);   /* both counts */
VEXO_API int32_t ecmSxSt_GetCount(int nNetID, int nAxisID, int nCounter, int* pErrCode);
VEXO_API int ecmSxSt_SetPosition(int nNetID, int nAxisID, double Position, int* pErrCode);
VEXO_API double ecmSxSt_GetPosition(int nNetID, int nAxisID, int nCounter, int* pErrCode);
VEXO_API double ecmSxSt_GetCurSpeed(int nNetID, int nAxisID, int nSource, int* pErrCode);  /* 0 command, else feedback */
/* Percent; -73 for a status record without torque (type 0). */
VEXO_API double ecmSxSt_GetCurTorque(int nNetID, int nAxisID, int* pErrCode);
/* The axis's motion state, which ecmSxSt_IsBusy and the waits read too.
 * Above 0 the axis is busy (a move start is refused with -1020):
 *    1  speeding up
 *    2  at constant speed
 *    3  slowing down, also while a stop slows it down
 *    4  settling: the profile has ended, the feedback is not in position yet
 *       (ecmSxCfg_SetMastInp)
 *    5  waiting for its start synchronisation (ecmSxCfg_SetSyncOtherEnv)
 *    6  slowed down by its sensor (ecmSxSD_), or a map's path slowed down
 *       by the map's sensor, shown on the map's first axis
 *    7  homing
 *    9  under velocity control of the drive (operation mode 9)
 *   10  under torque control of the drive (operation mode 10)
 *   13  following its master axis (a coupled slave axis, ecmMs*_)
 *   14  a start of a move or a homing has been posted for the axis and the
 *       board does not show the axis moving yet: the driver writes it from
 *       the moment the start is posted until the board reports a state of
 *       its own, for at most about 20 ms (after a fast start, until the
 *       board's answer came), so that the axis reads busy at once
 *   (8, 11 and 12 are not used; any other value above 0 reads as busy too.)
 * 0: idle, the last motion ended normally (or none has run).
 * Below 0, how the last motion ended; the state stays until the next move,
 * servo-on, alarm reset or operation-mode change, and a waiting call that
 * sees it returns 0 with it as the error:
 *   -1  a drive alarm ended it
 *   -2  the drive left operation (also when its slave was cut off or left OP,
 *       and when the network was asked below SAFE-OP: the axis reads it
 *       from the moment the process data stop, though no image comes)
 *   -3  homing failed (also when the drive left its homing mode)
 *   -4  a software limit ended it (ecmSxCfg_SetSoftLimit)
 *   -5  the external stop ended it (ecmSxCfg_ExtStop_)
 *   -6  collision avoidance stopped it (ecmCollA_)
 *   -1010  the drive reports an alarm (whatever the record's state says)
 *   -21201, -21204 and the other board results of -212xx: the board
 *       refused a fast start (_FF) of the axis, which did not move (the
 *       codes are those the other forms of the start return). The state
 *       stays until the axis's next start, servo-on, alarm reset or
 *       operation-mode change, or until the board shows it moving. In the
 *       process that posted the start it reads so also when the board
 *       refused it because another start's move ran on the axis, once
 *       that move ended, until the axis moves on the same way.
 *   -5020  the board never answered a fast start (_FF) of the axis within
 *       the start's time and 500 ms; it stays as a refusal does.
 * An unconfigured axis or a network that does not cycle reads 0 (the
 * frame's -20, -9 and -30 are not written to pErrCode). pErrCode receives
 * the state when it is below 0 (on an alarm, the state the record holds)
 * and is left as it was otherwise. */
VEXO_API int ecmSxSt_GetMotState(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint16_t ecmSxSt_GetFlags(int nNetID, int nAxisID, int* pErrCode);
VEXO_API uint16_t ecmSxSt_GetDI(int nNetID, int nAxisID, int* pErrCode);
/* The drive's displayed mode of operation (from the board, or from the
 * drive's object 0x6061 when the board does not serve it); 0 on failure. */
VEXO_API uint8_t ecmSxSt_GetOpModeDisp(int nNetID, int nAxisID, int* pErrCode);
VEXO_API int ecmSxSt_GetLmMapIdx(int nNetID, int nAxisID, int* pErrCode);   /* -1: none */
VEXO_API int ecmSxSt_GetPtmMapIdx(int nNetID, int nAxisID, int* pErrCode);  /* -1: none */
/* Touch probes 0 and 1 (a negative number reads probe 1): the three status
 * bits (enabled, positive edge latched, negative edge latched) and the
 * latched positions in user units; record types 2 and 3 carry probe 0's
 * positive edge, type 3 all four (others: -73). */
VEXO_API uint8_t ecmSxSt_GetTouchProbeSts(int nNetID, int nAxisID, int Probe, int* pErrCode);
VEXO_API double ecmSxSt_GetTouchProbePos(int nNetID, int nAxisID, int Probe, int* pErrCode);
VEXO_API double ecmSxSt_GetTouchProbePosN(int nNetID, int nAxisID, int Probe, int* pErrCode);



#endif /* VEXOECATSDK_ECMSX_H */
