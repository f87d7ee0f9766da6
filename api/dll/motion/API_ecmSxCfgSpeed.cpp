// The speed pattern of a single axis: start, end and working speed with
// acceleration and deceleration, set as rates (command 102) or as times
// (turned into rates, or kept as times with command 135) and read back
// (command 103). The setters go through the single-axis router, so that an
// axis under list motion gets them queued behind its moves.

#include <cmath>
#include <cstdint>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "SxAxisCmdRouter.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxProfilePayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Speed modes 0 to 2.
constexpr std::uint32_t kMaxSpdMode = 2;
// A working speed of 0 gives no move the axis could make: a pattern with
// it is refused where it is set, not at the next start.
bool IsMovingSpeed(double vWork) { return vWork != 0.0; }
// Times shorter than this change the speed at once (rate 0).
constexpr double kMinSetTime = 0.0001;
// Rates below this read back as a time of 0.
constexpr double kMinReadRate = 0.0000001;

// Holds a whole pattern inside a getter, so that times can be worked out from the speeds even when
// the caller passed null for those speeds.
struct Pattern {
    std::uint32_t spdMode;
    // acc and dec are rates or times depending on how the pattern was set; the type itself doesn't
    // record which.
    double vIni, vEnd, vWork, acc, dec;
};

// Commands 102 and 135 share one payload layout; the code alone tells the board whether the last
// two numbers are rates or times. A mix-up of code and values would therefore not show up as a
// length or type error.
std::int32_t SendPattern(bool fast, std::uint16_t code, int net, int axis, std::uint32_t spdMode, double vIni,
                         double vEnd, double vWork, double acc, double dec, int* err) {
    TEcmSxSpeedPatt payload{static_cast<std::uint16_t>(axis), static_cast<std::uint16_t>(spdMode), vIni, vEnd, vWork,
                            acc, dec};
    // The router gets both the axis and the fast flag next to the payload, and its return value
    // goes up unchanged as the result of the exported setter.
    return _ecmSx_SendAxisCmd(net, axis, fast, code, sizeof payload, &payload, err);
}

// The pattern by rates (command 102), through the router.
std::int32_t _ecmSxCfg_SetSpeedPatt(bool fast, int net, int axis, std::uint32_t spdMode, double vIni, double vEnd,
                                    double vWork, double acc, double dec, int* err) {
    return SendPattern(fast, SxCmd::kSetSpeedPatt, net, axis, spdMode, vIni, vEnd, vWork, acc, dec, err);
}

// The pattern by times kept as times (command 135), through the router.
std::int32_t _ecmSxCfg_SetSpeedPatt_TimeStrict(bool fast, int net, int axis, std::uint32_t spdMode, double vIni,
                                               double vEnd, double vWork, double accTime, double decTime, int* err) {
    return SendPattern(fast, SxCmd::kSetSpeedPattTimes, net, axis, spdMode, vIni, vEnd, vWork, accTime, decTime, err);
}

// Reads the pattern (command 103) into the non-null outputs, also after a
// failure (the answer fields then hold what came back, zeros otherwise).
bool _ecmSxCfg_ReadSpeedPatt(int net, int axis, std::uint32_t* spdMode, double* vIni, double* vEnd, double* vWork,
                             double* acc, double* dec, int* err) {
    // Axis filled in, everything else zero: these zeros are what the outputs receive when no
    // answer data comes back.
    TEcmSxSpeedPatt payload{static_cast<std::uint16_t>(axis), 0, 0, 0, 0, 0, 0};
    int error = 0;
    // Reading does not go through the router the setters use; the command is sent directly and its
    // answer is read from the same payload.
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kGetSpeedPatt, sizeof payload, &payload, &error);
    if (spdMode != nullptr) *spdMode = payload.SpdMode;
    if (vIni != nullptr) *vIni = payload.VIni;
    if (vEnd != nullptr) *vEnd = payload.VEnd;
    if (vWork != nullptr) *vWork = payload.VWork;
    if (acc != nullptr) *acc = payload.Acc;
    if (dec != nullptr) *dec = payload.Dec;
    // The error is collected in a local first, so the return value is right even if the caller
    // passed no error pointer.
    SetErr(err, error);
    return error == 0;
}

// Writes an output the caller asked for and skips a null one. Both arguments must have the same
// Value type, or the template argument can't be deduced.
template <class Value>
void Put(Value* out, Value value) {
    if (out != nullptr) *out = value;
}

