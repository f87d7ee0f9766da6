// The ecCfg_ exports of a configuration sequence's frame and network-wide
// records: start and end, the network header and the PDO logic sections.

#include <cstdint>

#include "ApiCallFrame.h"
#include "CfgCmdCodes.h"
#include "CfgTraceLines.h"
#include "Clock.h"
#include "DspCmdSender.h"
#include "ExportPrecheck.h"
#include "NetFlags.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

using namespace vexo;

namespace {

// Sends one configuration command with a 1000 ms time-out; the error code.
int SendCfgCmd(int net, int target, std::uint16_t code, std::uint16_t length, void* payload) {
    int error = 0;
    // The sender reports through this last argument. It starts at 0, and the callers below take 0
    // as success.
    _ecGn_SendDspCmd(net, target, code, length, payload, &error);
    return error;
}

// Direction and operation together pick one of four section commands; the operation also decides
// the trace class and who owns the buffer that is sent.
enum class SectDir { Out, In };
enum class SectOp { Set, Get };

// Common body of the four PDO section exports. It checks the network, then the arguments, then
// sends one command whose target is the section index instead of kDspTargetNet. The result is 1 on
// error 0 and 0 otherwise, with the code handed out through err.
std::uint8_t PdoLogicSectCall(const char* name, SectDir dir, SectOp op, int net, int sectIdx,
                              TEcPdoLogicSect* sect, int* err) {
    CApiCallFrame trace(op == SectOp::Set ? kCallClassCommand : kCallClassGet, name);
    _ecDlog_LogEnter(trace.Log(), "%s (0x%x, %d, 0x%x, 0x%x): ", name, static_cast<unsigned>(net), sectIdx,
                     TraceAddr(sect), TraceAddr(err));
    // A non-zero precheck code ends the call before the section is looked at, so a bad network is
    // reported ahead of a bad index.
    if (const int code = NetPrecheckCode(net)) return trace.ReturnEarly<std::uint8_t>(0, code, err);
    // Valid indexes run from 0 to kMaxPdoSects - 1. The cast keeps the comparison signed, and the
    // null test has to come before the record is read for the trace or the payload.
    if (sect == nullptr || sectIdx < 0 || sectIdx >= static_cast<int>(kMaxPdoSects))
        return trace.ReturnEarly<std::uint8_t>(0, ecErr_OutOfRange, err);

    // For example, SectDir::In with SectOp::Get gives kGetInPdoSect. A wrong pairing here would
    // address the other direction's table without any error from this function.
    const std::uint16_t cmd = dir == SectDir::Out ? (op == SectOp::Set ? CfgCmd::kSetOutPdoSect : CfgCmd::kGetOutPdoSect)
                                                  : (op == SectOp::Set ? CfgCmd::kSetInPdoSect : CfgCmd::kGetInPdoSect);
    int error = 0;
    if (op == SectOp::Set) {
        _ecDlog_LogParam(trace.Log(), "   [in] pCfgData[%d] = {Type=%d, StaAddr=%d, Len=%d}\n", sectIdx, sect->Type,
                         sect->StaAddr, sect->Len);
        // The sender takes a writable pointer, so a set hands it a copy and the caller's record
        // stays as it was.
        TEcPdoLogicSect payload = *sect;
        error = SendCfgCmd(net, sectIdx, cmd, sizeof payload, &payload);
    } else {
        // A get uses the caller's own record as the command buffer. Its fields are logged only on
        // error 0, since after a failure they need not hold a section.
        error = SendCfgCmd(net, sectIdx, cmd, sizeof *sect, sect);
        if (error == 0)
            _ecDlog_LogParam(trace.Log(), "[out] pCfgData[%d] = {Type=%d, StaAddr=%d, Len=%d}\n", sectIdx, sect->Type,
                             sect->StaAddr, sect->Len);
    }
    return trace.Return<std::uint8_t>(error == 0 ? 1 : 0, error, err);
}

}  // namespace

// Marks the network as being configured on the host, then sends the start command to the board.
// The mark goes up first and is taken back if the board refuses, so it also covers the time the
// command is under way.
VEXO_API uint8_t ecCfg_Start(int nNetID, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfg_Start");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_Start (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nValue,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);

    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr);
    // Without a context only the host's bookkeeping is skipped; the command is still sent and
    // still decides the result.
    if (ctxt != nullptr) {
        // The time is written before the flag that goes with it. timeGetTime counts milliseconds
        // in 32 bits and wraps after about 49.7 days, so an elapsed time must be taken as an
        // unsigned 32-bit difference.
        StoreShared(ctxt->CfgStartTime, static_cast<std::uint32_t>(win::timeGetTime()));
        SetBits(ctxt->NetFlags, NetFlags::CfgStarted);
    }
    std::int32_t payload = nValue;
    const int error = SendCfgCmd(nNetID, kDspTargetNet, CfgCmd::kStart, sizeof payload, &payload);
    // Undoes the flag set above, so that a refused start does not leave the network marked as in
    // configuration.
    if (error != 0 && ctxt != nullptr) ClearBits(ctxt->NetFlags, NetFlags::CfgStarted);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Sends the end command and then updates the host's flags from its outcome. CfgStarted goes down
