// Axis-to-slave maps of a network: the configured axes, the address of the
// motion status section in the input image, and the translation between
// axes and the drive slaves that carry them.

#include <cstdint>

#include "ApiCallFrame.h"
#include "AxisMaps.h"
#include "EcmAxisInfo.h"
#include "ExportPrecheck.h"
#include "IndexChecks.h"
#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// The network's frame checks for this family; 0 to go on.
int MapPrecheck(int net) { return NetPrecheckCode(net); }

// The range test comes before the cast to 16 bits. Without it an axis of 65536 would be cut to 0
// and pass as axis 0, and -1 would be looked up as 65535.
bool IsConfiguredAxis(int net, int axis) {
    return axis >= 0 && axis < static_cast<int>(kMaxAxes) && _ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), nullptr);
}

}  // namespace

// Returns how many axes are configured, not how many were stored. With six configured axes and a
// BufSize of 4, the buffer gets the first four and the result is 6, so a caller can detect a short
// buffer. A null buffer only counts.
VEXO_API uint16_t ecmGn_GetAxisList(int nNetID, uint8_t* AxisListBuf, uint8_t BufSize, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmGn_GetAxisList");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_GetAxisList (0x%x, 0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(AxisListBuf), BufSize, TraceAddr(pErrCode));
    if (const int code = MapPrecheck(nNetID)) return trace.ReturnEarly<uint16_t>(0, code, pErrCode);
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr);
    if (ctxt == nullptr) return trace.ReturnEarly<uint16_t>(0, ecErr_NoNetCtxt, pErrCode);
    std::uint16_t count = 0;
    std::uint8_t stored = 0;
    // Walking the table upward makes the list ascending, an order that the parameter-file load
    // relies on when it matches its Axis elements.
    for (unsigned axis = 0; axis < kMaxAxes; ++axis) {
        if (!TestBits(ctxt->AxisTbl[axis].Flags, AxisFlags::kConfigured)) continue;
        ++count;
        // The count has already been raised at this point, so a full or null buffer limits only
        // what is stored.
        if (AxisListBuf != nullptr && stored < BufSize) AxisListBuf[stored++] = static_cast<std::uint8_t>(axis);
    }
    // Only the stored entries are logged, because the rest of the caller's buffer was never
    // written here.
    if (AxisListBuf != nullptr && trace.Log() != nullptr) {
        _ecDlog_LogParam(trace.Log(), "[out] AxisListBuf[]={");
        for (std::uint8_t i = 0; i < stored; ++i) _ecDlog_LogText(trace.Log(), i == 0 ? "%d" : ", %d", AxisListBuf[i]);
        _ecDlog_LogText(trace.Log(), "}\n");
    }
    return trace.Return(count, ecErr_None, pErrCode);
}

// Hands out the header's address itself, not a copy. A failed network check gives null; otherwise
// pointer and error are passed on just as the manager reports them.
VEXO_API TEcmMotInPDOHeader* ecmGn_GetInPDOHeader(int nNetID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmGn_GetInPDOHeader");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_GetInPDOHeader (0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pErrCode));
    // Shared exit for both outcomes: it stores the error if the caller wants it, logs the address,
    // records the error in the call frame and returns the pointer.
    const auto finish = [&](TEcmMotInPDOHeader* header, int error, const char* text) {
        if (pErrCode != nullptr) *pErrCode = error;
        _ecDlog_LogExit(trace.Log(), text, static_cast<int>(TraceAddr(header)), error);
        trace.SetError(error);
        return header;
    };
    if (const int code = MapPrecheck(nNetID)) return finish(nullptr, code, "Ret=%d, Err=%d\n");
    int error = 0;
    TEcmMotInPDOHeader* header = WdmMgr().GetInPdoHeader(nNetID, &error);
    return finish(header, error, "Ret=%d, Err=%d\n\n");
}

