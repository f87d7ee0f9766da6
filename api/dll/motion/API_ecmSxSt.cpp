// The status family of single axes: connection, the status record's
// address, busy test and the waits for a move to end, counts, positions,
// speeds and torque, motion state, flags and inputs, and the list-motion
// and point-table owners of an axis. Status reads come straight from the
// mapped input image.

#include <cstdint>
#include <limits>

#include "ApiCallFrame.h"
#include "AxisUnits.h"
#include "DriveObjectFallback.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "EcmAxisStatus.h"
#include "SxAxisRecord.h"
#include "SxAxisStatus.h"
#include "SxAxisTrace.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Cuts the axis to the 16 bits that the payloads and unit conversions take, with no range check of
// its own.
std::uint16_t AxisIndex(int axis) { return static_cast<std::uint16_t>(axis); }

// Wait exports: the wait, then the "After Compt" line.
uint8_t WaitExport(const char* name, bool (*wait)(int, int, int*), int net, int axis, int* err) {
    // The wait is handed in as a function pointer, so both wait exports share the precheck, the
    // trace and the result: 1 if the wait says the move ended, otherwise 0 with its error. The
    // frame is opened before the wait and lives until after it.
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    if (const int code = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, code, err);
    int error = 0;
    const bool ended = wait(net, axis, &error);
    // Traced after the wait and before the result, also when the wait failed, so the log shows the
    // state in which the axis was left.
    _ecmSx_TraceAxisState(trace.Log(), "After Compt", net, axis);
    return trace.Return<uint8_t>(ended ? 1 : 0, error, err);
}

}  // namespace

// Here the network alone is prechecked. The axis number goes to the connection test as given, and
// its answer is 0 or 1 instead of an error about the axis.
VEXO_API uint8_t ecmSxSt_IsConnected(int nNetID, int nAxisID, int* pState, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxSt_IsConnected");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_IsConnected (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, TraceAddr(pState), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The null pointer drops any error of the test, which is why the call reports ecErr_None.
    // Further detail reaches the caller through pState.
    const bool connected = _ecmSxSt_IsAxisConnected(nNetID, nAxisID, pState, nullptr);
    return trace.Return<uint8_t>(connected ? 1 : 0, ecErr_None, pErrCode);
}

// Hands out the address of the status record itself and not a copy, so the caller reads live data
// through it. nReserved appears in the trace and has no other effect.
VEXO_API TEcmAxisStatus* ecmSxSt_GetInPDOPtr(int nNetID, int nAxisID, int nReserved, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxSt_GetInPDOPtr");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetInPDOPtr (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nReserved, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, static_cast<TEcmAxisStatus*>(nullptr), 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    int error = 0;
    // The view is empty when the record cannot be reached, with the reason in error; it has to be
    // tested before use, and the caller then gets a null pointer.
    const auto record = AxisRecordView::Of(nNetID, nAxisID, &error);
    TEcmAxisStatus* address = record ? record->Address() : nullptr;
    // The address is reduced to an int for the log text; the caller receives the full pointer.
    return ReturnWithText(trace, address, static_cast<int>(TraceAddr(address)), error, pErrCode,
                          "Ret=%d, Err=%d\n\n");
}

// Once the precheck has passed, *pErrCode holds a motion state. A nonzero value there is then no
// failure, so callers cannot test it as they do with the other exports.
VEXO_API uint8_t ecmSxSt_IsBusy(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_IsBusy");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_IsBusy (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int state = 0;
    const bool busy = _ecmSxSt_IsBusy(nNetID, nAxisID, &state);
    // The motion state itself goes out, so that a poller sees it while the axis moves.
    return trace.Return<uint8_t>(busy ? 1 : 0, state, pErrCode);
}

// Returns 1 when the wait reports the end of the move; the waiting itself is done by the internal
// function passed along.
VEXO_API uint8_t ecmSxSt_WaitCompt(int nNetID, int nAxisID, int* pErrCode) {
    return WaitExport("ecmSxSt_WaitCompt", &_ecmSxSt_WaitCompt, nNetID, nAxisID, pErrCode);
}

// Differs from ecmSxSt_WaitCompt just in the internal wait it hands over.
VEXO_API uint8_t ecmSxSt_WaitCompt_NB(int nNetID, int nAxisID, int* pErrCode) {
    return WaitExport("ecmSxSt_WaitCompt_NB", &_ecmSxSt_WaitCompt_NB, nNetID, nAxisID, pErrCode);
}

