// The ecSlv_ exports of a slave's process data: where its input and output
// sections lie in the images (offset, address, length), and the initial
// values the driver gives its output units when outputs start.

#include <cstdint>
#include <optional>

#include "ApiCallFrame.h"
#include "EcSlvEntry.h"
#include "NetCtxtConst.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/HexTraceLine.h"
#include "network/SlaveFrame.h"
#include "network/SlavePdoOffset.h"

using namespace vexo;

namespace {

// Output-unit initial-value modes: keep, zeros, own value, board's outputs.
constexpr int kLastInitValMode = 3;
// Offsets and counts of initial values travel to the driver as 8-bit values.
constexpr int kMaxInitValByte = 255;

// A value together with its error code. Where the code is not ecErr_None the value is 0, so it can
// go to trace.Return as it stands.
struct Found {
    int result = 0;
    int error = ecErr_None;
};

// The n-th active section of `kind` of the slave, read from its slave-table entry.
struct Section {
    // The packed description word of the section, from which PdoUnitDesc picks fields such as
    // Length and LogStart. It is empty exactly when error is set, so testing either one is enough.
    std::optional<std::uint32_t> unit;
    int error = ecErr_None;
};

// Looks the section up afresh in the shared slave table on each call and keeps nothing between
// calls. slvIdx is used as a table index without a test here, so callers must first have
// SlaveFrameByAddr succeed and pass the index it filled in.
Section FindSection(int net, std::uint16_t slvIdx, std::uint8_t sect, std::uint32_t kind) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return {std::nullopt, ecErr_NoNetCtxt};
    const std::optional<std::uint32_t> unit = NthPdoUnit(ctxt->SlvTbl[slvIdx], sect, kind);
    // A missing section is reported as ecErr_OutOfRange, which keeps a wrong section number apart
    // from a net without a context (ecErr_NoNetCtxt).
    return {unit, unit ? ecErr_None : ecErr_OutOfRange};
}

// Serves both GetBufLen exports, which differ only in the kind they pass. The length is taken from
// the description word, so the image itself is not touched.
Found SectionLength(int net, std::uint16_t slvIdx, std::uint8_t sect, std::uint32_t kind) {
    const Section section = FindSection(net, slvIdx, sect, kind);
    if (!section.unit) return {0, section.error};
    return {static_cast<int>(PdoUnitDesc::Length.get(*section.unit)), ecErr_None};
}

// The frame records results as numbers, so the address goes to it as an int while the caller
// receives the pointer itself. Take the result from here and not from trace.Return, which only
// sees the converted number.
template <class Pointer>
Pointer ReturnPointer(CApiCallFrame& trace, Pointer pointer, int error, int* err) {
    trace.Return(static_cast<int>(TraceAddr(pointer)), error, err);
    return pointer;
}

// Both numbers are later cast to 8 bits, where 256 would turn into 0 and 257 into 1 without
// notice, hence the limit of 255. A count below 1 is not caught here; both callers refuse it
// earlier with ecErr_BadSize.
bool BadInitValRange(int offset, int count) {
    return offset < 0 || offset > kMaxInitValByte || count > kMaxInitValByte;
}

}  // namespace

// Returns null on failure, with the reason in the error code. The lookup in the input image is
// left to the inner function, unlike the output form, which works the address out itself.
VEXO_API uint8_t* ecSlv_InPDO_GetBufPtr(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_InPDO_GetBufPtr");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_InPDO_GetBufPtr (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, bySect,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    // SlaveFrameByAddr returns 0 for success and otherwise the error code, so the branch is the
    // failure path. slvIdx may be used only after it has been passed.
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) {
        // The number ReturnEarly gives back is dropped because this export returns a pointer. The
        // call is still needed to log the exit and to fill pErrCode.
        trace.ReturnEarly(0, code, pErrCode);
        return nullptr;
    }
    int error = ecErr_None;
    // This function takes the station address, not the index. slvIdx serves only the check above,
    // whereas _ecSlv_InPDO_GetOffset wants the index; both are plain 16-bit numbers, so the
    // compiler would not notice a mix-up.
    std::uint8_t* address = _ecSlv_InPDO_GetBufPtr(nNetID, wSlvAddr, bySect, &error);
    return ReturnPointer(trace, address, error, pErrCode);
}

