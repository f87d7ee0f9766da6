/*
 * Puts one command into the host queue of a list-motion channel for later sending. Arguments and
 * context are checked first, then channel ownership, and only then is the payload copied and
 * handed to the queue. The caller's buffer is free for reuse on return.
 */
#include "LmCmdListHook.h"

#include <cstdio>
#include <new>
#include <utility>

#include "DebugOutput.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "HostQueue.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

void Diagnostic(const char* format, int code) {
    char line[80];
    std::snprintf(line, sizeof line, format, code);
    win::OutputDebugStringA(line);
}

void DiagnosticExit() { win::OutputDebugStringA("_ecmLm_AddToCmdList(): Exit\n"); }

}  // namespace

int _ecmLm_AddToCmdList(int net, int lmIdx, std::int32_t target, std::uint16_t code, std::uint16_t length,
                        const void* payload, int* err) {
    if (lmIdx < 0 || lmIdx >= static_cast<int>(kNumLmChans)) {
        SetErr(err, ecErr_BadLmPtmChan);
        return 0;
    }
    CWdmMgr& mgr = WdmMgr();
    int lookupErr = 0;
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, &lookupErr);
    if (ctxt == nullptr) {
        SetErr(err, lookupErr);
        return 0;
    }
    // A null payload is accepted with length 0, for commands that carry no data.
    if (length != 0 && payload == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    const TEcmLmCtl& ctl = ctxt->LmCtl[lmIdx];
    TEcmLmHostSlot& slot = mgr.GetNetEntry(net)->LmSlots[lmIdx];
    Diagnostic("_ecmLm_AddToCmdList(): Enter, CmdId = %d\n", code);
    // This exit leaves err untouched, so a caller sees 0 together with whatever err held before.
    if (!IsChannelOwner(ctl)) {
        win::OutputDebugStringA("[Warning] ListMot OwnerProcessId is not matched!\n");
        DiagnosticExit();
        return 0;
    }

    TEcmQueCmd cmd;
    try {
        cmd.Target = target;
        cmd.Code = code;
        const auto* bytes = static_cast<const std::byte*>(payload);
        cmd.Payload.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        DiagnosticExit();
        SetErr(err, ecErr_NoMemory);
        return 0;
    }
    // The command is moved, so it must not be used afterwards; err is passed along for the queue
    // to report its own failures.
    const HostQueueAppend appended = AppendToHostQueue(ctl, slot, std::move(cmd), err);
    if (appended != HostQueueAppend::Queued) {
        if (appended == HostQueueAppend::NoMemory) DiagnosticExit();
        return 0;
    }
    Diagnostic("Adding Item! CmdId = %d\n", code);
    DiagnosticExit();
    return 1;
}

}  // namespace vexo
