// Position correction of an axis: the one-dimensional table (row count,
// rows of reference command position and measured motor position, switch,
// clearing) and the two-dimensional grid (header, values, switch, reset),
// kept on the board. The commands go straight to the board, also for an
// axis under list motion. The file loaders are in PosCorrFiles.cpp.

#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ErrOut.h"
#include "PosCorrOps.h"
#include "PosCorrPayload.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Both limits are allowed values. The exported size setter is the one place that tests them; the
// internal _ecmSxCfg_PosCorr_SetTableSize sends whatever count it is handed.
constexpr int kMinRows = 2;
constexpr int kMaxRows = 10000;

// Sends one position correction command and reports success as a zero error code. The payload is
// both request and reply: getters in this file fill in axis and sub-operation, call Send, then
// read the answer from the same record. It must therefore stay alive and writable until the call
// returns, and length must be the full size of the record.
bool Send(int net, std::uint16_t code, std::uint16_t length, void* payload, int* err) {
    int error = 0;
    _ecGn_SendDspCmd(net, 0, code, length, payload, &error, PosCorrCmd::kTimeoutMs);
    SetErr(err, error);
    // Success is judged by the local code, not read back through err, so the result does not
    // depend on what the caller passed there.
    return error == 0;
}

// Writes the entry line for calls whose arguments are just net, axis and error pointer. Calls with
// more arguments write their own line, because the format here is fixed to these three after the
// name.
void Enter(CApiCallFrame& trace, const char* name, int net, int axis, int* err) {
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
}

// The header record's fields as the board record carries them (the gap left out).
void HeaderToPayload(const TPosCorr2DHeader& header, PosCorr2DHeaderPayload& payload) {
    // The copy is bytewise, so TargetPart must match the leading bytes of TPosCorr2DHeader
    // exactly. Reordering or resizing fields in that struct changes what reaches the board without
    // a compile error.
    std::memcpy(payload.TargetPart, &header, sizeof payload.TargetPart);
    // The second part is taken from byte 24 of the header. The bytes between the end of TargetPart
    // and that offset are not sent. The 24 here and in PayloadToHeader must stay equal, or a
    // header would not read back as it was written.
    std::memcpy(payload.ReferencePart, reinterpret_cast<const std::uint8_t*>(&header) + 24, sizeof payload.ReferencePart);
}

// The reverse of HeaderToPayload. The bytes of the gap are not touched, so whatever the caller's
// header held there stays as it was.
void PayloadToHeader(const PosCorr2DHeaderPayload& payload, TPosCorr2DHeader& header) {
    std::memcpy(&header, payload.TargetPart, sizeof payload.TargetPart);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&header) + 24, payload.ReferencePart, sizeof payload.ReferencePart);
}

// Shared body of the two switch getters; the command code decides whether the table's or the
// grid's switch is read. It returns 0 both for a switch that is off and for a failed call, so a
// caller needs the error code to tell them apart.
std::uint8_t ReadEnable(const char* name, std::uint16_t code, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    Enter(trace, name, net, axis, err);
    // The entry line is logged before this check, so a call refused for its net or axis still
    // shows up in the log. A nonzero check ends the call before anything is sent.
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    PosCorrEnablePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpGet, 0};
    int error = 0;
    const bool ok = Send(net, code, sizeof payload, &payload, &error);
    // The payload's Enable is used only after a successful send; on failure the result is forced
    // to 0.
    return trace.Return<std::uint8_t>(ok ? payload.Enable : 0, error, err);
}

// Shared body of the two switch setters. The result 1 means that the command was accepted, not
// that the switch is now on: turning the correction off with enable 0 also returns 1 on success.
std::uint8_t WriteEnable(const char* name, bool grid, int net, int axis, std::uint8_t enable, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, enable,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<std::uint8_t>(0, check, err);
    int error = 0;
    // Both branches use the same payload type and differ in the command code, so the flag must
    // match the exported name passed in for the log.
    const bool ok = grid ? _ecmSxCfg_PosCorr2D_SetEnable(net, axis, enable, &error)
                         : _ecmSxCfg_PosCorr_SetEnable(net, axis, enable, &error);
    return trace.Return<std::uint8_t>(ok ? 1 : 0, error, err);
}

}  // namespace

