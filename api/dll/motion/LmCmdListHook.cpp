#include "LmCmdListHook.h"

#include <cstdio>
#include <new>

#include "Clock.h"
#include "DebugOutput.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "TimerResol.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

bool OwnedByThisProcess(const TEcmLmCtl& ctl) { return LoadShared(ctl.OwnerPid) == win::GetCurrentProcessId(); }

void Diagnostic(const char* format, int code) {
    char line[80];
    std::snprintf(line, sizeof line, format, code);
    win::OutputDebugStringA(line);
}

void DiagnosticExit() { win::OutputDebugStringA("_ecmLm_AddToCmdList(): Exit\n"); }

std::size_t QueuedCount(TEcmLmHostSlot& slot) {
    std::lock_guard lock(slot.Lock);
    return slot.CmdList.size();
}

// The depth is compared as an unsigned number: a negative one never fills.
std::size_t DepthOf(const TEcmLmCtl& ctl) {
    return static_cast<std::uint32_t>(LoadShared(ctl.HostQueDepth));
}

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
    if (length != 0 && payload == nullptr) {
        SetErr(err, ecErr_OutOfRange);
        return 0;
    }
    const TEcmLmCtl& ctl = ctxt->LmCtl[lmIdx];
    TEcmLmHostSlot& slot = mgr.GetNetEntry(net)->LmSlots[lmIdx];
    Diagnostic("_ecmLm_AddToCmdList(): Enter, CmdId = %d\n", code);
    if (!OwnedByThisProcess(ctl)) {
        win::OutputDebugStringA("[Warning] ListMot OwnerProcessId is not matched!\n");
        DiagnosticExit();
        return 0;
    }

    if (QueuedCount(slot) >= DepthOf(ctl)) {
        const TimerResolScope timerPeriod;
        do {
            if (LoadField(ctl.Flags, QueCtlFlags::QueFullMode) == 0) {
                SetErr(err, ecErr_HostQueueFull);
                return 0;
            }
            win::Sleep(1);
            // The channel changed hands meanwhile: nothing is queued.
            if (!OwnedByThisProcess(ctl)) return 0;
        } while (QueuedCount(slot) >= DepthOf(ctl));
    }

    try {
        TEcmQueCmd cmd;
        cmd.Target = target;
        cmd.Code = code;
        const auto* bytes = static_cast<const std::byte*>(payload);
        cmd.Payload.assign(bytes, bytes + length);
        std::lock_guard lock(slot.Lock);
        slot.CmdList.push_back(std::move(cmd));
    } catch (const std::bad_alloc&) {
        DiagnosticExit();
        SetErr(err, ecErr_NoMemory);
        return 0;
    }
    Diagnostic("Adding Item! CmdId = %d\n", code);
    DiagnosticExit();
    return 1;
}

}  // namespace vexo
