// Analog inputs: raw and scaled readings of the analog-input channels by
// global or slave-local number, the slave holding a channel and the channel
// count. The readers touch only the mapped input image and the shared maps.

#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "io/AioChannel.h"
#include "io/IoExportFrame.h"

using namespace vexo;

namespace {

// The raw value of analog-input record `chan`, sign-extended for a signed field.
int32_t ReadInputRaw(int net, std::uint32_t chan, int* error) {
    // A null entry is carried along as a null context and a false image flag, which leaves the
    // refusal and its error to AioFieldOf.
    const TWdmNetEntry* entry = WdmMgr().GetNetEntry(net);
    WdmNetCtxt* ctxt = entry != nullptr ? entry->NetCtxt : nullptr;
    const auto field = AioFieldOf(kAiSide, ctxt, chan, entry != nullptr && entry->InPdo != nullptr, error);
    if (!field) return 0;
    // Dereferencing entry and InPdo relies on AioFieldOf giving no field when its image flag is
    // false. A signed 12-bit field holding 0xFFF reads as -1, an unsigned one as 4095.
    return static_cast<int32_t>(ReadAioRaw(*entry->InPdo, *field, true));
}

// The reading of channel `chan` (through ecaiGetChanVal_I) in the scale
// (min, span); 0.0 with the error of a failed read.
double ReadInputScaled(int net, std::uint32_t chan, int* error, bool mapScale, float min, float max) {
    // Going through the exported reader gives the nested call its own call frame and log entry,
    // besides those of the scaled export.
    const int32_t raw = ecaiGetChanVal_I(net, chan, error);
    // A raw 0 is also a valid reading, so only the error tells a failure apart. The pointer is
    // read without a null test and must be valid whatever the API caller passed.
    if (*error != ecErr_None) return 0.0;
    // Looked up again because the raw read returns only the number, while scaling needs the
    // field's description. The image flag is simply true, as the read has just succeeded.
    const auto field = AioFieldOf(kAiSide, WdmMgr().GetNetCtxt(net, nullptr), chan, true, error);
    if (!field) return 0.0;
    // The map's range overwrites the arguments, so callers that ask for it can pass zeros.
    if (mapScale) {
        min = field->scaleMin;
        max = field->scaleMax;
    }
    // Scaling takes the lower bound and the span, not the upper bound. A range given by the caller
    // goes through MapSpan just like the map's own.
    return ScaleAioRaw(*field, static_cast<std::uint32_t>(raw), min, MapSpan(min, max));
}

}  // namespace

// The exports share one shape: a call frame with a class and name, a log entry of the arguments,
// then the work as a lambda run by IoExport, which supplies the error pointer the helpers write
// to.
VEXO_API uint16_t ecaiGetSlaveIndex(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaiGetSlaveIndex");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetSlaveIndex (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return static_cast<uint16_t>(AioSlaveIndex(kAiSide, nNetID, dwChan, error));
    });
}

// Works in two steps, from the channel to the slave's index and from the index to its address.
VEXO_API uint16_t ecaiGetSlaveID(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaiGetSlaveID");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetSlaveID (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> uint16_t {
        const std::uint32_t slvIdx = AioSlaveIndex(kAiSide, nNetID, dwChan, error);
        // Stops here so that the index of a failed lookup is not translated into the address of
        // some slave.
        if (*error != ecErr_None) return 0;
        return static_cast<uint16_t>(_ecSlv_IndexToAddr(nNetID, static_cast<std::uint16_t>(slvIdx), error));
    });
}

// kAiSide is what selects the inputs in the Aio helpers, which the analog outputs use with
// kAoSide.
VEXO_API uint32_t ecaiGetNumChannels(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecaiGetNumChannels");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetNumChannels (0x%x, 0x%x): ", TraceNet(nNetID), TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return AioNumChannels(kAiSide, nNetID, error); });
}

