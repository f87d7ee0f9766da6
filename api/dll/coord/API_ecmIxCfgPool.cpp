// The spline and multi-point line object pools of a map and the spline
// objects' settings. Pool commands pass the router (queued behind the
// map's motion under list motion); the settings' reads go to the board.

#include <cstdint>
#include <cstring>

#include "DspCmdSender.h"
#include "IxCmdCodes.h"
#include "IxExportFrame.h"
#include "IxPayload.h"
#include "IxRouter.h"
#include "VexoEcatSdk.h"
#include "motion/SxExportFrame.h"

using namespace vexo;

namespace {

// Exports here build a fixed-layout payload, send it, and read any answer back out of the same
// struct, which is why the payload is passed by non-const reference. Commands that change a pool
// or an object leave through this helper and the router; reads leave through Ask. The usual order
// for a caller is clear the pool, add an object, give it reference points, then build it, using
// the handle the add returned. `length` defaults to the whole struct; the spline reference points
// alone pass a shorter one.
template <class Payload>
int Route(int net, int map, std::uint16_t code, Payload& payload, int& error, std::uint16_t length = sizeof(Payload)) {
    return static_cast<int>(_ecmIx_SendCmd(net, map, false, IxCmd::kTarget, code, length, &payload, &error));
}
// Bypasses the router, so under list motion a read does not wait for settings still queued and can
// return the value from before them. The sender's return value is dropped: callers judge the
// outcome by `error` and take the data from `payload`.
template <class Payload>
void Ask(int net, std::uint16_t code, Payload& payload, int& error) {
    _ecGn_SendDspCmd(net, IxCmd::kTarget, code, sizeof(Payload), &payload, &error);
}

// Serves both pools; `code` decides which one is emptied. The map number is the whole payload, so
// a clear concerns all objects of that pool on the map and takes no handle.
std::uint8_t ClearExport(const char* name, std::uint16_t code, int net, int map, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), map, TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    std::int32_t payload = map;
    int error = 0;
    Route(net, map, code, payload, error);
    return trace.Return<std::uint8_t>(error == 0 ? 1 : 0, error, err);
}

// Serves both pools, with `code` choosing the pool and also the trace layout: the multi-point line
// text has no place for byteValue, yet the byte travels in the payload for either pool. The
// returned handle is what the later calls expect as hObj.
int AddExport(const char* name, std::uint16_t code, int net, int map, int value, std::uint8_t byteValue, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    if (code == IxCmd::kMprAddObj) {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), map, value,
                         TraceAddr(err));
    } else {
        _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), map, value,
                         byteValue, TraceAddr(err));
    }
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly(0, check, err);
    // Handle, the last field, starts at 0 so that a send which brings nothing back yields 0 and
    // not a stray number.
    IxAddObjPayload payload{map, value, byteValue, {}, 0};
    int error = 0;
    Route(net, map, code, payload, error);
    // The board's answer: the new object's handle (0 when nothing was answered).
    return trace.Return(payload.Handle, error, err);
}

// Turns an error code into the byte result of the setters: error 0 gives 1, any other code gives 0
// and is passed on through err. It takes the caller's frame by reference so that the result is
// recorded in the call that was opened there.
std::uint8_t ByteResultExport(CApiCallFrame& trace, int error, int* err) {
    return trace.Return<std::uint8_t>(error == 0 ? 1 : 0, error, err);
}

// Shared by the jerk-threshold and property reads. showAsFloat affects the trace text alone; the
// caller gets the full double either way. With false, the trace shows the value as converted by
// TraceInt, while the return value keeps its fraction.
double ValueGetExport(const char* name, std::uint16_t code, int net, int map, int handle, std::uint16_t number,
                      int* err, bool showAsFloat) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %u, 0x%x): ", name, static_cast<unsigned>(net), map, handle,
                     number, TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) {
        // The returned value and the traced one are separate arguments: the caller gets 0.0, while
        // the int 0 is what matches %d in the text. Passing the double there would not fit the
        // format.
        return ReturnWithText(trace, 0.0, 0, check, err, "Ret=%d, Err=%d\n");
    }
    // The sub-operation tells the board to read, as the set export uses the same command code and
    // struct. Value starts at 0.0, which is what the caller gets if no answer overwrites it.
    IxObjValuePayload payload{map, handle, IxCmd::kSubOpGet, number, 0.0};
    int error = 0;
    Ask(net, code, payload, error);
    if (showAsFloat) return ReturnWithText(trace, payload.Value, payload.Value, error, err, "Ret=%g, Err=%d\n");
    return ReturnWithText(trace, payload.Value, TraceInt(payload.Value), error, err, "Ret=%d, Err=%d\n\n");
}