// The "[out] " line of a getter with its non-null outputs.
void TraceOutputs(TApiCallLog* log, const std::uint32_t* spdMode, const double* vIni, const double* vEnd,
                  const double* vWork, const double* acc, const double* dec, bool times) {
    // Without a log there is nothing to write, so the formatting below is skipped altogether.
    if (log == nullptr) return;
    _ecDlog_LogParam(log, "[out] ");
    // The values are read back through the caller's pointers, so this has to run after the outputs
    // have been written; before that it would print whatever the caller's variables held.
    if (spdMode != nullptr) _ecDlog_LogText(log, "*SpdMode=%d  ", static_cast<int>(*spdMode));
    if (vIni != nullptr) _ecDlog_LogText(log, "*VIni=%g  ", *vIni);
    if (vEnd != nullptr) _ecDlog_LogText(log, "*VEnd=%g  ", *vEnd);
    if (vWork != nullptr) _ecDlog_LogText(log, "*VWork=%g  ", *vWork);
    // The flag changes the label alone, so the log shows whether the number is a time or a rate;
    // the number is printed as it is.
    if (acc != nullptr) _ecDlog_LogText(log, times ? "*AccTime=%g  " : "*Acc=%g  ", *acc);
    if (dec != nullptr) _ecDlog_LogText(log, times ? "*DecTime=%g  " : "*Dec=%g  ", *dec);
    _ecDlog_LogText(log, "\n");
}

// Entry line shared by the rate and time setters. The last two numbers appear without a label, so
// the function's name in the line tells which they are.
void EnterPattern(CApiCallFrame& trace, const char* name, int net, int axis, std::uint32_t spdMode, double vIni,
                  double vEnd, double vWork, double acc, double dec, int* err) {
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %g, %g, %g, %g, %g, 0x%x): ", name, static_cast<unsigned>(net),
                     axis, static_cast<int>(spdMode), vIni, vEnd, vWork, acc, dec, TraceAddr(err));
}

// a to f are the six output pointers in the getter's parameter order. They are logged as addresses
// and not dereferenced, so null pointers and unset variables are fine here.
void EnterOutputs(CApiCallFrame& trace, const char* name, int net, int axis, const void* a, const void* b,
                  const void* c, const void* d, const void* e, const void* f, int* err) {
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ", name,
                     static_cast<unsigned>(net), axis, TraceAddr(a), TraceAddr(b), TraceAddr(c), TraceAddr(d),
                     TraceAddr(e), TraceAddr(f), TraceAddr(err));
}

