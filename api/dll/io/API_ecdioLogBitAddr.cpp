// The digital channels' lookups and address conversions for applications:
// the slave holding a global channel, the channel counts, and `LogBitAddr`
// to and from global, slave-local and on-board channels, for inputs (ecdi)
// and outputs (ecdo).

#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "io/DioChanLookup.h"
#include "io/IoExportFrame.h"

using namespace vexo;

namespace {

// Translates between the ways of naming a digital channel and answers which slave holds it and how
// many there are. An export logs its arguments, then gives IoExport a lambda that calls one _ecdi
// or _ecdo lookup and reports through the lambda's own error pointer. The input and output halves
// mirror each other and differ in the lookup family they call. The value passed to IoExport before
// the lambda is the fallback result: 0 for indexes, station addresses, counts and bit addresses,
// -1 for channel numbers and kNoKind for kinds.
constexpr std::uint8_t kGet = kCallClassGet;
// Fallback of both GetChanType exports. Their lambdas set no error, so this value can stand only
// for a failure that IoExport finds itself.
constexpr std::uint8_t kNoKind = 3;

using SlaveIndexFn = std::uint32_t (*)(int, std::uint32_t, int*);

// Station address of the slave holding the channel; 0 with the lookup's
// error when the slave index cannot be had.
std::uint16_t SlaveIdOfChannel(SlaveIndexFn slaveIndex, int net, std::uint32_t chan, int* error) {
    // The function pointer lets one body serve inputs and outputs: _ecdi_GetSlaveIndex or
    // _ecdo_GetSlaveIndex turns the channel into a slave index, and the index then becomes a
    // station address. Both steps write to the same error.
    const std::uint32_t slvIdx = slaveIndex(net, chan, error);
    // Without this stop, the index left by a failed lookup would be translated too, and the caller
    // could receive a plausible station address for a channel that was not found.
    if (*error != ecErr_None) return 0;
    // The index is narrowed to the 16 bits passed to _ecSlv_IndexToAddr. A failure of this second
    // step reaches the caller through error.
    return static_cast<std::uint16_t>(_ecSlv_IndexToAddr(net, static_cast<std::uint16_t>(slvIdx), error));
}

}  // namespace

// ---- Inputs ----

VEXO_API uint16_t ecdiGetSlaveIndex(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiGetSlaveIndex");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetSlaveIndex (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan,
                     TraceAddr(pErrCode));
    // The 32-bit index is cut to 16 bits for the result. Since 0 is also the fallback, an index of
    // 0 means something only when no error is reported.
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return static_cast<uint16_t>(_ecdi_GetSlaveIndex(nNetID, dwGlobChan, error));
    });
}

VEXO_API uint16_t ecdiGetSlaveID(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiGetSlaveID");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetSlaveID (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan,
                     TraceAddr(pErrCode));
    // Unlike ecdiGetSlaveIndex, this goes one step further and returns the station address, the
    // form in which the _L exports take a slave.
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return SlaveIdOfChannel(_ecdi_GetSlaveIndex, nNetID, dwGlobChan, error);
    });
}

// A count of 0 is also the fallback, so only the error tells a network without inputs from a
// failed call.
VEXO_API uint32_t ecdiGetNumChannels(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiGetNumChannels");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetNumChannels (0x%x, 0x%x): ", TraceNet(nNetID), TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecdi_GetNumChannels(nNetID, error); });
}

// Returns the lookup's address whole, including any kind bits, while
// ecdiLogBitAddr_FromGlobalChannel clears them. The two results for one channel can therefore
// differ and should not be compared directly.
VEXO_API uint32_t ecdiGetLogicAddr(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiGetLogicAddr");
    _ecDlog_LogEnter(trace.Log(), "ecdiGetLogicAddr (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan,
                     TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecdi_GlobChanToLogBitAddr(nNetID, dwGlobChan, error); });
}

VEXO_API uint32_t ecdiLogBitAddr_FromGlobalChannel(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_FromGlobalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_FromGlobalChannel (0x%x, %d, 0x%x): ", TraceNet(nNetID),
                     dwGlobChan, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        // Clears only the kind bits and keeps the rest of the address. A 0 from a failed lookup
        // stays 0 under the mask.
        return _ecdi_GlobChanToLogBitAddr(nNetID, dwGlobChan, error) & ~kLogBitKindMask;
    });
}