// Counterpart of ValueGetExport with the same payload, but sent through Route, so under list
// motion the new value takes its turn behind the map's queued motion.
std::uint8_t ValueSetExport(const char* name, std::uint16_t code, int net, int map, int handle, std::uint16_t number,
                            double value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, %u, %g, 0x%x): ", name, static_cast<unsigned>(net), map, handle,
                     number, value, TraceAddr(err));
    if (const int check = IxPrecheckCode(net, map)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    IxObjValuePayload payload{map, handle, IxCmd::kSubOpSet, number, value};
    int error = 0;
    Route(net, map, code, payload, error);
    return ByteResultExport(trace, error, err);
}

}  // namespace

// --- Spline pool.
VEXO_API uint8_t ecmIxCfg_Spline_ClearPool(int nNetID, int nMapID, int* pErrCode) {
    return ClearExport("ecmIxCfg_Spline_ClearPool", IxCmd::kSplineClearPool, nNetID, nMapID, pErrCode);
}
VEXO_API int ecmIxCfg_Spline_AddNewObj(int nNetID, int nMapID, int nValue, uint8_t bValue, int* pErrCode) {
    return AddExport("ecmIxCfg_Spline_AddNewObj", IxCmd::kSplineAddObj, nNetID, nMapID, nValue, bValue, pErrCode);
}

// Sends a variable number of doubles in a fixed-size payload. The checks run in a needed order:
// map first, then count, then pointer, and the copy comes last because it relies on all of them.
VEXO_API uint8_t ecmIxCfg_Spline_SetRefPoint(int nNetID, int nMapID, int hObj, int nValue, const double* Point,
                                             int nCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_Spline_SetRefPoint");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_SetRefPoint (0x%x, %d, %d, %d, 0x%x, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, nValue, TraceAddr(Point), nCount,
                     TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Must stay ahead of the copy: Points is a fixed array, and a negative count would become a
    // huge size once cast to size_t. A count of 0 is accepted.
    if (nCount < 0 || nCount > kMaxSplineRefPoints) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // A null pointer is an error only when points are announced; null with a count of 0 goes on
    // and sends the head alone.
    if (Point == nullptr && nCount > 0) return trace.ReturnEarly<uint8_t>(0, ecErr_NullData, pErrCode);
    IxSplineRefPointPayload payload{nMapID, hObj, nValue, nCount, {}};
    // The guard keeps a null Point away from memcpy, which does not allow one even for zero bytes.
    if (nCount > 0) std::memcpy(payload.Points, Point, sizeof(double) * static_cast<std::size_t>(nCount));
    // Point[0] is read without a loop check, hence the test for at least one point here.
    if (TApiCallLog* log = trace.Log(); log != nullptr && nCount > 0) {
        _ecDlog_LogParam(log, "[in] Point[] = {%g", Point[0]);
        for (int i = 1; i < nCount; ++i) _ecDlog_LogText(log, ", %g", Point[i]);
        _ecDlog_LogText(log, "}\n");
    }
    int error = 0;
    // Only the used part is sent: 16 bytes for the four ints in front, then 8 per double. Three
    // values make 16 + 24 = 40 bytes, none makes 16. A change to the fields ahead of Points has to
    // be carried into this sum.
    Route(nNetID, nMapID, IxCmd::kSplineRefPoint, payload, error, static_cast<std::uint16_t>(16 + 8 * nCount));
    return ByteResultExport(trace, error, pErrCode);
}

// Carries no points, just the map and the handle. It takes the same route as the reference-point
// command, so that a build issued after the points does not bypass them while commands are being
// queued.
VEXO_API uint8_t ecmIxCfg_Spline_BuildObj(int nNetID, int nMapID, int hObj, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_Spline_BuildObj");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_BuildObj (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, hObj, TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    IxObjPayload payload{nMapID, hObj};
    int error = 0;
    Route(nNetID, nMapID, IxCmd::kSplineBuildObj, payload, error);
    return ByteResultExport(trace, error, pErrCode);
}

