// Touch probes of single axes: the function byte of each of the two
// probes (the board forwards it to the drive; a board that does not serve
// it for the axis's drive leaves it to the drive's object 0x60B8, probe 0
// in its low byte, probe 1 in its high byte), and the status bits and
// latched positions the board copies into the axis's status record.

#include <cstddef>
#include <cstdint>

#include "ApiCallFrame.h"
#include "AxisUnits.h"
#include "DriveObjectFallback.h"
#include "DspCmdSender.h"
#include "EcmAxisStatus.h"
#include "ErrOut.h"
#include "SxAxisRecord.h"
#include "SxCmdCodes.h"
#include "SxExportFrame.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "SxTouchProbe.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

constexpr std::uint8_t kProbes = 2;

// The probe's byte of the drive's function word.
unsigned ByteShift(std::uint8_t probe) { return probe == 0 ? 0u : 8u; }

// Where the latched position of a probe and edge lies, and the record types carrying it.
struct LatchField {
    // Byte offset inside TEcmAxisStatus, used both for the bounds question and for the read
    // itself.
    std::size_t offset;
    // Smallest record type that carries the field; ProbePosition refuses a record of a lower type.
    std::uint8_t lowestType;
};
// The positive edge of probe 0 is already present in type 2 records, while the other three latches
// need type 3. Every probe number but 0 selects probe 1.
LatchField LatchOf(int probe, bool positive) {
    if (probe == 0) {
        return positive ? LatchField{offsetof(TEcmAxisStatus, Tp0PosEdge), 2} : LatchField{offsetof(TEcmAxisStatus, Tp0NegEdge), 3};
    }
    return positive ? LatchField{offsetof(TEcmAxisStatus, Tp1PosEdge), 3} : LatchField{offsetof(TEcmAxisStatus, Tp1NegEdge), 3};
}

// Shared body of the two position exports: it checks the axis and probe, finds the status record,
// picks the latch by probe and edge and converts its count. The name is passed in so that each
// export is traced as itself. A failure returns 0.0, which is also a valid position, so a caller
// can tell the two apart only by the error code.
double ProbePosition(const char* name, bool positive, int net, int axis, int probe, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, probe,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return ReturnWithText(trace, 0.0, 0, check, err, "Ret=%d, Err=%d\n");
    if (probe > 1) return ReturnWithText(trace, 0.0, 0, ecErr_OutOfRange, err, "Ret=%d, Err=%d\n");
    int lookup = 0;
    const auto record = AxisRecordView::Of(net, axis, &lookup);
    if (!record) return ReturnWithText(trace, 0.0, 0, ecErr_NoInPdoImage, err, "Ret=%d, Err=%d\n\n");
    const LatchField field = LatchOf(probe, positive);
    // A type 2 record passes for probe 0's positive edge (2 < 2 is false) but not for its negative
    // edge (2 < 3). Types above 3 are refused as well, and the record is asked whether it holds
    // the four bytes before they are read.
    if (record->RecType() < field.lowestType || record->RecType() > 3 ||
        !record->Holds(field.offset, sizeof(std::int32_t))) {
        return ReturnWithText(trace, 0.0, 0, ecErr_NoProbePos, err, "Ret=%d, Err=%d\n\n");
    }
    // The latch is a signed 32-bit count, so positions below zero survive the conversion to the
    // axis's distance.
    const double position =
        _ecmSx_CntToDist(net, static_cast<std::uint16_t>(axis), record->Field<std::int32_t>(field.offset));
    return ReturnWithText(trace, position, TraceInt(position), ecErr_None, err, "Ret=%d, Err=%d\n\n");
}

}  // namespace

namespace vexo {

// The board is tried first, and only ecErr_BoardNotServed leads to the drive object; other errors
// go back unchanged. The caller must have limited the probe to 0 or 1, because ByteShift sends
// every other number to the high byte.
std::int32_t _ecmSxCfg_SetTouchProbeFunc(int net, int axis, std::uint8_t probe, std::uint8_t func, int* err) {
    SxTouchProbePayload payload{static_cast<std::uint16_t>(axis), probe, func};
    int error = 0;
    std::int32_t result =
        _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kSetTouchProbeFunc, sizeof payload, &payload, &error);
    if (error == ecErr_BoardNotServed) {
        // The drive's word: the other probe's byte stays; nothing is written when the read fails.
        std::uint16_t word = 0;
        // Result and error are both overwritten here, so the board's refusal is not reported once
        // the drive has answered. A failed read ends with 0 and the SDO error.
        result = _ecmSx_ReadDriveObject(net, axis, kDriveObjProbeFunction, &word, sizeof word, &error);
        if (result != 0) {
            const unsigned shift = ByteShift(probe);
            // Clears the probe's byte and puts the new one in. With word 0x1122, probe 1 and func
            // 0x33 the shift is 8: 0x1122 & ~0xFF00 is 0x0022, and 0x3300 makes it 0x3322.
            word = static_cast<std::uint16_t>((word & ~(0xFFu << shift)) | (unsigned{func} << shift));
            result = _ecmSx_WriteDriveObject(net, axis, kDriveObjProbeFunction, &word, sizeof word, &error);
        }
    }
    SetErr(err, error);
    return result;
}