VEXO_API int ecSlv_InPDO_GetOffset(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_InPDO_GetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_InPDO_GetOffset (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, bySect,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    int error = ecErr_None;
    // An offset of 0 is what the early exits return too, so callers have to look at the error code
    // before they use the result.
    const int offset = _ecSlv_InPDO_GetOffset(nNetID, slvIdx, bySect, &error);
    return trace.Return(offset, error, pErrCode);
}

VEXO_API int ecSlv_InPDO_GetBufLen(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_InPDO_GetBufLen");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_InPDO_GetBufLen (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, bySect,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    const Found length = SectionLength(nNetID, slvIdx, bySect, PdoUnitDesc::kKindInput);
    return trace.Return(length.result, length.error, pErrCode);
}

// Builds the address in three steps: find the output section, read its start from the description
// word, add that to the base of the output image. With a start of 64 the caller gets image->Bytes
// + 64. The pointer leads straight into the image, not to a copy.
VEXO_API uint8_t* ecSlv_OutPDO_GetBufPtr(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_OutPDO_GetBufPtr");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_GetBufPtr (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, bySect,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) {
        trace.ReturnEarly(0, code, pErrCode);
        return nullptr;
    }
    const Section section = FindSection(nNetID, slvIdx, bySect, PdoUnitDesc::kKindOutput);
    // The pointer type is spelled out because a bare nullptr would make the template deduce
    // std::nullptr_t, which does not convert to the return type's pointer parameter as needed
    // here.
    if (!section.unit) return ReturnPointer<std::uint8_t*>(trace, nullptr, section.error, pErrCode);
    // The start comes from the shared slave table: an address outside the
    // image is never handed out.
    const std::uint32_t start = PdoUnitDesc::LogStart.get(*section.unit);
    // The last usable start is kPdoImageSize - 1, so a start equal to the size is refused as well.
    // Only the start is compared here; the section's length comes from ecSlv_OutPDO_GetBufLen.
    if (start >= kPdoImageSize) return ReturnPointer<std::uint8_t*>(trace, nullptr, ecErr_ImageAddr, pErrCode);
    int error = ecErr_None;
    OutPDOImage* image = WdmMgr().GetOutPdoImage(nNetID, &error);
    // The start is added only to a real image, as arithmetic on a null pointer would yield a bogus
    // address that is not null. Without an image the caller gets null and the code GetOutPdoImage
    // set.
    return ReturnPointer(trace, image != nullptr ? image->Bytes + start : nullptr, error, pErrCode);
}

VEXO_API int ecSlv_OutPDO_GetOffset(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_OutPDO_GetOffset");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_GetOffset (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, bySect,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    int error = ecErr_None;
    // Gives the position relative to the image, for callers that hold the image base themselves;
    // ecSlv_OutPDO_GetBufPtr gives the finished address.
    const int offset = _ecSlv_OutPDO_GetOffset(nNetID, slvIdx, bySect, &error);
    return trace.Return(offset, error, pErrCode);
}

VEXO_API int ecSlv_OutPDO_GetBufLen(int nNetID, uint16_t wSlvAddr, uint8_t bySect, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_OutPDO_GetBufLen");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_GetBufLen (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, bySect,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    // Same path as the input form with the output kind. An unknown section gives 0 with
    // ecErr_OutOfRange, so a length of 0 alone does not tell failure.
    const Found length = SectionLength(nNetID, slvIdx, bySect, PdoUnitDesc::kKindOutput);
    return trace.Return(length.result, length.error, pErrCode);
}