// Returns the index of the internal set call, not the count; success has to be read from the
// error.
VEXO_API int ecmSxSt_SetCount(int nNetID, int nAxisID, int32_t nCount, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxSt_SetCount");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_SetCount (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nCount, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    int error = 0;
    const std::int32_t index = _ecmSxSt_SetCount(nNetID, nAxisID, nCount, &error);
    return trace.Return(index, error, pErrCode);
}

// Counters 0 and 1 are read from the status record without a board command; any other number costs
// a command to the board.
VEXO_API int32_t ecmSxSt_GetCount(int nNetID, int nAxisID, int nCounter, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetCount");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetCount (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     nCounter, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<std::int32_t>(0, code, pErrCode);
    int error = 0;
    if (nCounter == 0 || nCounter == 1) {
        const auto record = AxisRecordView::Of(nNetID, nAxisID, &error);
        // Counter 0 is the command count, 1 the feedback count. Both are 32-bit fields, so a
        // single read with the chosen offset serves the two.
        const std::size_t field = nCounter == 0 ? offsetof(TEcmAxisStatus, CmdCnt) : offsetof(TEcmAxisStatus, FbkCnt);
        // Without a record the result is 0 and the error tells why.
        return trace.Return<std::int32_t>(record ? record->Field<std::int32_t>(field) : 0, error, pErrCode);
    }
    // The counter number is cut to 16 bits and not checked here, so -1 goes out as 65535 and it is
    // left to the board to judge it.
    SxCounterPayload payload{AxisIndex(nAxisID), static_cast<std::uint16_t>(nCounter), 0};
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kGetCounter, sizeof payload, &payload, &error);
    return trace.Return<std::int32_t>(payload.Value, error, pErrCode);
}

// Converts the position to counts and then takes the same path as ecmSxSt_SetCount. With 1000
// counts per unit, 1.2346 gives 1234.6 and is set as 1235. A position too large for the count is
// set at the limit and not refused.
VEXO_API int ecmSxSt_SetPosition(int nNetID, int nAxisID, double Position, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxSt_SetPosition");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_SetPosition (0x%x, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     Position, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    // To the nearest count (saturated at the count's range).
    const std::int32_t count = SaturatedWholeCount(_ecmSx_DistToCnt(nNetID, AxisIndex(nAxisID), Position));
    int error = 0;
    const std::int32_t index = _ecmSxSt_SetCount(nNetID, nAxisID, count, &error);
    return trace.Return(index, error, pErrCode);
}

// Counter choice and unit conversion are left to the internal function; this export adds the
// precheck and the trace.
VEXO_API double ecmSxSt_GetPosition(int nNetID, int nAxisID, int nCounter, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetPosition");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetPosition (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nCounter, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    int error = 0;
    const double position = _ecmSxSt_GetPosition(nNetID, nAxisID, nCounter, &error);
    // The position is passed twice: once as the result and once for the log text, which prints it
    // as a floating-point number.
    return ReturnWithText(trace, position, position, error, pErrCode, "Ret=%g, Err=%d\n");
}

// Source 0 selects the command speed; any other number, not just 1, selects the feedback speed.
VEXO_API double ecmSxSt_GetCurSpeed(int nNetID, int nAxisID, int nSource, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetCurSpeed");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetCurSpeed (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, nSource, TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    int error = 0;
    const auto record = AxisRecordView::Of(nNetID, nAxisID, &error);
    const std::size_t field = nSource == 0 ? offsetof(TEcmAxisStatus, CmdSpd) : offsetof(TEcmAxisStatus, FbkSpd);
    // Without a record the count is 0, and the conversion below still runs on it; the error from
    // the record lookup is what marks the result as invalid.
    const double counts = record ? record->Field<std::int32_t>(field) : 0;
    const double speed = _ecmSx_CntToSpeed(nNetID, AxisIndex(nAxisID), counts);
    return ReturnWithText(trace, speed, speed, error, pErrCode, "Ret=%g, Err=%d\n");
}

// Returns a tenth of the stored integer, or 0.0 with an error if the record is out of reach or has
// no torque field.
VEXO_API double ecmSxSt_GetCurTorque(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetCurTorque");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetCurTorque (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) {
        return ReturnWithText(trace, 0.0, 0, code, pErrCode, "Ret=%d, Err=%d\n");
    }
    int error = 0;
    const auto record = AxisRecordView::Of(nNetID, nAxisID, &error);
    double torque = 0.0;
    // The record's size differs by type, so it is compared with the torque field's offset before
    // the read; without that test a short record would yield bytes that lie beyond its end.
    if (record) {
        // A type-0 record ends before the torque field.
        if (_ecmSxSt_GetStatusRecSize(nNetID, nAxisID, nullptr) > static_cast<int>(offsetof(TEcmAxisStatus, Torq))) {
            // The field is a signed 16-bit number: 253 gives 25.3 and -125 gives -12.5. Dividing
            // by 10.0 and not by 10 keeps the decimal.
            torque = record->Field<std::int16_t>(offsetof(TEcmAxisStatus, Torq)) / 10.0;
        } else {
            // The record exists but is too short, so the lookup has left no error; one is set here
            // so that the 0.0 is not taken for a measured torque.
            error = ecErr_NoProbePos;
        }
    }
    return ReturnWithText(trace, torque, torque, error, pErrCode, "Ret=%g, Err=%d\n");
}

