// Emergency inputs: the hardware emergency's inputs, stop mode and enable,
// the software emergency's stop mode and state (ecmHEMG_, ecmSEMG_). The
// settings go to the board; the two states are read from the header of the
// motion status section, which the driver refreshes every cycle.

#include <cstdint>
#include <cstring>

#include "ApiCallFrame.h"
#include "DspCmdSender.h"
#include "ExportPrecheck.h"
#include "SafetyPayload.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "motion/EmergencyState.h"

using namespace vexo;

namespace {

// First byte of the payloads that serve both directions. A setting and its query share one command
// code, and this byte alone tells the board which is meant.
constexpr std::uint8_t kOpSet = 0;
constexpr std::uint8_t kOpGet = 1;

// Sends the payload's own bytes, with the size taken from its type, so the struct layout is the
// board's message format and must not change alone. The reply arrives in the same object, which is
// why it is taken by non-const reference and why the getters read their payload after the call.
template <class Payload>
int Send(int net, std::uint16_t code, Payload& payload, int* error) {
    return _ecGn_SendDspCmd(net, SafetyCmd::kTarget, code, sizeof payload, &payload, error);
}

// A setting of one byte with the operation byte first.
int SetByte(const char* name, std::uint16_t code, int net, std::uint8_t value, int* err) {
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x): ", name, static_cast<unsigned>(net), value, TraceAddr(err));
    // The network is checked before the payload is built, so a refused call sends nothing to the
    // board.
    if (const int code2 = NetPrecheckCode(net)) return trace.ReturnEarly(0, code2, err);
    SafetyOpBytePayload payload{kOpSet, value};
    int error = 0;
    Send(net, code, payload, &error);
    // The result is 1 for success and 0 for failure; it never carries the value that was set.
    return trace.Return(error == 0 ? 1 : 0, error, err);
}

// Counterpart of SetByte: sends the same command code with the get operation and a zero value,
// then reads the value the board put in its place. A failed command also gives 0, so only the
// error code separates a failure from a stored 0.
std::uint8_t GetByte(const char* name, std::uint16_t code, int net, int* err) {
    CApiCallFrame trace(kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x): ", name, static_cast<unsigned>(net), TraceAddr(err));
    if (const int code2 = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code2, err);
    SafetyOpBytePayload payload{kOpGet, 0};
    int error = 0;
    Send(net, code, payload, &error);
    return trace.Return<std::uint8_t>(error == 0 ? payload.Value : 0, error, err);
}

// A bit of the motion section's header; no context, no drive axis or no
// section read as no emergency.
std::uint8_t HeaderBit(const char* name, int net, std::uint32_t bit, int* err) {
    CApiCallFrame trace(kCallClassFrequent, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, 0x%x): ", name, static_cast<unsigned>(net), TraceAddr(err));
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    // No command is sent; the word comes from the motion section. The masked bit is reduced to 0
    // or 1 before it is narrowed, since a bit such as 0x100 would vanish in an 8-bit result.
    return trace.Return<std::uint8_t>((MotionHeaderWord(net) & bit) != 0 ? 1 : 0, 0, err);
}

}  // namespace