VEXO_API int32_t ecdiLogBitAddr_ToGlobalChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_ToGlobalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_ToGlobalChannel (0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pErrCode));
    // The fallback is -1 because 0 could be read as a channel number.
    return IoExport<int32_t>(trace, nNetID, pErrCode, -1, [&](int* error) {
        // The cast maps an unsigned 0xFFFFFFFF to -1, the same number as the fallback.
        return static_cast<int32_t>(_ecdi_LogBitAddrToGlobChan(nNetID, dwLogBitAddr, error));
    });
}

VEXO_API uint32_t ecdiLogBitAddr_FromLocalChannel(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_FromLocalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_FromLocalChannel (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID),
                     wSlvAddr, nLocChan, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        // No mask is applied here, unlike in the global form, so any kind bits set by the lookup
        // stay in the result.
        return _ecdi_LocalChanToLogBitAddr(nNetID, wSlvAddr, nLocChan, error);
    });
}

VEXO_API int32_t ecdiLogBitAddr_ToLocalChannel(int nNetID, uint32_t dwLogBitAddr, uint16_t* pSlvAddr,
                                               int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_ToLocalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_ToLocalChannel (0x%x, 0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pSlvAddr), TraceAddr(pErrCode));
    // Two results come from one lookup: the local channel as the return value and the slave
    // through pSlvAddr. The export itself only logs that pointer and hands it on.
    return IoExport<int32_t>(trace, nNetID, pErrCode, -1, [&](int* error) {
        return static_cast<int32_t>(_ecdi_LogBitAddrToLocalChan(nNetID, dwLogBitAddr, pSlvAddr, error));
    });
}

VEXO_API uint32_t ecdiLogBitAddr_FromOnboardChannel(int nNetID, int32_t nChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_FromOnboardChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_FromOnboardChannel (0x%x, %d, 0x%x): ", TraceNet(nNetID), nChan,
                     TraceAddr(pErrCode));
    // On-board channels have their own lookup, which takes the channel alone and no slave address.
    // The result keeps the kind bits as the lookup gives them.
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecdi_OnboardChanToLogBitAddr(nNetID, nChan, error); });
}

VEXO_API int32_t ecdiLogBitAddr_ToOnboardChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_ToOnboardChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_ToOnboardChannel (0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pErrCode));
    // Takes the reverse route, with -1 again as the fallback for a channel number.
    return IoExport<int32_t>(trace, nNetID, pErrCode, -1, [&](int* error) {
        return static_cast<int32_t>(_ecdi_LogBitAddrToOnboardChan(nNetID, dwLogBitAddr, error));
    });
}

VEXO_API uint8_t ecdiLogBitAddr_GetChanType(int nNetID, uint32_t dwLogBitAddr, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdiLogBitAddr_GetChanType");
    _ecDlog_LogEnter(trace.Log(), "ecdiLogBitAddr_GetChanType (0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pErrCode));
    // The kind is worked out from the address value alone with no lookup, so an address that
    // matches no channel still gets a kind. An address whose kind bits were cleared by
    // ecdiLogBitAddr_FromGlobalChannel no longer carries the kind it had.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, kNoKind,
                             [&](int*) { return static_cast<uint8_t>(LogBitKind(dwLogBitAddr)); });
}

// ---- Outputs ----

VEXO_API uint16_t ecdoGetSlaveIndex(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoGetSlaveIndex");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetSlaveIndex (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan,
                     TraceAddr(pErrCode));
    // Inputs and outputs are looked up separately, so the same channel number may lead to a
    // different slave here than in ecdiGetSlaveIndex.
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        return static_cast<uint16_t>(_ecdo_GetSlaveIndex(nNetID, dwGlobChan, error));
    });
}

VEXO_API uint16_t ecdoGetSlaveID(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoGetSlaveID");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetSlaveID (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan,
                     TraceAddr(pErrCode));
    return IoExport<uint16_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        // Passing the output lookup is the only difference from ecdiGetSlaveID; a failed index
        // lookup again ends in 0 before any address is sought.
        return SlaveIdOfChannel(_ecdo_GetSlaveIndex, nNetID, dwGlobChan, error);
    });
}

VEXO_API uint32_t ecdoGetNumChannels(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoGetNumChannels");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetNumChannels (0x%x, 0x%x): ", TraceNet(nNetID), TraceAddr(pErrCode));
    // Asks the output lookup, so the count says nothing about the inputs; 0 needs the error beside
    // it to be understood.
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecdo_GetNumChannels(nNetID, error); });
}

