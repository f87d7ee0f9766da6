// Bit offset in the process image of a slave-local I/O channel.

#include <cstdint>
#include <optional>

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "io/AioChannel.h"
#include "io/DioChanLookup.h"

using namespace vexo;

namespace {

// The exported nChanType is compared with these values directly, so they are part of the
// interface.
enum ChanType : std::int32_t { kDigitalIn = 0, kDigitalOut = 1, kAnalogIn = 2, kAnalogOut = 3 };

constexpr int kBitsPerByte = 8;
// Returned as the result with error ecErr_None, so a caller recognises an unknown type by the
// result.
constexpr int kUnknownChanType = -1;

struct BitOfs {
    int result;
    int error;
};

// Splits the channel's logical bit address into a byte and a bit and joins them as one bit offset.
// The byte part is used as the image offset as it stands, with no input bias taken off here.
BitOfs DigitalBitOfs(int net, std::uint16_t staAddr, std::uint16_t chan, bool input) {
    int error = ecErr_None;
    const std::uint32_t logBitAddr = input ? _ecdi_LocalChanToLogBitAddr(net, staAddr, chan, &error)
                                           : _ecdo_LocalChanToLogBitAddr(net, staAddr, chan, &error);
    if (error != ecErr_None) return {0, error};
    const std::uint32_t byte = logBitAddr & kLogBitByteMask;
    // The address comes from a lookup, so its byte is checked against the image size before an
    // offset is built from it.
    if (byte >= kPdoImageSize) return {0, ecErr_ImageAddr};
    const auto bit = static_cast<int>(logBitAddr >> kLogBitBitShift);
    // Byte 5 with bit 3 gives 5 * 8 + 3 = 43.
    return {static_cast<int>(byte) * kBitsPerByte + bit, ecErr_None};
}

// Channel n of a slave is the slave's own n-th map entry.
BitOfs AnalogBitOfs(WdmNetCtxt& ctxt, int net, std::uint16_t staAddr, std::uint16_t chan, bool input) {
    const AioSide& side = input ? kAiSide : kAoSide;
    int error = ecErr_None;
    // An empty record means the slave has no such channel or the lookup failed, and the lookup's
    // own error is passed on.
    const std::optional<std::uint32_t> record = AioLocalRecord(side, net, staAddr, chan, &error);
    if (!record) return {0, error};
    const std::uint16_t logAddr = LoadShared(side.Maps(ctxt)[*record].StaLogAddr);
    // 16-bit arithmetic: an input address below the bias wraps far outside the image.
    const auto byte = input ? static_cast<std::uint16_t>(logAddr - kInputAddrBias) : logAddr;
    if (byte >= kPdoImageSize) return {0, ecErr_ImageAddr};
    // The map entry holds a byte address, so the offset is a multiple of 8: byte 6 gives 48.
    return {byte * kBitsPerByte, ecErr_None};
}

// Checks the context first, then the station address, then the type. A bad address is therefore
// reported even when the type is unknown too.
BitOfs LocalChanBitOfs(int net, std::uint16_t staAddr, std::uint16_t chan, std::int32_t type) {
    // Fetched here because the analog path reads its channel map straight from the context, while
    // the digital path goes through its lookups by network number.
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return {0, ecErr_NoNetCtxt};
    int error = ecErr_None;
    if (!_ecSlv_IsValidAddr(net, staAddr, &error)) return {0, error};
    switch (type) {
        case kDigitalIn: return DigitalBitOfs(net, staAddr, chan, true);
        case kDigitalOut: return DigitalBitOfs(net, staAddr, chan, false);
        case kAnalogIn: return AnalogBitOfs(*ctxt, net, staAddr, chan, true);
        case kAnalogOut: return AnalogBitOfs(*ctxt, net, staAddr, chan, false);
        default: return {kUnknownChanType, ecErr_None};
    }
}

}  // namespace

VEXO_API int ecSlv_PDO_GetBitOfs_L(int nNetID, uint16_t wSlvAddr, uint16_t wLocChan, int32_t nChanType,
                                   int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecSlv_PDO_GetBitOfs_L");
    _ecDlog_LogEnter(trace.Log(), "ecSlv_PDO_GetBitOfs_L (0x%x, 0x%x, %d, %d, 0x%x): ",
                     static_cast<unsigned>(nNetID), wSlvAddr, wLocChan, nChanType, TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly(0, code, pErrCode);
    const BitOfs outcome = LocalChanBitOfs(nNetID, wSlvAddr, wLocChan, nChanType);
    return trace.Return(outcome.result, outcome.error, pErrCode);
}
