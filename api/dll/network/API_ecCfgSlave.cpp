// The ecCfg_ exports of per-slave records: the slave configuration and the
// slave's ESC data items.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ApiCallFrame.h"
#include "CfgCmdCodes.h"
#include "CfgTraceLines.h"
#include "DspCmdSender.h"
#include "EscdStaging.h"
#include "ExportPrecheck.h"
#include "SlaveCfgRecord.h"
#include "SlaveChecks.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// A slave index is valid below the network's configured slave count (the
// last header sent or read). The whole 32-bit index is compared, so that a
// large index cannot alias a small one.
bool IsConfiguredSlave(int net, std::uint32_t slvIdx) {
    // The range test must come before the cast: 0x10003 would become 3 and pass as slave 3. The &&
    // stops such an index from reaching the lookup.
    return slvIdx <= 0xFFFF && IsValidSlvIndex(WdmMgr(), net, static_cast<std::uint16_t>(slvIdx), nullptr);
}

}  // namespace

// Checks network, slave and pointer in that order, so a null record for an unknown slave is
// reported as ecErr_BadSlave. The record then goes to the board with the slave index as the
// command's target.
VEXO_API uint8_t ecCfg_SetSlaveConfig(int nNetID, uint32_t dwSlvIdx, TEcSlaveCfg* pCfgData, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfg_SetSlaveConfig");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_SetSlaveConfig (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     static_cast<int>(dwSlvIdx), TraceAddr(pCfgData), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (!IsConfiguredSlave(nNetID, dwSlvIdx)) return trace.ReturnEarly<uint8_t>(0, ecErr_BadSlave, pErrCode);
    if (pCfgData == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    // Runs on the caller's own record before the trace and the copy, so both take the record as
    // this step leaves it.
    NormaliseSlaveCfg(*pCfgData);
    TraceSlaveCfgIn(trace.Log(), static_cast<int>(dwSlvIdx), *pCfgData);
    // The sender gets a writable pointer; the copy keeps whatever it does to the buffer away from
    // the caller's record.
    TEcSlaveCfg payload = *pCfgData;
    int error = 0;
    _ecGn_SendDspCmd(nNetID, static_cast<int>(dwSlvIdx), CfgCmd::kSetSlaveConfig, sizeof payload, &payload, &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Reads one slave's record back, with the same checks in the same order as the set.
VEXO_API uint8_t ecCfg_GetSlaveConfig(int nNetID, uint32_t dwSlvIdx, TEcSlaveCfg* pCfgData, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecCfg_GetSlaveConfig");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_GetSlaveConfig (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     static_cast<int>(dwSlvIdx), TraceAddr(pCfgData), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (!IsConfiguredSlave(nNetID, dwSlvIdx)) return trace.ReturnEarly<uint8_t>(0, ecErr_BadSlave, pErrCode);
    if (pCfgData == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    int error = 0;
    // The caller's record is the reply buffer. It is traced only on error 0, because after a
    // failure it need not hold a slave's configuration.
    _ecGn_SendDspCmd(nNetID, static_cast<int>(dwSlvIdx), CfgCmd::kGetSlaveConfig, sizeof *pCfgData, pCfgData, &error);
    if (error == 0) TraceSlaveCfgOut(trace.Log(), static_cast<int>(dwSlvIdx), *pCfgData);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Sends one variable-length ESC data item: a fixed head followed by as much data as the command
// can carry. Data beyond the limit is dropped without an error, so a return of 1 does not prove
// that all of DataSize was sent.
VEXO_API uint8_t ecCfg_SetEscdItem(int nNetID, uint32_t dwSlvIdx, const TEcEscdItem* pEscdItem, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfg_SetEscdItem");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_SetEscdItem (0x%x, %d, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     static_cast<int>(dwSlvIdx), TraceAddr(pEscdItem), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (!IsConfiguredSlave(nNetID, dwSlvIdx)) return trace.ReturnEarly<uint8_t>(0, ecErr_BadSlave, pErrCode);
    if (pEscdItem == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    _ecDlog_LogParam(trace.Log(), "   [in] pEscdItem->DataType=%d, pEscdItem->DataSize=%d\n", pEscdItem->DataType,
                     pEscdItem->DataSize);
    // The command carries the head unchanged and at most 2040 data bytes.
    const std::size_t length = std::min<std::size_t>(kEscdItemHead + pEscdItem->DataSize, kEscdCmdMaxBytes);
    // Cannot go below zero, since length is at least the head. A DataSize of 100 gives 100 data
    // bytes; a DataSize of 3000 is cut to 2040.
    const std::size_t dataBytes = length - kEscdItemHead;
    // The item is const and the sender wants a writable buffer, so the command is built in a
    // buffer of exactly the length sent.
    std::vector<std::byte> payload(length);
    std::memcpy(payload.data(), pEscdItem, kEscdItemHead);
    std::memcpy(payload.data() + kEscdItemHead, pEscdItem->Data, dataBytes);

    // An item too long for the mailbox has its data staged first. This must stay ahead of the
    // send, so that the data is in place when the command goes out.
    if (length > kEscdMailboxBytes)
        StageEscdData(WdmMgr(), nNetID, std::span(payload).subspan(kEscdItemHead), length);
    int error = 0;
    // The 16-bit cast loses nothing, because length was capped at the head plus 2040 bytes.
    _ecGn_SendDspCmd(nNetID, static_cast<int>(dwSlvIdx), CfgCmd::kSetEscdItem, static_cast<std::uint16_t>(length),
                     payload.data(), &error);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}