// The input is named by its bit address in the process image, which is checked here before
// anything is sent. The logic and filter values go to the board as given.
VEXO_API int ecmHEMG_SetInputEnv(int nNetID, uint32_t LogBitAddr, uint8_t InvertLogic, int FilterCount,
                                 int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHEMG_SetInputEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmHEMG_SetInputEnv (0x%x, 0x%x, %d, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     LogBitAddr, InvertLogic, FilterCount, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    if (!IsPointInImage(LogBitAddr)) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    // The empty braces zero the member between the two leading bytes and the address, so no stray
    // stack content reaches the board.
    HemgInputPayload payload{kOpSet, InvertLogic, {}, LogBitAddr, FilterCount};
    int error = 0;
    Send(nNetID, SafetyCmd::kHemgInput, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

// Every output pointer is optional: the board returns all three values in one reply, and those
// with a null pointer are skipped.
VEXO_API int ecmHEMG_GetInputEnv(int nNetID, uint32_t* pLogBitAddr, uint8_t* pInvertLogic, int* pFilterCount,
                                 int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHEMG_GetInputEnv");
    _ecDlog_LogEnter(trace.Log(), "ecmHEMG_GetInputEnv (0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), TraceAddr(pLogBitAddr), TraceAddr(pInvertLogic),
                     TraceAddr(pFilterCount), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    // Only the operation byte matters in the request; the zeros are places for the reply.
    HemgInputPayload payload{kOpGet, 0, {}, 0, 0};
    int error = 0;
    Send(nNetID, SafetyCmd::kHemgInput, payload, &error);
    // A failed command leaves the caller's values as they were.
    if (error != 0) return trace.Return(0, error, pErrCode);
    if (pLogBitAddr != nullptr) *pLogBitAddr = payload.LogBitAddr;
    if (pInvertLogic != nullptr) *pInvertLogic = payload.InvertLogic;
    if (pFilterCount != nullptr) *pFilterCount = payload.FilterCount;
    // The values are logged from the payload, and only those the caller asked for.
    if (TApiCallLog* log = trace.Log()) {
        _ecDlog_LogParam(log, "[out] ");
        if (pLogBitAddr != nullptr) _ecDlog_LogText(log, "*LogBitAddr=0x%x  ", payload.LogBitAddr);
        if (pInvertLogic != nullptr) _ecDlog_LogText(log, "InvertLogic=%d  ", payload.InvertLogic);
        if (pFilterCount != nullptr) _ecDlog_LogText(log, "FilterCount=%d  ", payload.FilterCount);
    }
    return trace.Return(1, error, pErrCode);
}

// Replaces the list in a single command. All entries are gathered and checked first, so the board
// receives the whole list or nothing.
VEXO_API int ecmHEMG_SetInputEnv_Multi(int nNetID, int Count, const TEcmHemgInput* pInputList, int Value,
                                       int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmHEMG_SetInputEnv_Multi");
    _ecDlog_LogEnter(trace.Log(), "ecmHEMG_SetInputEnv_Multi (0x%x, %d, 0x%x, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), Count, TraceAddr(pInputList), Value, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    // The board takes eight inputs at most: a longer list is refused whole.
    if (Count <= 0 || Count > static_cast<int>(kHemgMaxInputs)) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
    if (pInputList == nullptr) return trace.ReturnEarly(0, ecErr_NullData, pErrCode);
    // After the range check the mask leaves the count unchanged. Entries beyond it stay zero, as
    // the payload has a fixed size however short the list is.
    HemgListPayload payload{kOpSet, {}, Value, static_cast<std::uint32_t>(Count) & 0xFFu, {}};
    TApiCallLog* log = trace.Log();
    if (log != nullptr) _ecDlog_LogParam(log, " [in] ");
    for (int i = 0; i < Count; ++i) {
        TEcmHemgInput entry;
        // Copying the bytes makes no demand on the alignment of the caller's array, and the copy
        // that is checked is the same one that is sent.
        std::memcpy(&entry, pInputList + i, sizeof entry);
        // One bad address ends the call here, before the send; the entries already gathered exist
        // only in the local payload.
        if (!IsPointInImage(entry.LogBitAddr)) return trace.ReturnEarly(0, ecErr_OutOfRange, pErrCode);
        if (log != nullptr) {
            _ecDlog_LogText(log, i == 0 ? "pInputList[%d]={0x%x, %d}" : ", pInputList[%d]={0x%x, %d}", i,
                            entry.LogBitAddr, entry.Value);
        }
        payload.Entries[i] = entry;
    }
    if (log != nullptr) _ecDlog_LogText(log, "\n");
    int error = 0;
    Send(nNetID, SafetyCmd::kHemgInputList, payload, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}

// Returns the count the board reports, which can be more than was copied: with five inputs on the
// board and a Capacity of 3, three entries are stored and the result is 5. A null list can be used
// to ask for the count alone.
VEXO_API int ecmHEMG_GetInputEnv_Multi(int nNetID, int Capacity, TEcmHemgInput* pInputList, int* pValue,
                                       int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHEMG_GetInputEnv_Multi");
    _ecDlog_LogEnter(trace.Log(), "ecmHEMG_GetInputEnv_Multi (0x%x, %d, 0x%x, 0x%x, 0x%x): ",
                     static_cast<unsigned>(nNetID), Capacity, TraceAddr(pInputList), TraceAddr(pValue),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    HemgListPayload payload{kOpGet, {}, 0, 0, {}};
    int error = 0;
    Send(nNetID, SafetyCmd::kHemgInputList, payload, &error);
    if (error != 0) return trace.Return(0, error, pErrCode);
    // The reported count is limited to the size of the payload's array, so the copy below cannot
    // read past it.
    std::uint32_t copied = payload.Count < kHemgMaxInputs ? payload.Count : kHemgMaxInputs;
    // A negative capacity is handled before the unsigned comparison, where -1 would become
    // 4294967295 and limit nothing.
    if (Capacity < 0) copied = 0;
    else if (static_cast<std::uint32_t>(Capacity) < copied) copied = static_cast<std::uint32_t>(Capacity);
    if (pInputList != nullptr) std::memcpy(pInputList, payload.Entries, copied * sizeof(TEcmHemgInput));
    if (pValue != nullptr) *pValue = payload.Value;
    return trace.Return(static_cast<int>(payload.Count), error, pErrCode);
}

// The payload is a single byte without an operation byte, since this command only queries; the
// reply overwrites the zero.
VEXO_API uint8_t ecmHEMG_GetNumInputs(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmHEMG_GetNumInputs");
    _ecDlog_LogEnter(trace.Log(), "ecmHEMG_GetNumInputs (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    std::uint8_t count = 0;
    int error = 0;
    Send(nNetID, SafetyCmd::kHemgNumInputs, count, &error);
    return trace.Return<uint8_t>(error == 0 ? count : 0, error, pErrCode);
}

// Stop mode and enable each use one command code for both set and get, so the pairs below differ
// only in the helper they call.
VEXO_API int ecmHEMG_SetStopMode(int nNetID, uint8_t Mode, int* pErrCode) {
    return SetByte("ecmHEMG_SetStopMode", SafetyCmd::kHemgStopMode, nNetID, Mode, pErrCode);
}
VEXO_API uint8_t ecmHEMG_GetStopMode(int nNetID, int* pErrCode) {
    return GetByte("ecmHEMG_GetStopMode", SafetyCmd::kHemgStopMode, nNetID, pErrCode);
}
VEXO_API int ecmHEMG_SetEnable(int nNetID, uint8_t Enable, int* pErrCode) {
    return SetByte("ecmHEMG_SetEnable", SafetyCmd::kHemgEnable, nNetID, Enable, pErrCode);
}
VEXO_API uint8_t ecmHEMG_GetEnable(int nNetID, int* pErrCode) {
    return GetByte("ecmHEMG_GetEnable", SafetyCmd::kHemgEnable, nNetID, pErrCode);
}
// Reads the status header and not the board's settings, so it is cheap to poll and costs no
// command.
VEXO_API uint8_t ecmHEMG_GetState(int nNetID, int* pErrCode) {
    return HeaderBit("ecmHEMG_GetState", nNetID, kHeaderHardwareEmergency, pErrCode);
}

VEXO_API int ecmSEMG_SetStopMode(int nNetID, uint8_t Mode, int* pErrCode) {
    return SetByte("ecmSEMG_SetStopMode", SafetyCmd::kSemgStopMode, nNetID, Mode, pErrCode);
}
VEXO_API uint8_t ecmSEMG_GetStopMode(int nNetID, int* pErrCode) {
    return GetByte("ecmSEMG_GetStopMode", SafetyCmd::kSemgStopMode, nNetID, pErrCode);
}
// Does not go through SetByte because this command takes the bare state byte, with no operation
// byte in front.
VEXO_API int ecmSEMG_SetState(int nNetID, uint8_t State, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecmSEMG_SetState");
    _ecDlog_LogEnter(trace.Log(), "ecmSEMG_SetState (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), State,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    std::uint8_t state = State;
    int error = 0;
    Send(nNetID, SafetyCmd::kSemgState, state, &error);
    return trace.Return(error == 0 ? 1 : 0, error, pErrCode);
}
// Reports the software emergency bit of the status header, not the value last passed to
// ecmSEMG_SetState.
VEXO_API uint8_t ecmSEMG_GetState(int nNetID, int* pErrCode) {
    return HeaderBit("ecmSEMG_GetState", nNetID, kHeaderSoftwareEmergency, pErrCode);
}