// Second is signed here but unsigned in the payload and in the matching getter: -1 is traced as
// -1, travels as 65535, and is read back as 65535.
VEXO_API uint8_t ecmIxCfg_Spline_SetTrgOutEnv(int nNetID, int nMapID, int hObj, uint8_t First, int16_t Second,
                                              int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_Spline_SetTrgOutEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_SetTrgOutEnv (0x%x, %d, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, First, Second, TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    IxTrgOutEnvPayload payload{nMapID, hObj, IxCmd::kSubOpSet, First, static_cast<std::uint16_t>(Second), 0};
    int error = 0;
    Route(nNetID, nMapID, IxCmd::kSplineTrgOutEnv, payload, error);
    return ByteResultExport(trace, error, pErrCode);
}

// Both outputs are optional, and each is skipped when its pointer is null. They are written even
// when the request failed, so a caller has to look at the result byte or the error code before
// using them.
VEXO_API uint8_t ecmIxCfg_Spline_GetTrgOutEnv(int nNetID, int nMapID, int hObj, uint8_t* pFirst, uint16_t* pSecond,
                                              int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_Spline_GetTrgOutEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_GetTrgOutEnv (0x%x, %d, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, TraceAddr(pFirst), TraceAddr(pSecond),
                     TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // First and Second are zeroed so that the outputs hold 0 when no answer arrives.
    IxTrgOutEnvPayload payload{nMapID, hObj, IxCmd::kSubOpGet, 0, 0, 0};
    int error = 0;
    Ask(nNetID, IxCmd::kSplineTrgOutEnv, payload, error);
    // The output is one byte wide, so just the low 8 bits of the answer's field reach the caller.
    if (pFirst != nullptr) *pFirst = static_cast<std::uint8_t>(payload.First);
    if (pSecond != nullptr) *pSecond = payload.Second;
    return ByteResultExport(trace, error, pErrCode);
}

// First and Second go out as part of the request and select what is asked for; the answer is taken
// from Position. The caller gets the full double, while the trace shows it through TraceInt. A
// result of 0.0 can be a real position or a failure, so the error code has to tell them apart.
VEXO_API double ecmIxCfg_Spline_GetTrgOutPos(int nNetID, int nMapID, int hObj, uint16_t First, uint16_t Second,
                                             int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_Spline_GetTrgOutPos");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_GetTrgOutPos (0x%x, %d, %d, %u, %u, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, First, Second, TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) {
        return ReturnWithText(trace, 0.0, 0, check, pErrCode, "Ret=%d, Err=%d\n");
    }
    IxTrgOutPosPayload payload{nMapID, hObj, First, Second, 0.0};
    int error = 0;
    Ask(nNetID, IxCmd::kSplineTrgOutPos, payload, error);
    return ReturnWithText(trace, payload.Position, TraceInt(payload.Position), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// The type travels as a signed 16-bit number, so values above 32767 change sign: 65535 is sent as
// -1, and GetJsType would report such a stored value as -1 too.
VEXO_API uint8_t ecmIxCfg_Spline_SetJsType(int nNetID, int nMapID, int hObj, uint16_t Type, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_Spline_SetJsType");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_SetJsType (0x%x, %d, %d, %u, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, Type, TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    IxJsTypePayload payload{nMapID, hObj, IxCmd::kSubOpSet, static_cast<std::int16_t>(Type)};
    int error = 0;
    Route(nNetID, nMapID, IxCmd::kSplineJsType, payload, error);
    return ByteResultExport(trace, error, pErrCode);
}

// Widens the signed 16-bit answer to int. A failed check returns 0, and so does a request without
// an answer, which makes 0 ambiguous unless the error code is read as well.
VEXO_API int ecmIxCfg_Spline_GetJsType(int nNetID, int nMapID, int hObj, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmIxCfg_Spline_GetJsType");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_Spline_GetJsType (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nMapID, hObj, TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly(0, check, pErrCode);
    IxJsTypePayload payload{nMapID, hObj, IxCmd::kSubOpGet, 0};
    int error = 0;
    Ask(nNetID, IxCmd::kSplineJsType, payload, error);
    return trace.Return(static_cast<int>(payload.Type), error, pErrCode);
}

VEXO_API uint8_t ecmIxCfg_Spline_SetJsProp_F(int nNetID, int nMapID, int hObj, uint16_t PropNum, double Value,
                                             int* pErrCode) {
    return ValueSetExport("ecmIxCfg_Spline_SetJsProp_F", IxCmd::kSplineJsProp, nNetID, nMapID, hObj, PropNum, Value,
                          pErrCode);
}
VEXO_API double ecmIxCfg_Spline_GetJsProp_F(int nNetID, int nMapID, int hObj, uint16_t PropNum, int* pErrCode) {
    // True makes the trace print the property with %g; the threshold read below passes false and
    // is traced as a whole number.
    return ValueGetExport("ecmIxCfg_Spline_GetJsProp_F", IxCmd::kSplineJsProp, nNetID, nMapID, hObj, PropNum,
                          pErrCode, true);
}
VEXO_API uint8_t ecmIxCfg_Spline_SetJerkThresh(int nNetID, int nMapID, int hObj, uint16_t ThreshNum, double Thresh,
                                               int* pErrCode) {
    return ValueSetExport("ecmIxCfg_Spline_SetJerkThresh", IxCmd::kSplineJerkThresh, nNetID, nMapID, hObj, ThreshNum,
                          Thresh, pErrCode);
}
VEXO_API double ecmIxCfg_Spline_GetJerkThresh(int nNetID, int nMapID, int hObj, uint16_t ThreshNum, int* pErrCode) {
    return ValueGetExport("ecmIxCfg_Spline_GetJerkThresh", IxCmd::kSplineJerkThresh, nNetID, nMapID, hObj, ThreshNum,
                          pErrCode, false);
}

// --- Multi-point line pool.
VEXO_API uint8_t ecmIxCfg_MPRLin2X_ClearPool(int nNetID, int nMapID, int* pErrCode) {
    return ClearExport("ecmIxCfg_MPRLin2X_ClearPool", IxCmd::kMprClearPool, nNetID, nMapID, pErrCode);
}
VEXO_API int ecmIxCfg_MPRLin2X_AddNewObj(int nNetID, int nMapID, int nValue, uint8_t bValue, int* pErrCode) {
    return AddExport("ecmIxCfg_MPRLin2X_AddNewObj", IxCmd::kMprAddObj, nNetID, nMapID, nValue, bValue, pErrCode);
}

// Unlike the spline version there is no count: Point must lead to at least two readable doubles,
// and exactly two are taken.
VEXO_API uint8_t ecmIxCfg_MPRLin2X_SetRefPoint(int nNetID, int nMapID, int hObj, int nValue, const double* Point,
                                               double Value, int nMode, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_MPRLin2X_SetRefPoint");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_MPRLin2X_SetRefPoint (0x%x, %d, %d, %d, 0x%x, %g, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, nValue, TraceAddr(Point), Value, nMode,
                     TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Limits the mode to 0, 1 or 2, which also makes the later cast to one byte lossless. Being
    // first, it wins when the mode is out of range and Point is null too: the caller sees
    // ecErr_OutOfRange.
    if (nMode < 0 || nMode > 2) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    if (Point == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_NullData, pErrCode);
    // The two coordinates are copied into the payload, and the struct goes out at its full size
    // because nothing in it varies in length.
    IxMprRefPointPayload payload{nMapID, hObj, nValue, {Point[0], Point[1]}, Value, static_cast<std::uint8_t>(nMode), {}};
    _ecDlog_LogParam(trace.Log(), "[in] Point[] = {%g", Point[0]);
    _ecDlog_LogText(trace.Log(), ", %g", Point[1]);
    _ecDlog_LogText(trace.Log(), "}\n");
    int error = 0;
    Route(nNetID, nMapID, IxCmd::kMprRefPoint, payload, error);
    return ByteResultExport(trace, error, pErrCode);
}

// Besides the result byte, a build hands back two doubles. pAnswer may be null; otherwise it needs
// room for both.
VEXO_API uint8_t ecmIxCfg_MPRLin2X_BuildObj(int nNetID, int nMapID, int hObj, double* pAnswer, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmIxCfg_MPRLin2X_BuildObj");
    _ecDlog_LogEnter(trace.Log(), "ecmIxCfg_MPRLin2X_BuildObj (0x%x, %d, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nMapID, hObj, TraceAddr(pAnswer), TraceAddr(pErrCode));
    if (const int check = IxPrecheckCode(nNetID, nMapID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Zeroed because the answer is copied out whatever the error code says: without a reply from
    // the board the caller finds 0.0 twice, not leftover stack contents.
    IxMprBuildPayload payload{nMapID, hObj, {0.0, 0.0}};
    int error = 0;
    Route(nNetID, nMapID, IxCmd::kMprBuildObj, payload, error);
    if (pAnswer != nullptr) {
        pAnswer[0] = payload.Answer[0];
        pAnswer[1] = payload.Answer[1];
    }
    return ByteResultExport(trace, error, pErrCode);
}