namespace vexo {

// Sends the row count without checks or logging. The count travels in 16 bits, so the caller must
// have limited it first: 10000 fits, while 65538 would arrive as 2.
bool _ecmSxCfg_PosCorr_SetTableSize(int net, int axis, int count, int* err) {
    PosCorrSizePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, 0, static_cast<std::uint16_t>(count)};
    return Send(net, PosCorrCmd::kTableSize, sizeof payload, &payload, err);
}

// Sends one row per call, so filling a table of 500 rows takes 500 commands. The row index travels
// in 16 bits and must fit there; the two positions go as full doubles.
bool _ecmSxCfg_PosCorr_SetTableData(int net, int axis, int row, double refCmdPos, double actMotorPos, int* err) {
    // The casts are needed because a brace list does not accept a plain int for a 16-bit field.
    // The empty braces zero the member between the row index and the positions.
    PosCorrRowPayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, 0, static_cast<std::uint16_t>(row), {},
                              refCmdPos, actMotorPos};
    return Send(net, PosCorrCmd::kTableRow, sizeof payload, &payload, err);
}

// Passes the enable byte on unchanged; it is not reduced to 0 or 1 here.
bool _ecmSxCfg_PosCorr_SetEnable(int net, int axis, std::uint8_t enable, int* err) {
    PosCorrEnablePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, enable};
    return Send(net, PosCorrCmd::kEnable, sizeof payload, &payload, err);
}

bool _ecmSxCfg_PosCorr2D_Reset(int net, int axis, int* err) {
    // This record takes the axis as the plain int, without the 16-bit cast and sub-operation that
    // the other grid commands carry.
    PosCorr2DResetPayload payload{axis};
    return Send(net, PosCorrCmd::kGridReset, sizeof payload, &payload, err);
}

// Takes the header by reference, so a null pointer must be ruled out before the call, as the
// exported setter does.
bool _ecmSxCfg_PosCorr2D_SetTableHeader(int net, int axis, const TPosCorr2DHeader& header, int* err) {
    // Both parts start zeroed and are then filled by HeaderToPayload, which leaves the axis and
    // sub-operation set here alone.
    PosCorr2DHeaderPayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, 0, {}, {}};
    HeaderToPayload(header, payload);
    return Send(net, PosCorrCmd::kGridHeader, sizeof payload, &payload, err);
}

// Sends one grid cell. Row and column are each cut to 16 bits, and the value is already a float
// here, so any loss of precision has happened at the caller.
bool _ecmSxCfg_PosCorr2D_SetTableData(int net, int axis, int row, int column, float value, int* err) {
    PosCorr2DValuePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, 0, static_cast<std::uint16_t>(row),
                                  static_cast<std::uint16_t>(column), value};
    return Send(net, PosCorrCmd::kGridValue, sizeof payload, &payload, err);
}

// Uses the same record as the one-dimensional switch; kGridEnable alone directs it to the grid.
bool _ecmSxCfg_PosCorr2D_SetEnable(int net, int axis, std::uint8_t enable, int* err) {
    PosCorrEnablePayload payload{static_cast<std::uint16_t>(axis), SxCmd::kSubOpSet, enable};
    return Send(net, PosCorrCmd::kGridEnable, sizeof payload, &payload, err);
}

}  // namespace vexo