// The output counterpart of ecdiGetLogicAddr under a different name: it returns the address with
// any kind bits still in place.
VEXO_API uint32_t ecdoGetLogMemAddrOfChan(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoGetLogMemAddrOfChan");
    _ecDlog_LogEnter(trace.Log(), "ecdoGetLogMemAddrOfChan (0x%x, %d, 0x%x): ", TraceNet(nNetID), dwGlobChan,
                     TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecdo_GlobChanToLogBitAddr(nNetID, dwGlobChan, error); });
}

VEXO_API uint32_t ecdoLogBitAddr_FromGlobalChannel(int nNetID, uint32_t dwGlobChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_FromGlobalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_FromGlobalChannel (0x%x, %d, 0x%x): ", TraceNet(nNetID),
                     dwGlobChan, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        // Clears the kind bits as the input form does, so the result can differ from that of
        // ecdoGetLogMemAddrOfChan for the same channel.
        return _ecdo_GlobChanToLogBitAddr(nNetID, dwGlobChan, error) & ~kLogBitKindMask;
    });
}

VEXO_API int32_t ecdoLogBitAddr_ToGlobalChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_ToGlobalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_ToGlobalChannel (0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pErrCode));
    // Expects an output address. The number carries no check here that it came from an ecdo export
    // and not an ecdi one.
    return IoExport<int32_t>(trace, nNetID, pErrCode, -1, [&](int* error) {
        return static_cast<int32_t>(_ecdo_LogBitAddrToGlobChan(nNetID, dwLogBitAddr, error));
    });
}

VEXO_API uint32_t ecdoLogBitAddr_FromLocalChannel(int nNetID, uint16_t wSlvAddr, int32_t nLocChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_FromLocalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_FromLocalChannel (0x%x, 0x%x, %d, 0x%x): ", TraceNet(nNetID),
                     wSlvAddr, nLocChan, TraceAddr(pErrCode));
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0, [&](int* error) {
        // Any kind bits are kept, as in the input form, so this result and the masked global one
        // may differ for the same output.
        return _ecdo_LocalChanToLogBitAddr(nNetID, wSlvAddr, nLocChan, error);
    });
}

VEXO_API int32_t ecdoLogBitAddr_ToLocalChannel(int nNetID, uint32_t dwLogBitAddr, uint16_t* pSlvAddr,
                                               int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_ToLocalChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_ToLocalChannel (0x%x, 0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pSlvAddr), TraceAddr(pErrCode));
    // pSlvAddr is filled, if at all, by the lookup; on a fallback of -1 callers should not rely on
    // what it holds.
    return IoExport<int32_t>(trace, nNetID, pErrCode, -1, [&](int* error) {
        return static_cast<int32_t>(_ecdo_LogBitAddrToLocalChan(nNetID, dwLogBitAddr, pSlvAddr, error));
    });
}

VEXO_API uint32_t ecdoLogBitAddr_FromOnboardChannel(int nNetID, int32_t nChan, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_FromOnboardChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_FromOnboardChannel (0x%x, %d, 0x%x): ", TraceNet(nNetID), nChan,
                     TraceAddr(pErrCode));
    // Goes through the output side's own on-board lookup, so nChan counts the board's outputs and
    // not its inputs.
    return IoExport<uint32_t>(trace, nNetID, pErrCode, 0,
                              [&](int* error) { return _ecdo_OnboardChanToLogBitAddr(nNetID, nChan, error); });
}

VEXO_API int32_t ecdoLogBitAddr_ToOnboardChannel(int nNetID, uint32_t dwLogBitAddr, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_ToOnboardChannel");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_ToOnboardChannel (0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pErrCode));
    // The unsigned lookup result is cast to a signed one so that -1 can share the return value
    // with channel numbers.
    return IoExport<int32_t>(trace, nNetID, pErrCode, -1, [&](int* error) {
        return static_cast<int32_t>(_ecdo_LogBitAddrToOnboardChan(nNetID, dwLogBitAddr, error));
    });
}

VEXO_API uint8_t ecdoLogBitAddr_GetChanType(int nNetID, uint32_t dwLogBitAddr, int* pErrCode) {
    CApiCallFrame trace(kGet, "ecdoLogBitAddr_GetChanType");
    _ecDlog_LogEnter(trace.Log(), "ecdoLogBitAddr_GetChanType (0x%x, 0x%x, 0x%x): ", TraceNet(nNetID),
                     dwLogBitAddr, TraceAddr(pErrCode));
    // Does the same computation as ecdiLogBitAddr_GetChanType, since the kind depends on the
    // address bits and not on the direction.
    return IoExport<uint8_t>(trace, nNetID, pErrCode, kNoKind,
                             [&](int*) { return static_cast<uint8_t>(LogBitKind(dwLogBitAddr)); });
}