std::uint8_t _ecmSxCfg_GetTouchProbeFunc(int net, int axis, std::uint8_t probe, int* err) {
    // Func goes out as 0, and the board's answer is taken from this same record after the call.
    SxTouchProbePayload payload{static_cast<std::uint16_t>(axis), probe, 0};
    int error = 0;
    _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kGetTouchProbeFunc, sizeof payload, &payload, &error);
    std::uint8_t func = payload.Func;
    if (error == ecErr_BoardNotServed) {
        std::uint16_t word = 0;
        const bool read = _ecmSx_ReadDriveObject(net, axis, kDriveObjProbeFunction, &word, sizeof word, &error) != 0;
        // For word 0x3322, probe 1 shifts by 8 and gives 0x33; probe 0 shifts by nothing and the
        // cast keeps the low byte 0x22. A failed read gives 0 with the SDO error.
        func = read ? static_cast<std::uint8_t>(word >> ByteShift(probe)) : 0;
    }
    SetErr(err, error);
    return func;
}

}  // namespace vexo

VEXO_API int ecmSxCfg_SetTouchProbeFunc(int nNetID, int nAxisID, uint8_t Probe, uint8_t Func, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetTouchProbeFunc");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetTouchProbeFunc (0x%x, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, Probe, Func, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    // Probe is unsigned, so this one comparison leaves just 0 and 1. Without it, probe 2 would
    // change probe 1's byte in the drive's word.
    if (Probe >= kProbes) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const std::int32_t result = _ecmSxCfg_SetTouchProbeFunc(nNetID, nAxisID, Probe, Func, &error);
    return trace.Return(result, error, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_GetTouchProbeFunc(int nNetID, int nAxisID, uint8_t Probe, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetTouchProbeFunc");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetTouchProbeFunc (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Probe, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    if (Probe >= kProbes) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    int error = 0;
    const std::uint8_t func = _ecmSxCfg_GetTouchProbeFunc(nNetID, nAxisID, Probe, &error);
    return trace.Return(func, error, pErrCode);
}

// Answers from the copied status record alone, with no command to the board or the drive. Unlike
// the positions, the bits are read without a test of the record type.
VEXO_API uint8_t ecmSxSt_GetTouchProbeSts(int nNetID, int nAxisID, int Probe, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxSt_GetTouchProbeSts");
    _ecDlog_LogEnter(trace.Log(), "ecmSxSt_GetTouchProbeSts (0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, Probe, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    if (Probe > 1) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    const auto record = AxisRecordView::Of(nNetID, nAxisID, nullptr);
    if (!record) return trace.Return<uint8_t>(0, ecErr_NoInPdoImage, pErrCode);
    const auto bits = record->Field<std::uint8_t>(offsetof(TEcmAxisStatus, StsBits));
    // A negative probe number reads probe 1, as any number but 0 does.
    const BitField field = Probe == 0 ? AxisSts::Tp0Status : AxisSts::Tp1Status;
    return trace.Return(static_cast<uint8_t>(field.get(bits)), ecErr_None, pErrCode);
}

// Passing true selects the latch of the positive edge.
VEXO_API double ecmSxSt_GetTouchProbePos(int nNetID, int nAxisID, int Probe, int* pErrCode) {
    return ProbePosition("ecmSxSt_GetTouchProbePos", true, nNetID, nAxisID, Probe, pErrCode);
}

// Passing false selects the negative edge, which needs a type 3 record for either probe.
VEXO_API double ecmSxSt_GetTouchProbePosN(int nNetID, int nAxisID, int Probe, int* pErrCode) {
    return ProbePosition("ecmSxSt_GetTouchProbePosN", false, nNetID, nAxisID, Probe, pErrCode);
}