// Setters by rates (102) and strict times (135): the mode is checked.
int SetWithMode(const char* name, bool fast, std::uint16_t code, int net, int axis, std::uint32_t spdMode,
                double vIni, double vEnd, double vWork, double acc, double dec, int* err) {
    // The frame and the entry line come before the checks, so a refused call is logged with its
    // arguments as well.
    CApiCallFrame trace(kCallClassCommand, name);
    EnterPattern(trace, name, net, axis, spdMode, vIni, vEnd, vWork, acc, dec, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, check, err);
    // Modes 0, 1 and 2 pass and 3 is refused. The working speed is only compared with zero, so a
    // negative one passes this test.
    if (spdMode > kMaxSpdMode || !IsMovingSpeed(vWork)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    int error = 0;
    // The code picks the sender, and both take their arguments in the same order. With
    // kSetSpeedPattTimes acc and dec are times and are passed on without conversion; any other
    // code is sent as rates.
    const std::int32_t result =
        code == SxCmd::kSetSpeedPattTimes
            ? _ecmSxCfg_SetSpeedPatt_TimeStrict(fast, net, axis, spdMode, vIni, vEnd, vWork, acc, dec, &error)
            : _ecmSxCfg_SetSpeedPatt(fast, net, axis, spdMode, vIni, vEnd, vWork, acc, dec, &error);
    return trace.Return(result, error, err);
}

// Setters by times turned into rates. The fast form keeps the sign of the
// speed difference (a start or end speed above the working speed gives a
// negative rate).
int SetByTimes(const char* name, bool fast, int net, int axis, std::uint32_t spdMode, double vIni, double vEnd,
               double vWork, double accTime, double decTime, int* err) {
    // Turns each time into a rate as speed difference divided by time, then sends the pattern as
    // command 102. The board receives the rates and not the times, so a time read back later is
    // worked out again from them.
    CApiCallFrame trace(kCallClassCommand, name);
    EnterPattern(trace, name, net, axis, spdMode, vIni, vEnd, vWork, accTime, decTime, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, check, err);
    if (!IsMovingSpeed(vWork)) return trace.ReturnEarly(0, ecErr_OutOfRange, err);
    // The sign of a time is dropped: -0.5 counts as 0.5. The sign of a rate can thus come from the
    // speeds alone.
    const double a = std::fabs(accTime);
    const double d = std::fabs(decTime);
    // With a start speed of 500 and a working speed of 100 the fast form gives -400 and the other
    // form 400.
    const double up = fast ? vWork - vIni : std::fabs(vWork - vIni);
    const double down = fast ? vWork - vEnd : std::fabs(vWork - vEnd);
    // From 100 to 1100 in 0.5 the rate is 1000 / 0.5 = 2000. The limit also keeps a time of 0 out
    // of the division; 0.00005 falls below it and gives rate 0.
    const double acc = a < kMinSetTime ? 0.0 : up / a;
    // Uses the end speed in place of the start speed, so the two rates differ when the speeds do:
    // from 1100 down to 100 in 0.25 gives 4000.
    const double dec = d < kMinSetTime ? 0.0 : down / d;
    int error = 0;
    const std::int32_t result = _ecmSxCfg_SetSpeedPatt(fast, net, axis, spdMode, vIni, vEnd, vWork, acc, dec, &error);
    return trace.Return(result, error, err);
}

// How a getter treats the last two numbers: Times converts rates into times, while Rates and
// StrictTimes hand them out as read and differ from each other in the log label.
enum class ReadAs { Rates, Times, StrictTimes };

// Common body of the three getters. All of them read with the same command 103; what differs is
// the treatment of acceleration and deceleration afterwards.
uint8_t GetPattern(const char* name, ReadAs as, int net, int axis, uint32_t* pSpdMode, double* pVIni, double* pVEnd,
                   double* pVWork, double* pAcc, double* pDec, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    EnterOutputs(trace, name, net, axis, pSpdMode, pVIni, pVEnd, pVWork, pAcc, pDec, err);
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    Pattern pattern{};
    int error = 0;
    // Reads every field into the local pattern whatever the caller asked for, since the time
    // conversion needs the start, end and working speeds.
    const bool read = _ecmSxCfg_ReadSpeedPatt(net, axis, &pattern.spdMode, &pattern.vIni, &pattern.vEnd,
                                              &pattern.vWork, &pattern.acc, &pattern.dec, &error);
    // From here the outputs are written even if the read failed, so the result or the error code
    // must be checked before they are used.
    Put(pSpdMode, pattern.spdMode);
    Put(pVIni, pattern.vIni);
    Put(pVEnd, pattern.vEnd);
    Put(pVWork, pattern.vWork);
    if (as == ReadAs::Times) {
        // Acceleration by its magnitude; deceleration keeps the sign of the
        // speed difference, so an end speed above the working speed reads negative.
        const double a = std::fabs(pattern.acc);
        // The magnitude serves the limit test and the division, so a negative rate, as the fast
        // setter can send, doesn't affect the sign of the time.
        const double d = std::fabs(pattern.dec);
        // Reverses the setter's calculation: speeds 100 and 1100 with rate 2000 give 1000 / 2000 =
        // 0.5. A rate of 0 gives time 0 and no division by zero.
        Put(pAcc, a < kMinReadRate ? 0.0 : std::fabs(pattern.vWork - pattern.vIni) / a);
        // With a working speed of 1100, an end speed of 1500 and a rate of 2000 this gives -400 /
        // 2000 = -0.2.
        Put(pDec, d < kMinReadRate ? 0.0 : (pattern.vWork - pattern.vEnd) / d);
    } else {
        // No calculation for Rates and StrictTimes: the caller gets the two fields exactly as they
        // were read.
        Put(pAcc, pattern.acc);
        Put(pDec, pattern.dec);
    }
    TraceOutputs(trace.Log(), pSpdMode, pVIni, pVEnd, pVWork, pAcc, pDec, as != ReadAs::Rates);
    return trace.Return<uint8_t>(read ? 1 : 0, error, err);
}

}  // namespace

VEXO_API int ecmSxCfg_SetSpeedPatt(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd, double VWork,
                                   double Acc, double Dec, int* pErrCode) {
    return SetWithMode("ecmSxCfg_SetSpeedPatt", false, SxCmd::kSetSpeedPatt, nNetID, nAxisID, SpdMode, VIni, VEnd,
                       VWork, Acc, Dec, pErrCode);
}