// even when the board refuses, so for the host the sequence is over either way.
VEXO_API uint8_t ecCfg_End(int nNetID, int nValue, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfg_End");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_End (0x%x, %d, 0x%x): ", static_cast<unsigned>(nNetID), nValue,
                     TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);

    std::int32_t payload = nValue;
    const int error = SendCfgCmd(nNetID, kDspTargetNet, CfgCmd::kEnd, sizeof payload, &payload);
    // The context is fetched after the send because which flags to clear depends on the error.
    if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr); ctxt != nullptr) {
        // The new configuration needs new host tables; a refused end keeps the old ones.
        ClearBits(ctxt->NetFlags, error == 0 ? NetFlags::CfgStarted | NetFlags::HostTablesBuilt : NetFlags::CfgStarted);
    }
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// Sends the network header after filling in a default cycle time and checking its counts. The
// caller's header is an in-out argument here, despite the "Set" in the name.
VEXO_API uint8_t ecCfg_SetNetConfig(int nNetID, TEcNetCfgHeader* pNetCfgHeader, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfg_SetNetConfig");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_SetNetConfig (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pNetCfgHeader), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (pNetCfgHeader == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    // A reference, not a copy: the default cycle time set next is visible to the caller, even if
    // the count check then rejects the header.
    TEcNetCfgHeader& hdr = *pNetCfgHeader;
    if (hdr.CycTime == 0) hdr.CycTime = kDefaultCycTimeUs;
    // These are counts, so the limit itself is allowed: NumISects equal to kMaxPdoSects passes,
    // while a section index of that value is refused by PdoLogicSectCall.
    if (hdr.NumISects > kMaxPdoSects || hdr.NumOSects > kMaxPdoSects || hdr.NumSlvs > kMaxSlaves)
        return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    TraceNetCfgIn(trace.Log(), hdr);
    // Copied after the default is in place, so the board gets the same cycle time as the trace
    // shows.
    TEcNetCfgHeader payload = hdr;
    const int error = SendCfgCmd(nNetID, kDspTargetNet, CfgCmd::kSetNetConfig, sizeof payload, &payload);
    if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(nNetID, nullptr); ctxt != nullptr)
        StoreShared(ctxt->DcSysDelay, hdr.DcSysDelay);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecCfg_GetNetConfig(int nNetID, TEcNetCfgHeader* pNetCfgHeader, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecCfg_GetNetConfig");
    _ecDlog_LogEnter(trace.Log(), "ecCfg_GetNetConfig (0x%x, 0x%x, 0x%x): ", static_cast<unsigned>(nNetID),
                     TraceAddr(pNetCfgHeader), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    if (pNetCfgHeader == nullptr) return trace.ReturnEarly<uint8_t>(0, ecErr_OutOfRange, pErrCode);

    // The reply is written straight into the caller's header, which is why null is refused above
    // and why the header is traced only on error 0.
    const int error = SendCfgCmd(nNetID, kDspTargetNet, CfgCmd::kGetNetConfig, sizeof *pNetCfgHeader, pNetCfgHeader);
    if (error == 0) TraceNetCfgOut(trace.Log(), *pNetCfgHeader);
    return trace.Return<uint8_t>(error == 0 ? 1 : 0, error, pErrCode);
}

// The four section exports differ only in name, direction and operation. The name must match the
// export, because it is what the trace prints.
VEXO_API uint8_t ecCfg_SetOutPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode) {
    return PdoLogicSectCall("ecCfg_SetOutPDOLogicSect", SectDir::Out, SectOp::Set, nNetID, nSectIdx, pCfgData, pErrCode);
}

VEXO_API uint8_t ecCfg_GetOutPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode) {
    return PdoLogicSectCall("ecCfg_GetOutPDOLogicSect", SectDir::Out, SectOp::Get, nNetID, nSectIdx, pCfgData, pErrCode);
}

VEXO_API uint8_t ecCfg_SetInPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode) {
    return PdoLogicSectCall("ecCfg_SetInPDOLogicSect", SectDir::In, SectOp::Set, nNetID, nSectIdx, pCfgData, pErrCode);
}

// Reads into pCfgData, so its contents count only when the call returns 1.
VEXO_API uint8_t ecCfg_GetInPDOLogicSect(int nNetID, int nSectIdx, TEcPdoLogicSect* pCfgData, int* pErrCode) {
    return PdoLogicSectCall("ecCfg_GetInPDOLogicSect", SectDir::In, SectOp::Get, nNetID, nSectIdx, pCfgData, pErrCode);
}