// Unlike the other exports, this one leaves *pErrCode alone when the precheck fails, and also when
// the state read writes nothing. A caller that wants to use it should set it beforehand.
VEXO_API int ecmSxSt_GetMotState(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetMotState");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetMotState (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    // Only what the state read writes reaches the caller's error.
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, nullptr);
    // Marks the variable as untouched. 0 could not serve, because a written 0 has to reach the
    // caller and would look the same.
    constexpr int kNotWritten = std::numeric_limits<int>::min();
    int written = kNotWritten;
    const int state = _ecmSxSt_GetMotState(nNetID, nAxisID, &written);
    if (written != kNotWritten && pErrCode != nullptr) *pErrCode = written;
    // The null pointer keeps the frame from writing the caller's error, which was handled above;
    // the code passed here is for the frame itself, with ecErr_None standing in when nothing was
    // written.
    return trace.Return(state, written != kNotWritten ? written : ecErr_None, nullptr);
}

// The flags come back as one 16-bit word. 0 is returned on a failed precheck too, so a caller
// needs the error to know that no flag is set.
VEXO_API uint16_t ecmSxSt_GetFlags(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetFlags");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetFlags (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint16_t>(0, code, pErrCode);
    int error = 0;
    const std::uint16_t flags = _ecmSxSt_GetFlags(nNetID, nAxisID, &error);
    return trace.ReturnEarly<uint16_t>(flags, error, pErrCode);
}

// Returns the inputs as one 16-bit word, passing on the error of the internal read.
VEXO_API uint16_t ecmSxSt_GetDI(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetDI");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetDI (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint16_t>(0, code, pErrCode);
    int error = 0;
    const std::uint16_t inputs = _ecmSxSt_GetDI(nNetID, nAxisID, &error);
    return trace.ReturnEarly<uint16_t>(inputs, error, pErrCode);
}

// The internal call gets no error pointer, so after the precheck the reported error is ecErr_None
// whatever happened inside; the returned index is the sole answer.
VEXO_API int ecmSxSt_GetLmMapIdx(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetLmMapIdx");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetLmMapIdx (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    return trace.ReturnEarly(_ecmSxSt_GetLmMapIdx(nNetID, nAxisID, nullptr), ecErr_None, pErrCode);
}

// Same pattern as ecmSxSt_GetLmMapIdx, for the point-table owner: no error from the lookup itself
// is passed on.
VEXO_API int ecmSxSt_GetPtmMapIdx(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecmSxSt_GetPtmMapIdx");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetPtmMapIdx (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, code, pErrCode);
    return trace.ReturnEarly(_ecmSxSt_GetPtmMapIdx(nNetID, nAxisID, nullptr), ecErr_None, pErrCode);
}

// The drive's displayed mode of operation. This export has no frame and no
// trace. A board that does not serve the command for the axis's drive
// leaves it to the drive's object 0x6061.
VEXO_API uint8_t ecmSxSt_GetOpModeDisp(int nNetID, int nAxisID, int* pErrCode) {
    // The axis is the input; the answer is read from the payload's Mode field after the call.
    SxModeDisplayPayload payload{AxisIndex(nAxisID), 0, 0};
    int error = 0;
    _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kGetOpModeDisp, sizeof payload, &payload, &error);
    // The answer counts only without an error; a refused or failed command leaves 0.
    std::uint8_t mode = error == 0 ? payload.Mode : 0;
    if (error == ecErr_BoardNotServed) {
        mode = 0;
        // The read replaces the board's refusal in error with its own result and fetches a single
        // byte, the size of mode.
        _ecmSx_ReadDriveObject(nNetID, nAxisID, kDriveObjModeDisplay, &mode, sizeof mode, &error);
        // Discards whatever a failed read may have left in the byte, so that a nonzero mode is
        // returned only together with error 0.
        if (error != 0) mode = 0;
    }
    // With no call frame to do it, the error has to be handed to the caller explicitly.
    SetErr(pErrCode, error);
    return mode;
}
