#include "LmCmdListHook.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ApiCallLog.h"
#include "Clock.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

bool OwnedByThisProcess(const TEcmLmCtl& ctl) { return LoadShared(ctl.OwnerPid) == win::GetCurrentProcessId(); }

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
    if (!OwnedByThisProcess(ctl)) {
        _ecDlog_LogLevelMsg(1, "[Warning] ListMot OwnerProcessId is not matched!\n");
        return 0;
    }

    TEcmQueCmd cmd;
    try {
        cmd.Target = target;
        cmd.Code = code;
        const auto* bytes = static_cast<const std::byte*>(payload);
        cmd.Payload.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        SetErr(err, ecErr_NoMemory);
        return 0;
    }

    for (;;) {
        {
            std::lock_guard lock(slot.Lock);
            const auto depth = static_cast<std::size_t>(std::max(0, LoadShared(ctl.HostQueDepth)));
            if (slot.CmdList.size() < depth) {
                try {
                    slot.CmdList.push_back(std::move(cmd));
                } catch (const std::bad_alloc&) {
                    SetErr(err, ecErr_NoMemory);
                    return 0;
                }
                return 1;
            }
        }
        if (LoadField(ctl.Flags, QueCtlFlags::QueFullMode) == 0) {
            SetErr(err, ecErr_HostQueueFull);
            return 0;
        }
        win::Sleep(1);
        if (!OwnedByThisProcess(ctl) || slot.Cancel.load()) return 0;
    }
}

}  // namespace vexo