// Shows the pattern of the exported setters: open the trace, log the arguments, check net and
// axis, send through the internal helper into a local error, then leave through trace.Return with
// 1 or 0.
VEXO_API uint8_t ecmSxCfg_PosCorr_SetTableSize(int nNetID, int nAxisID, int32_t Size, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr_SetTableSize");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr_SetTableSize (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Size, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // A size of 1 or 10001 is refused with ecErr_BadSize and nothing is sent; 2 and 10000 pass.
    // The test also keeps the later cast to 16 bits from changing the number.
    if (Size < kMinRows || Size > kMaxRows) return trace.ReturnEarly<uint8_t>(0, ecErr_BadSize, pErrCode);
    int error = 0;
    const bool ok = _ecmSxCfg_PosCorr_SetTableSize(nNetID, nAxisID, Size, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Asks with the same command code and record as the setter; the sub-operation kSubOpGet turns it
// into a query.
VEXO_API int32_t ecmSxCfg_PosCorr_GetTableSize(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_PosCorr_GetTableSize");
    Enter(trace, "ecmSxCfg_PosCorr_GetTableSize", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<int32_t>(0, check, pErrCode);
    PosCorrSizePayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, 0};
    int error = 0;
    Send(nNetID, PosCorrCmd::kTableSize, sizeof payload, &payload, &error);
    // Rows is returned whether or not the send succeeded. It starts at 0, so 0 can mean that no
    // answer was stored, and the error code has to be looked at before the count is used.
    return trace.Return<int32_t>(payload.Rows, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr_SetTableData(int nNetID, int nAxisID, int32_t RowIdx, double RefCmdPos,
                                               double ActMotorPos, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr_SetTableData");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr_SetTableData (0x%x, %d, %d, %g, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, RowIdx, RefCmdPos, ActMotorPos, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    int error = 0;
    const bool ok = _ecmSxCfg_PosCorr_SetTableData(nNetID, nAxisID, RowIdx, RefCmdPos, ActMotorPos, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Reads one row. Either output pointer may be null when the caller wants just the other position.
VEXO_API uint8_t ecmSxCfg_PosCorr_GetTableData(int nNetID, int nAxisID, int32_t RowIdx, double* pRefCmdPos,
                                               double* pActMotorPos, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_PosCorr_GetTableData");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr_GetTableData (0x%x, %d, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, RowIdx, TraceAddr(pRefCmdPos), TraceAddr(pActMotorPos),
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    PosCorrRowPayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, static_cast<std::uint16_t>(RowIdx),
                              {}, 0.0, 0.0};
    int error = 0;
    const bool ok = Send(nNetID, PosCorrCmd::kTableRow, sizeof payload, &payload, &error);
    // The outputs are written only on success, so after a failure the caller's variables keep
    // their old values. The grid header getter below behaves differently.
    if (ok) {
        if (pRefCmdPos != nullptr) *pRefCmdPos = payload.RefCmdPos;
        if (pActMotorPos != nullptr) *pActMotorPos = payload.ActMotorPos;
        // The values are logged from the payload, not through the caller's pointers, and an output
        // that was not asked for is left out of the line.
        if (TApiCallLog* log = trace.Log()) {
            _ecDlog_LogParam(log, "[out] ");
            if (pRefCmdPos != nullptr) _ecDlog_LogText(log, "*RefCmdPos=%g  ", payload.RefCmdPos);
            if (pActMotorPos != nullptr) _ecDlog_LogText(log, "*ActMotorPos=%g  ", payload.ActMotorPos);
            _ecDlog_LogText(log, "\n");
        }
    }
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr_SetEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode) {
    return WriteEnable("ecmSxCfg_PosCorr_SetEnable", false, nNetID, nAxisID, Enable, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    return ReadEnable("ecmSxCfg_PosCorr_GetEnable", PosCorrCmd::kEnable, nNetID, nAxisID, pErrCode);
}

// Clearing has its own command code and a record that holds just the axis, so no sub-operation is
// given. It has no internal helper and sends directly from here.
VEXO_API uint8_t ecmSxCfg_PosCorr_ClearTable(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr_ClearTable");
    Enter(trace, "ecmSxCfg_PosCorr_ClearTable", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    PosCorrClearPayload payload{static_cast<std::uint16_t>(nAxisID)};
    int error = 0;
    const bool ok = Send(nNetID, PosCorrCmd::kClear, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Goes through the internal helper with a local error, so the final code is logged and handed out
// in one place, by trace.Return.
VEXO_API uint8_t ecmSxCfg_PosCorr2D_Reset(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr2D_Reset");
    Enter(trace, "ecmSxCfg_PosCorr2D_Reset", nNetID, nAxisID, pErrCode);
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    int error = 0;
    const bool ok = _ecmSxCfg_PosCorr2D_Reset(nNetID, nAxisID, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetTableHeader(int nNetID, int nAxisID, const TPosCorr2DHeader* pHeader,
                                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr2D_SetTableHeader");
    // The log line prints the header's fields, so the pointer has to be tested here already,
    // before the argument checks. For a null header a shorter line is written instead.
    if (pHeader != nullptr) {
        _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr2D_SetTableHeader (0x%x, %d, %g, %g, %d, %d, %g, %g, %d, 0x%x): ",
                         static_cast<unsigned>(nNetID), nAxisID, pHeader->TargetStartPos, pHeader->TargetStepSize,
                         pHeader->TargetStepCount, pHeader->ReferAxis, pHeader->ReferStartPos, pHeader->ReferStepSize,
                         pHeader->ReferStepCount, TraceAddr(pErrCode));
    } else {
        _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr2D_SetTableHeader (0x%x, %d, 0x0, 0x%x): ",
                         static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pErrCode));
    }
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // This comes after the net and axis check: a call with both a bad axis and a null header
    // reports the axis problem, not ecErr_OutOfRange.
    if (pHeader == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const bool ok = _ecmSxCfg_PosCorr2D_SetTableHeader(nNetID, nAxisID, *pHeader, &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr2D_GetTableHeader(int nNetID, int nAxisID, TPosCorr2DHeader* pHeader, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_PosCorr2D_GetTableHeader");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr2D_GetTableHeader (0x%x, %d, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pHeader), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    PosCorr2DHeaderPayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, {}, {}};
    int error = 0;
    const bool ok = Send(nNetID, PosCorrCmd::kGridHeader, sizeof payload, &payload, &error);
    // The header is filled even when the send failed. Both payload parts start zeroed, so if no
    // answer was stored the caller gets zeros in the copied fields. A null pointer is accepted and
    // just skips the copy.
    if (pHeader != nullptr) PayloadToHeader(payload, *pHeader);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetTableData(int nNetID, int nAxisID, int32_t Row, int32_t Col, double Value,
                                                 int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_PosCorr2D_SetTableData");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr2D_SetTableData (0x%x, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, Row, Col, Value, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    int error = 0;
    // The grid stores 32-bit floats, so a double is narrowed on the way out. Whole numbers are
    // exact up to 16777216; 16777217 would be sent as 16777216. The log line above still shows the
    // value before narrowing.
    const bool ok = _ecmSxCfg_PosCorr2D_SetTableData(nNetID, nAxisID, Row, Col, static_cast<float>(Value), &error);
    return trace.Return<uint8_t>(ok ? 1 : 0, error, pErrCode);
}

// Returns the cell itself instead of a success flag. A result of 0 can be a real cell value or a
// failed call, and only the error code separates the two.
VEXO_API float ecmSxCfg_PosCorr2D_GetTableData(int nNetID, int nAxisID, int32_t Row, int32_t Col, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_PosCorr2D_GetTableData");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_PosCorr2D_GetTableData (0x%x, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, Row, Col, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) {
        // A float result needs ReturnWithText, which takes the value to return and the integer to
        // log as separate arguments; here both are 0.
        return ReturnWithText(trace, 0.0f, 0, check, pErrCode, "Ret=%d, Err=%d\n");
    }
    PosCorr2DValuePayload payload{static_cast<std::uint16_t>(nAxisID), SxCmd::kSubOpGet, 0, static_cast<std::uint16_t>(Row),
                                  static_cast<std::uint16_t>(Col), 0.0f};
    int error = 0;
    Send(nNetID, PosCorrCmd::kGridValue, sizeof payload, &payload, &error);
    return ReturnWithText(trace, payload.Value, TraceInt(payload.Value), error, pErrCode, "Ret=%d, Err=%d\n\n");
}

// The true selects the grid helper in WriteEnable; the one-dimensional setter passes false.
VEXO_API uint8_t ecmSxCfg_PosCorr2D_SetEnable(int nNetID, int nAxisID, uint8_t Enable, int* pErrCode) {
    return WriteEnable("ecmSxCfg_PosCorr2D_SetEnable", true, nNetID, nAxisID, Enable, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_PosCorr2D_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    return ReadEnable("ecmSxCfg_PosCorr2D_GetEnable", PosCorrCmd::kGridEnable, nNetID, nAxisID, pErrCode);
}
