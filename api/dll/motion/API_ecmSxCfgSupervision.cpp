// Supervision settings of single axes, kept by the board: the in-position
// check (a range in user units or in counts), start synchronisation with
// another axis, the external stop (enable, offset-distance mode and its
// input in three forms) and the software limits. Every command goes to the
// board at once, also for an axis under list motion.

#include <cstdint>
#include <limits>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "IndexChecks.h"
#include "SxCmdCodes.h"
#include "SxDirectCmd.h"
#include "SxExportFrame.h"
#include "SxSettingCmdCodes.h"
#include "SxSettingPayload.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Number of types, not the highest one: 0 to 5 are accepted.
constexpr unsigned kSyncTypes = 6;
// Likewise a count, so the highest method accepted is 5.
constexpr unsigned kPosSyncMethods = 6;
// The form byte tells which fields of the external stop environment are in use: form 0 takes a bit
// position with an integer value, form 1 a bit position with a double, form 2 an input selector
// with a double. The setters leave the other fields zero.
constexpr std::uint8_t kExtStopFormBitPos = 0;
constexpr std::uint8_t kExtStopFormBitPosFloat = 1;
constexpr std::uint8_t kExtStopFormInput = 2;

// The in-position and synchronisation payloads hold the axis in 16 bits.
std::uint16_t AxisWord(int axis) { return static_cast<std::uint16_t>(axis); }
// The external stop and software limit payloads hold the axis in one byte, which fits ids up to
// 255. The two helpers are not interchangeable, as each matches its payload's field.
std::uint8_t AxisByte(int axis) { return static_cast<std::uint8_t>(axis); }

// The byte holding the bit must lie inside the 2048-byte image.
bool BitPosInImage(TEcImgBitPos position) { return position.ByteOfs + position.BitOfs / 8u + 1u <= 2048u; }

// Setter for the two external stop settings that are a single byte. The caller supplies code and
// length as a pair, because both commands use the same struct but each has its own length
// constant.
uint8_t SetExtStopByte(const char* name, std::uint16_t code, std::uint16_t length, int net, int axis, int value,
                       int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, value,
                     TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    // The value is cut to its low byte, so 256 would be sent as 0. The empty braces fill the rest
    // of the struct with zeros, so no undefined bytes are sent.
    SxExtStopBytePayload payload{AxisByte(axis), SxCmd::kSubOpSet, static_cast<std::uint8_t>(value), {}};
    const int error = SendAxisDirect(net, code, payload, length);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, err);
}

// Takes the same code and length pair as the setter. The result is the setting itself, so 0 can
// also stand for a failure and err has to be checked.
uint8_t GetExtStopByte(const char* name, std::uint16_t code, std::uint16_t length, int net, int axis, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), axis, TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly<uint8_t>(0, check, err);
    SxExtStopBytePayload payload{AxisByte(axis), SxCmd::kSubOpGet, 0, {}};
    const int error = SendAxisDirect(net, code, payload, length);
    return trace.Return(payload.Value, error, err);
}

// Last step of the three environment setters, which have already checked the axis and filled in
// the form they stand for.
uint8_t SetExtStopEnv(CApiCallFrame& trace, int net, const TEcmSxExtStopEnv& env, int* err) {
    // Sending needs a payload that can be written to, since the getters receive their answer in
    // it; the copy leaves the caller's env unchanged.
    TEcmSxExtStopEnv payload = env;
    const int error = SendAxisDirect(net, SxCmd::kExtStopEnv, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, err);
}

// The environment as the board answers it goes to `write` (also after a
// failed command: zeros unless the board's answer carried data); the form
// byte is the result.
template <class Write>
int GetExtStopEnv(const char* name, int net, int axis, int* err, const void* out1, const void* out2, const void* out3,
                  Write write) {
    // out1 to out3 are here for the entry line alone; the outputs themselves are filled by write,
    // which each export supplies for its own set of types.
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), axis,
                     TraceAddr(out1), TraceAddr(out2), TraceAddr(out3), TraceAddr(err));
    if (const int check = SxPrecheckCode(net, axis)) return trace.ReturnEarly(0, check, err);
    // The form starts at 0 too, so a failed command without answer data returns the same number as
    // the bit position form with an integer value. The error code tells the two apart.
    TEcmSxExtStopEnv env{AxisByte(axis), SxCmd::kSubOpGet, 0, 0, 0, 0, 0, 0, 0, 0.0};
    const int error = SendAxisDirect(net, SxCmd::kExtStopEnv, env);
    // Not reached after a failed precheck, so in that case the caller's variables keep their
    // values.
    write(env);
    return trace.Return(static_cast<int>(env.Form), error, err);
}

}  // namespace