// Returns the field's number without any scaling. It also serves as the first step of both scaled
// readers, so a change to its result or errors reaches them too.
VEXO_API int32_t ecaiGetChanVal_I(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecaiGetChanVal_I");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetChanVal_I (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<int32_t>(trace, nNetID, pErrCode, 0,
                             [&](int* error) { return ReadInputRaw(nNetID, dwChan, error); });
}

// Uses the range stored in the network's map; the two zeros passed on are never used as a range.
VEXO_API double ecaiGetChanVal_F(int nNetID, uint32_t dwChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecaiGetChanVal_F");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetChanVal_F (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwChan, TraceAddr(pErrCode));
    return IoExport<double>(trace, nNetID, pErrCode, 0.0,
                            [&](int* error) { return ReadInputScaled(nNetID, dwChan, error, true, 0.0f, 0.0f); });
}

// The given range applies to this call alone and leaves the map's range as it was.
VEXO_API double ecaiGetChanVal_FS(int nNetID, uint32_t dwChan, float fMin, float fMax, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecaiGetChanVal_FS");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetChanVal_FS (0x%x, %d, %g, %g, 0x%x): ", TraceNet(nNetID), dwChan,
                     static_cast<double>(fMin), static_cast<double>(fMax), TraceAddr(pErrCode));
    return IoExport<double>(trace, nNetID, pErrCode, 0.0,
                            [&](int* error) { return ReadInputScaled(nNetID, dwChan, error, false, fMin, fMax); });
}

// Differs from ecaiGetChanVal_I only in how the channel is named: the slave address and local
// number are first turned into a record number, and the read is then the same.
VEXO_API int32_t ecaiGetChanVal_I_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kCallClassFrequent, "ecaiGetChanVal_I_L");
    _ecDlog_LogEnter(trace.Log(), "ecaiGetChanVal_I_L (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, TraceAddr(pErrCode));
    return IoExport<int32_t>(trace, nNetID, pErrCode, 0, [&](int* error) -> int32_t {
        const auto record = AioLocalRecord(kAiSide, nNetID, wSlvAddr, nLocChan, error);
        // Without a record nothing is read, and the caller gets 0 with whatever error
        // AioLocalRecord left.
        return record ? ReadInputRaw(nNetID, *record, error) : 0;
    });
}

// The slave-local settings are accepted and kept nowhere: every reader
// takes the field and scale of a channel from the network's maps.

VEXO_API uint8_t ecaiSetPdoInfo_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int32_t nByteOfs,
                                  int32_t nBitLen, int32_t nDataType, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaiSetPdoInfo_L");
    _ecDlog_LogEnter(trace.Log(), "ecaiSetPdoInfo_L (0x%x, 0x%x, %d, %d, %d, %d, 0x%x): ", TraceNet(nNetID),
                     wSlvAddr, nLocChan, nByteOfs, nBitLen, nDataType, TraceAddr(pErrCode));
    // The lambda captures nothing, so the arguments get no further than the log entry, and the
    // result is 0 for any values.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [](int*) { return uint8_t{0}; });
}

VEXO_API uint8_t ecaiSetScaleRange_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, float fMin, float fMax,
                                     int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaiSetScaleRange_L");
    _ecDlog_LogEnter(trace.Log(), "ecaiSetScaleRange_L (0x%x, 0x%x, %d, %g, %g, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, static_cast<double>(fMin), static_cast<double>(fMax), TraceAddr(pErrCode));
    // Readings of ecaiGetChanVal_F keep the map's range after this call; a caller with a range of
    // its own passes it to ecaiGetChanVal_FS.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [](int*) { return uint8_t{0}; });
}

VEXO_API uint8_t ecaiSetScaleGain_L(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, float fGain, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecaiSetScaleGain_L");
    _ecDlog_LogEnter(trace.Log(), "ecaiSetScaleGain_L (0x%x, 0x%x, %d, %g, 0x%x): ", TraceNet(nNetID), wSlvAddr,
                     nLocChan, static_cast<double>(fGain), TraceAddr(pErrCode));
    // As with the range, the gain has no effect on later readings, and 0 is returned for any gain.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, 0, [](int*) { return uint8_t{0}; });
}