// Chooses how the initial values of one output unit are formed. The slave is checked first, so a
// call with both a bad address and a bad mode reports the address error.
VEXO_API uint8_t ecSlv_OutPDO_SetInitValMode(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int nMode,
                                             int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_OutPDO_SetInitValMode");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_SetInitValMode (0x%x, 0x%x, %d, %d, 0x%x): ", nNetID, wSlvAddr,
                     byUnit, nMode, TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx))
        return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    // The test runs on the signed value, before the cast: -1 would otherwise reach the driver as
    // 4294967295. Modes 0 to 3 pass, 4 is refused; a new mode needs kLastInitValMode raised.
    if (nMode < 0 || nMode > kLastInitValMode) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    int error = ecErr_None;
    const bool set = WdmMgr().SetOutPdoInitValMode(nNetID, wSlvAddr, byUnit, static_cast<std::uint32_t>(nMode), &error);
    return trace.Return<uint8_t>(set ? 1 : 0, error, pErrCode);
}

VEXO_API int ecSlv_OutPDO_GetInitValMode(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_OutPDO_GetInitValMode");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_GetInitValMode (0x%x, 0x%x, %d, 0x%x): ", nNetID, wSlvAddr, byUnit,
                     TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx)) return trace.ReturnEarly(0, code, pErrCode);
    int error = ecErr_None;
    // Mode 0 is a valid mode and also what a bad slave address returns, so only the error code
    // tells the two apart.
    const auto mode = static_cast<int>(WdmMgr().GetOutPdoInitValMode(nNetID, wSlvAddr, byUnit, &error));
    return trace.Return(mode, error, pErrCode);
}

// Checks run from the slave through count and pointer to range, and the first failure decides the
// code: a count of 0 with a null pointer gives ecErr_BadSize, not ecErr_NullData.
VEXO_API uint8_t ecSlv_OutPDO_SetInitVal(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int nOffset, int nCount,
                                         const void* pData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_OutPDO_SetInitVal");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_SetInitVal (0x%x, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID, wSlvAddr,
                     byUnit, nOffset, nCount, TraceAddr(pData), TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx))
        return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (nCount < 1) return trace.ReturnEarly<uint8_t>(0, ecErr_BadSize, pErrCode);
    if (pData == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_NullData, pErrCode);
    if (BadInitValRange(nOffset, nCount)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    // Dumps nCount bytes from the caller's buffer, so it must stay behind the tests for null and
    // for count.
    TraceHexLine(trace.Log(), "[in] pData[]", pData, nCount);
    int error = ecErr_None;
    // The casts lose nothing, because by now nOffset lies in 0 to 255 and nCount in 1 to 255.
    const bool set = WdmMgr().SetOutPdoInitVal(nNetID, wSlvAddr, byUnit, static_cast<std::uint8_t>(nOffset),
                                               static_cast<std::uint8_t>(nCount), pData, &error);
    return trace.Return<uint8_t>(set ? 1 : 0, error, pErrCode);
}

// Mirrors the checks of ecSlv_OutPDO_SetInitVal, but returns the number of bytes delivered and not
// a 1 or 0 flag.
VEXO_API uint8_t ecSlv_OutPDO_GetInitVal(int nNetID, uint16_t wSlvAddr, uint8_t byUnit, int nOffset, int nCount,
                                         void* pBuf, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecSlv_OutPDO_GetInitVal");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_OutPDO_GetInitVal (0x%x, 0x%x, %d, %d, %d, 0x%x, 0x%x): ", nNetID, wSlvAddr,
                     byUnit, nOffset, nCount, TraceAddr(pBuf), TraceAddr(pErrCode));
    std::uint16_t slvIdx = 0;
    if (const int code = SlaveFrameByAddr(nNetID, wSlvAddr, slvIdx))
        return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (nCount < 1) return trace.ReturnEarly<uint8_t>(0, ecErr_BadSize, pErrCode);
    if (pBuf == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_NullData, pErrCode);
    if (BadInitValRange(nOffset, nCount)) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);
    int error = ecErr_None;
    const std::int32_t delivered = WdmMgr().GetOutPdoInitVal(nNetID, wSlvAddr, byUnit, static_cast<std::uint8_t>(nOffset),
                                                             static_cast<std::uint8_t>(nCount), pBuf, &error);
    // The buffer is logged only after a successful read and only for the bytes delivered, since
    // the rest of it was not filled by this call.
    if (error == ecErr_None) TraceHexLine(trace.Log(), "[out] pBuf[]", pBuf, delivered);
    return trace.Return(static_cast<uint8_t>(delivered), error, pErrCode);
}