// Differs from ecmSxCfg_SetSpeedPatt in the fast flag alone, which is passed to the router; checks
// and payload are the same.
VEXO_API int ecmSxCfg_SetSpeedPatt_FF(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                      double VWork, double Acc, double Dec, int* pErrCode) {
    return SetWithMode("ecmSxCfg_SetSpeedPatt_FF", true, SxCmd::kSetSpeedPatt, nNetID, nAxisID, SpdMode, VIni, VEnd,
                       VWork, Acc, Dec, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetSpeedPatt(int nNetID, int nAxisID, uint32_t* pSpdMode, double* pVIni, double* pVEnd,
                                       double* pVWork, double* pAcc, double* pDec, int* pErrCode) {
    return GetPattern("ecmSxCfg_GetSpeedPatt", ReadAs::Rates, nNetID, nAxisID, pSpdMode, pVIni, pVEnd, pVWork, pAcc,
                      pDec, pErrCode);
}

// If start and working speed are equal, the rate becomes 0 for any AccTime, and
// ecmSxCfg_GetSpeedPatt_Time then works out 0 from such a rate. Use the strict form where the time
// itself has to be kept.
VEXO_API int ecmSxCfg_SetSpeedPatt_Time(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                        double VWork, double AccTime, double DecTime, int* pErrCode) {
    return SetByTimes("ecmSxCfg_SetSpeedPatt_Time", false, nNetID, nAxisID, SpdMode, VIni, VEnd, VWork, AccTime,
                      DecTime, pErrCode);
}

// Here the fast flag does two things: it goes to the router, and it keeps the sign of the speed
// differences when the rates are worked out.
VEXO_API int ecmSxCfg_SetSpeedPatt_Time_FF(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                           double VWork, double AccTime, double DecTime, int* pErrCode) {
    return SetByTimes("ecmSxCfg_SetSpeedPatt_Time_FF", true, nNetID, nAxisID, SpdMode, VIni, VEnd, VWork, AccTime,
                      DecTime, pErrCode);
}

// The times are derived from the rates and speeds read, so they suit a pattern that was set as
// rates or by ecmSxCfg_SetSpeedPatt_Time.
VEXO_API uint8_t ecmSxCfg_GetSpeedPatt_Time(int nNetID, int nAxisID, uint32_t* pSpdMode, double* pVIni,
                                            double* pVEnd, double* pVWork, double* pAccTime, double* pDecTime,
                                            int* pErrCode) {
    return GetPattern("ecmSxCfg_GetSpeedPatt_Time", ReadAs::Times, nNetID, nAxisID, pSpdMode, pVIni, pVEnd, pVWork,
                      pAccTime, pDecTime, pErrCode);
}

// The times go out as given: neither the lower limit nor the removal of the sign in SetByTimes
// applies, and SpdMode is held to 0 to 2.
VEXO_API int ecmSxCfg_SetSpeedPatt_TimeStrict(int nNetID, int nAxisID, uint32_t SpdMode, double VIni, double VEnd,
                                              double VWork, double AccTime, double DecTime, int* pErrCode) {
    return SetWithMode("ecmSxCfg_SetSpeedPatt_TimeStrict", false, SxCmd::kSetSpeedPattTimes, nNetID, nAxisID,
                       SpdMode, VIni, VEnd, VWork, AccTime, DecTime, pErrCode);
}

VEXO_API int ecmSxCfg_SetSpeedPatt_TimeStrict_FF(int nNetID, int nAxisID, uint32_t SpdMode, double VIni,
                                                 double VEnd, double VWork, double AccTime, double DecTime,
                                                 int* pErrCode) {
    return SetWithMode("ecmSxCfg_SetSpeedPatt_TimeStrict_FF", true, SxCmd::kSetSpeedPattTimes, nNetID, nAxisID,
                       SpdMode, VIni, VEnd, VWork, AccTime, DecTime, pErrCode);
}

// Meant for a pattern set with command 135. Nothing here tests whether the fields read are times
// or rates, so the caller has to know which setter was used.
VEXO_API uint8_t ecmSxCfg_GetSpeedPatt_TimeStrict(int nNetID, int nAxisID, uint32_t* pSpdMode, double* pVIni,
                                                  double* pVEnd, double* pVWork, double* pAccTime, double* pDecTime,
                                                  int* pErrCode) {
    return GetPattern("ecmSxCfg_GetSpeedPatt_TimeStrict", ReadAs::StrictTimes, nNetID, nAxisID, pSpdMode, pVIni,
                      pVEnd, pVWork, pAccTime, pDecTime, pErrCode);
}