// --- In-position check.
VEXO_API uint8_t ecmSxCfg_SetMastInp(int nNetID, int nAxisID, int IsEnable, double InpRange, int* pErrCode) {
    // Enable flag and range go to the board in one command, so switching the check off also sends
    // a range. The range is passed on without a check of its own.
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMastInp");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMastInp (0x%x, %d, %d, %g, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, IsEnable, InpRange, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxMastInpPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(IsEnable), InpRange};
    const int error = SendAxisDirect(nNetID, SxCmd::kMastInp, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Uses the same command as the setter, with the get sub-operation and zeroed fields for the
// answer.
VEXO_API uint8_t ecmSxCfg_GetMastInp(int nNetID, int nAxisID, uint8_t* pIsEnable, double* pInpRange, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMastInp");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMastInp (0x%x, %d, 0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, TraceAddr(pIsEnable), TraceAddr(pInpRange), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxMastInpPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0.0};
    const int error = SendAxisDirect(nNetID, SxCmd::kMastInp, payload);
    // Returns before the outputs are written, so after a failure the caller's variables keep their
    // old values. The external stop and software limit getters behave differently and write them
    // anyway.
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    if (pIsEnable != nullptr) *pIsEnable = payload.IsEnable;
    if (pInpRange != nullptr) *pInpRange = payload.InpRange;
    // Prints from the payload and not through the pointers, which may be null.
    _ecDlog_LogParam(trace.Log(), "[out] *IsEnable=%d, *InpRange=%g\n", payload.IsEnable, payload.InpRange);
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// Same setting as ecmSxCfg_SetMastInp but with its own command and a range in counts; nothing is
// converted between the two units here.
VEXO_API uint8_t ecmSxCfg_SetMastInp_Cnt(int nNetID, int nAxisID, int IsEnable, int32_t InpRangeCnt, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetMastInp_Cnt");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetMastInp_Cnt (0x%x, %d, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     nAxisID, IsEnable, InpRangeCnt, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // The window's size: the count's magnitude (the most negative count goes as the largest).
    const std::int32_t magnitude = InpRangeCnt >= 0 ? InpRangeCnt : InpRangeCnt == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : -InpRangeCnt;
    // A count of -250 is sent as 250. The lowest value, -2147483648, has no positive counterpart
    // in 32 bits, and negating it would overflow, so 2147483647 is sent.
    SxMastInpCntPayload payload{AxisWord(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(IsEnable), magnitude};
    const int error = SendAxisDirect(nNetID, SxCmd::kMastInpCnt, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Since the setter sends a magnitude, the sign once given to it is not part of what was stored and
// can't be recovered by reading.
VEXO_API uint8_t ecmSxCfg_GetMastInp_Cnt(int nNetID, int nAxisID, uint8_t* pIsEnable, int32_t* pInpRangeCnt,
                                         int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetMastInp_Cnt");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetMastInp_Cnt (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pIsEnable), TraceAddr(pInpRangeCnt),
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxMastInpCntPayload payload{AxisWord(nAxisID), SxCmd::kSubOpGet, 0, 0};
    const int error = SendAxisDirect(nNetID, SxCmd::kMastInpCnt, payload);
    // As in ecmSxCfg_GetMastInp, the outputs are filled after success alone.
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    if (pIsEnable != nullptr) *pIsEnable = payload.IsEnable;
    if (pInpRangeCnt != nullptr) *pInpRangeCnt = payload.InpRangeCnt;
    _ecDlog_LogParam(trace.Log(), "[out] *IsEnable=%d, *InpRangeCnt=%d\n", payload.IsEnable, payload.InpRangeCnt);
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// --- Start synchronisation.
VEXO_API int ecmSxCfg_SetSyncOtherEnv(int nNetID, int nAxisID, int SyncAxis, int SyncType, int PosSyncMethod,
                                      double SyncPosition, int* pErrCode) {
    // Two axes are involved: nAxisID is the one being set up, SyncAxis the one it is synchronised
    // with. The first is checked by SxPrecheckCode and the second further down.
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetSyncOtherEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetSyncOtherEnv (0x%x, %d, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, SyncAxis, SyncType, PosSyncMethod, SyncPosition,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    const auto syncAxis = static_cast<std::uint16_t>(SyncAxis);
    // The casts come before the range checks, so one upper limit also catches negative numbers: a
    // type of -1 becomes 65535 and is refused.
    const auto syncType = static_cast<std::uint16_t>(SyncType);
    const auto method = static_cast<std::uint16_t>(PosSyncMethod);
    // The cheap limit test stands first, so _ecmSx_IsValidAxis is asked only about ids below
    // kMaxAxes. It gets no error pointer; the caller is told ecErr_BadAxis for either cause.
    if (syncAxis >= kMaxAxes || !_ecmSx_IsValidAxis(nNetID, syncAxis, nullptr)) {
        return trace.ReturnEarly(0, ecErr_BadAxis, pErrCode);
    }
    if (syncType >= kSyncTypes || method >= kPosSyncMethods) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // No sub-operation in this payload: setting and reading have separate command codes,
    // kSetSyncOtherEnv and kGetSyncOtherEnv.
    SxSyncEnvPayload payload{AxisWord(nAxisID), syncAxis, syncType, method, SyncPosition};
    int error = 0;
    // The return value of the send call becomes the result, so success has to be read from
    // pErrCode and not from a result of 1.
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kSetSyncOtherEnv, sizeof payload, &payload, &error);
    return trace.Return(index, error, pErrCode);
}

// The result is 1 or 0 here, although the matching setter returns the send call's value.
VEXO_API uint8_t ecmSxCfg_GetSyncOtherEnv(int nNetID, int nAxisID, uint32_t* pSyncAxis, uint32_t* pSyncType,
                                          uint32_t* pPosSyncMethod, double* pSyncPosition, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetSyncOtherEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetSyncOtherEnv (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pSyncAxis), TraceAddr(pSyncType),
                     TraceAddr(pPosSyncMethod), TraceAddr(pSyncPosition), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxSyncEnvPayload payload{AxisWord(nAxisID), 0, 0, 0, 0.0};
    const int error = SendAxisDirect(nNetID, SxCmd::kGetSyncOtherEnv, payload);
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    // The payload's 16-bit fields are widened into the caller's 32-bit variables, so the upper
    // half is always zero.
    if (pSyncAxis != nullptr) *pSyncAxis = payload.SyncAxis;
    if (pSyncType != nullptr) *pSyncType = payload.SyncType;
    if (pPosSyncMethod != nullptr) *pPosSyncMethod = payload.PosSyncMethod;
    if (pSyncPosition != nullptr) *pSyncPosition = payload.SyncPosition;
    _ecDlog_LogParam(trace.Log(), "[out] *SyncAxis=%d, *SyncType=%d, *PosSyncMethod=%d, *SyncPosition=%g\n",
                     payload.SyncAxis, payload.SyncType, payload.PosSyncMethod, payload.SyncPosition);
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// Switches the synchronisation on or off without touching axis, type, method or position, which
// ecmSxCfg_SetSyncOtherEnv sends in a command of its own.
VEXO_API int ecmSxCfg_SetSyncOtherEnable(int nNetID, int nAxisID, int IsEnable, int IsOneShot, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetSyncOtherEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetSyncOtherEnable (0x%x, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, IsEnable, IsOneShot, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly(0, check, pErrCode);
    // Both flags are cut to their low byte and sent as they are; they are not reduced to 0 or 1.
    SxSyncEnablePayload payload{AxisWord(nAxisID), static_cast<std::uint8_t>(IsEnable),
                                static_cast<std::uint8_t>(IsOneShot)};
    int error = 0;
    const std::int32_t index =
        _ecGn_SendDspCmd(nNetID, SxCmd::kAxisTarget, SxCmd::kSetSyncOtherEnable, sizeof payload, &payload, &error);
    return trace.Return(index, error, pErrCode);
}

// Reads both flags with one command; either pointer may be null if that flag isn't needed.
VEXO_API uint8_t ecmSxCfg_GetSyncOtherEnable(int nNetID, int nAxisID, uint8_t* pIsEnable, uint8_t* pIsOneShot,
                                             int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmSxCfg_GetSyncOtherEnable");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetSyncOtherEnable (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pIsEnable), TraceAddr(pIsOneShot),
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxSyncEnablePayload payload{AxisWord(nAxisID), 0, 0};
    const int error = SendAxisDirect(nNetID, SxCmd::kGetSyncOtherEnable, payload);
    // A failed command leaves both flags in the caller's hands as they were.
    if (error != 0) return trace.Return<uint8_t>(0, error, pErrCode);
    if (pIsEnable != nullptr) *pIsEnable = payload.IsEnable;
    if (pIsOneShot != nullptr) *pIsOneShot = payload.IsOneShot;
    _ecDlog_LogParam(trace.Log(), "[out] *IsEnable=%d, *IsOneShot=%d\n", payload.IsEnable, payload.IsOneShot);
    return trace.Return<uint8_t>(1, error, pErrCode);
}

// --- External stop.
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnable(int nNetID, int nAxisID, int Enable, int* pErrCode) {
    // The enable code goes with kExtStopEnableLength; the getter below has to use the same pair.
    return SetExtStopByte("ecmSxCfg_ExtStop_SetEnable", SxCmd::kExtStopEnable, kExtStopEnableLength, nNetID, nAxisID,
                          Enable, pErrCode);
}

VEXO_API uint8_t ecmSxCfg_ExtStop_GetEnable(int nNetID, int nAxisID, int* pErrCode) {
    return GetExtStopByte("ecmSxCfg_ExtStop_GetEnable", SxCmd::kExtStopEnable, kExtStopEnableLength, nNetID, nAxisID,
                          pErrCode);
}

// The mode is not checked against a range here; its low byte is sent with the length that belongs
// to this command.
VEXO_API uint8_t ecmSxCfg_ExtStop_SetOfsDistMode(int nNetID, int nAxisID, int Mode, int* pErrCode) {
    return SetExtStopByte("ecmSxCfg_ExtStop_SetOfsDistMode", SxCmd::kExtStopOfsDistMode, kExtStopModeLength, nNetID,
                          nAxisID, Mode, pErrCode);
}

// Returns the mode as a byte. A result of 0 is either mode 0 or a failed call, which pErrCode
// settles.
VEXO_API uint8_t ecmSxCfg_ExtStop_GetOfsDistMode(int nNetID, int nAxisID, int* pErrCode) {
    return GetExtStopByte("ecmSxCfg_ExtStop_GetOfsDistMode", SxCmd::kExtStopOfsDistMode, kExtStopModeLength, nNetID,
                          nAxisID, pErrCode);
}

// First form: a bit in the image and an integer value.
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnv(int nNetID, int nAxisID, TEcImgBitPos BitPos, int Setting, int32_t Value,
                                         int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_ExtStop_SetEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_ExtStop_SetEnv (0x%x, %d, %d, %d, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, BitPos.ByteOfs, BitPos.BitOfs, Setting, Value,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Bit offsets above 7 run on into later bytes: byte 2047 with bit 7 gives 2047 + 0 + 1 = 2048
    // and passes, while bit 8 gives 2049 and is refused.
    if (!BitPosInImage(BitPos)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // The fields are given by position, so their order must follow the struct: the input selector
    // is 0 and the integer value is followed by 0.0 for the unused double.
    return SetExtStopEnv(trace, nNetID,
                         {AxisByte(nAxisID), SxCmd::kSubOpSet, kExtStopFormBitPos, 0, BitPos.ByteOfs, BitPos.BitOfs, 0,
                          static_cast<std::uint16_t>(Setting), Value, 0.0},
                         pErrCode);
}

// Second form: the same bit position and check as the first, but with a double value.
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnv2(int nNetID, int nAxisID, TEcImgBitPos BitPos, int Setting, double Value,
                                          int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_ExtStop_SetEnv2");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_ExtStop_SetEnv2 (0x%x, %d, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, BitPos.ByteOfs, BitPos.BitOfs, Setting, Value,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    if (!BitPosInImage(BitPos)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Here the integer field is 0 and the double carries the value; the form byte is what tells a
    // reader which of the two to take.
    return SetExtStopEnv(trace, nNetID,
                         {AxisByte(nAxisID), SxCmd::kSubOpSet, kExtStopFormBitPosFloat, 0, BitPos.ByteOfs,
                          BitPos.BitOfs, 0, static_cast<std::uint16_t>(Setting), 0, Value},
                         pErrCode);
}

// Third form: an input selector takes the place of the bit position, so both offsets are sent as 0
// and the image check doesn't apply.
VEXO_API uint8_t ecmSxCfg_ExtStop_SetEnv3(int nNetID, int nAxisID, int InputSel, int Setting, double Value,
                                          int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_ExtStop_SetEnv3");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_ExtStop_SetEnv3 (0x%x, %d, %d, %d, %g, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, InputSel, Setting, Value, TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Narrowed before the test, so that -1 becomes 255 and fails the single upper limit.
    const auto selector = static_cast<std::uint8_t>(InputSel);
    if (selector > 2) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Selectors 1 and 2 are both sent as 1, so what is sent doesn't show which of them the caller
    // gave.
    return SetExtStopEnv(trace, nNetID,
                         {AxisByte(nAxisID), SxCmd::kSubOpSet, kExtStopFormInput, 0, 0, 0,
                          static_cast<std::uint16_t>(selector == 2 ? 1 : selector),
                          static_cast<std::uint16_t>(Setting), 0, Value},
                         pErrCode);
}

// The result is the form that was read, and the caller should compare it with 0 before using the
// value: under forms 1 and 2 the setters put the number in the double field, which this getter
// doesn't return.
VEXO_API int ecmSxCfg_ExtStop_GetEnv(int nNetID, int nAxisID, TEcImgBitPos* pBitPos, uint32_t* pSetting,
                                     int32_t* pValue, int* pErrCode) {
    // The lambda captures the output pointers by reference; that holds because write is called
    // before GetExtStopEnv returns.
    return GetExtStopEnv("ecmSxCfg_ExtStop_GetEnv", nNetID, nAxisID, pErrCode, pBitPos, pSetting, pValue,
                         [&](const TEcmSxExtStopEnv& env) {
                             if (pBitPos != nullptr) *pBitPos = TEcImgBitPos{env.ByteOfs, env.BitOfs};
                             if (pSetting != nullptr) *pSetting = env.Setting;
                             if (pValue != nullptr) *pValue = env.IntValue;
                         });
}

// Fits form 1, whose value is a double. Under form 2 the setter sends zero offsets, so the bit
// position means nothing there.
VEXO_API int ecmSxCfg_ExtStop_GetEnv2(int nNetID, int nAxisID, TEcImgBitPos* pBitPos, uint32_t* pSetting,
                                      double* pValue, int* pErrCode) {
    return GetExtStopEnv("ecmSxCfg_ExtStop_GetEnv2", nNetID, nAxisID, pErrCode, pBitPos, pSetting, pValue,
                         [&](const TEcmSxExtStopEnv& env) {
                             if (pBitPos != nullptr) *pBitPos = TEcImgBitPos{env.ByteOfs, env.BitOfs};
                             if (pSetting != nullptr) *pSetting = env.Setting;
                             if (pValue != nullptr) *pValue = env.FloatValue;
                         });
}

// Fits form 2. Under the bit position forms the setters send a selector of 0, which looks the same
// as input 0, so the form in the result has to be checked.
VEXO_API int ecmSxCfg_ExtStop_GetEnv3(int nNetID, int nAxisID, uint8_t* pInputSel, uint32_t* pSetting,
                                      double* pValue, int* pErrCode) {
    return GetExtStopEnv("ecmSxCfg_ExtStop_GetEnv3", nNetID, nAxisID, pErrCode, pInputSel, pSetting, pValue,
                         [&](const TEcmSxExtStopEnv& env) {
                             // The selector is a 16-bit field in the payload and is cut to the
                             // byte the caller provides.
                             if (pInputSel != nullptr) *pInputSel = static_cast<std::uint8_t>(env.InputSel);
                             if (pSetting != nullptr) *pSetting = env.Setting;
                             if (pValue != nullptr) *pValue = env.FloatValue;
                         });
}

// --- Software limits.
VEXO_API uint8_t ecmSxCfg_SetSoftLimit(int nNetID, int nAxisID, int IsEnable, double NegLimit, double PosLimit,
                                       int IsDecelStop, int* pErrCode) {
    // Both limits, the enable flag and the stop flag go out in one command, so changing one of
    // them means sending all four again.
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_SetSoftLimit");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_SetSoftLimit (0x%x, %d, %d, %g, %g, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, IsEnable, NegLimit, PosLimit, IsDecelStop,
                     TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    // Limits of -10 and 10 pass, equal limits pass too, and 10 with -10 is refused. The test
    // doesn't look at IsEnable, so the order must also be right when the limits are being switched
    // off.
    if (NegLimit > PosLimit) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    SxSoftLimitPayload payload{AxisByte(nAxisID), SxCmd::kSubOpSet, static_cast<std::uint8_t>(IsEnable),
                               static_cast<std::uint8_t>(IsDecelStop), NegLimit, PosLimit};
    const int error = SendAxisDirect(nNetID, SxCmd::kSoftLimit, payload);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Reads all four values with one command. Both flags are single bytes in the payload and are
// widened to the caller's 32-bit variables.
VEXO_API uint8_t ecmSxCfg_GetSoftLimit(int nNetID, int nAxisID, uint32_t* pIsEnable, double* pNegLimit,
                                       double* pPosLimit, uint32_t* pIsDecelStop, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSxCfg_GetSoftLimit");
    _ecDlog_LogEnter(trace.Log(), "ecmSxCfg_GetSoftLimit (0x%x, %d, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), nAxisID, TraceAddr(pIsEnable), TraceAddr(pNegLimit),
                     TraceAddr(pPosLimit), TraceAddr(pIsDecelStop), TraceAddr(pErrCode));
    if (const int check = SxPrecheckCode(nNetID, nAxisID)) return trace.ReturnEarly<uint8_t>(0, check, pErrCode);
    SxSoftLimitPayload payload{AxisByte(nAxisID), SxCmd::kSubOpGet, 0, 0, 0.0, 0.0};
    const int error = SendAxisDirect(nNetID, SxCmd::kSoftLimit, payload);
    // Written before the error is considered, so after a failed command the caller's variables no
    // longer hold their old values.
    if (pIsEnable != nullptr) *pIsEnable = payload.IsEnable;
    if (pNegLimit != nullptr) *pNegLimit = payload.NegLimit;
    if (pPosLimit != nullptr) *pPosLimit = payload.PosLimit;
    if (pIsDecelStop != nullptr) *pIsDecelStop = payload.IsDecelStop;
    // Prints through the caller's pointers, hence after the writes above and with a null test for
    // each; outputs not asked for are missing from the line.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pIsEnable != nullptr) _ecDlog_LogText(log, "*IsEnable=%d  ", *pIsEnable);
        if (pNegLimit != nullptr) _ecDlog_LogText(log, "*NegLimit=%g  ", *pNegLimit);
        if (pPosLimit != nullptr) _ecDlog_LogText(log, "*PosLimit=%g  ", *pPosLimit);
        if (pIsDecelStop != nullptr) _ecDlog_LogText(log, "*IsDecelStop=%d  ", *pIsDecelStop);
        _ecDlog_LogText(log, "\n");
    }
    // After a failure the outputs have been written all the same, so this result or pErrCode
    // decides whether they may be used.
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}