// The network is checked first, then the axis, and only then is the map read. Each failure gives
// -1 with its own error code.
VEXO_API int ecmGn_AxisToSlaveIndex(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmGn_AxisToSlaveIndex");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_AxisToSlaveIndex (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = MapPrecheck(nNetID)) return trace.ReturnEarly(-1, code, pErrCode);
    if (!IsConfiguredAxis(nNetID, nAxisID)) return trace.ReturnEarly(-1, ecErr_BadAxis, pErrCode);
    int error = 0;
    const int slave = _ecmGn_AxisToSlaveIndex(nNetID, nAxisID, &error);
    // The looked-up value is dropped when the lookup reports an error, so no leftover number can
    // pass for a slave index.
    return trace.Return(error == 0 ? slave : -1, error, pErrCode);
}

// Same steps as ecmGn_AxisToSlaveIndex, but the result is the slave's address instead of its
// position in the network.
VEXO_API int ecmGn_AxisToSlaveID(int nNetID, int nAxisID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmGn_AxisToSlaveID");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_AxisToSlaveID (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nAxisID,
                     TraceAddr(pErrCode));
    if (const int code = MapPrecheck(nNetID)) return trace.ReturnEarly(-1, code, pErrCode);
    if (!IsConfiguredAxis(nNetID, nAxisID)) return trace.ReturnEarly(-1, ecErr_BadAxis, pErrCode);
    int error = 0;
    const int address = _ecmGn_AxisToSlaveID(nNetID, nAxisID, &error);
    return trace.Return(error == 0 ? address : -1, error, pErrCode);
}

VEXO_API int ecmGn_SlaveIndexToAxis(int nNetID, int nSlaveIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmGn_SlaveIndexToAxis");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_SlaveIndexToAxis (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nSlaveIdx,
                     TraceAddr(pErrCode));
    if (const int code = MapPrecheck(nNetID)) return trace.ReturnEarly(-1, code, pErrCode);
    // A negative index must be refused before the cast, which would turn -1 into 65535.
    if (nSlaveIdx < 0 || !_ecSlv_IsValidIndex(nNetID, static_cast<std::uint16_t>(nSlaveIdx), nullptr)) {
        return trace.ReturnEarly(0, ecErr_BadSlave, pErrCode);
    }
    int error = 0;
    const int axis = _ecmGn_SlaveIndexToAxis(nNetID, nSlaveIdx, &error);
    return trace.Return(axis, error, pErrCode);
}

// Works in two steps, address to slave index and then index to axis, so it shares the final lookup
// with ecmGn_SlaveIndexToAxis.
VEXO_API int ecmGn_SlaveIDToAxis(int nNetID, int nSlaveID, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecmGn_SlaveIDToAxis");
    _ecDlog_LogEnter(trace.Log(), "ecmGn_SlaveIDToAxis (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     static_cast<unsigned>(nSlaveID), TraceAddr(pErrCode));
    if (const int code = MapPrecheck(nNetID)) return trace.ReturnEarly(-1, code, pErrCode);
    const auto address = static_cast<std::uint16_t>(nSlaveID);
    // The range is tested on the full integer because the address above is already cut to 16 bits:
    // 0x10001 would otherwise be looked up as slave 0x0001.
    if (nSlaveID < 0 || nSlaveID > 0xFFFF || !_ecSlv_IsValidAddr(nNetID, address, nullptr)) {
        return trace.ReturnEarly(-1, ecErr_BadSlave, pErrCode);
    }
    // No error is collected from this conversion, so the index itself is checked before it is
    // used.
    const int slave = _ecSlv_AddrToIndex(nNetID, address, nullptr);
    if (slave < 0 || !_ecSlv_IsValidIndex(nNetID, static_cast<std::uint16_t>(slave), nullptr)) {
        return trace.ReturnEarly(0, ecErr_BadSlave, pErrCode);
    }
    int error = 0;
    const int axis = _ecmGn_SlaveIndexToAxis(nNetID, slave, &error);
    return trace.Return(axis, error, pErrCode);
}
