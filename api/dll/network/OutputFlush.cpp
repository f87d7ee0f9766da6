/*
 * Notes the cycle counter of each network whose outputs are being sent, then polls until every
 * counter has advanced far enough or the time is up. The networks share one limit, taken from the
 * longest cycle.
 */
#include "network/OutputFlush.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Clock.h"
#include "NetAlState.h"
#include "NetFlags.h"
#include "SharedWord.h"
#include "TickMath.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr std::uint8_t kAlOp = 8;
constexpr std::uint32_t kMaxCycleUs = 1'000'000;

struct SendingNet {
    const WdmNetCtxt* ctxt;
    std::uint16_t firstCycle;
};

bool SeenCycles(const SendingNet& net) {
    // The 16-bit cast keeps the count right across a wrap: from 65535 to 1 is 2 cycles.
    const auto counted = static_cast<std::uint16_t>(LoadShared(net.ctxt->LastPDOIdx) - net.firstCycle);
    return counted >= kOutputFlushCycles;
}

}  // namespace

void _ecNet_WaitForOutputTransfers(const CWdmMgr& mgr) {
    constexpr std::uint32_t kSends = NetFlags::Cycling | NetFlags::HostTablesBuilt;
    std::vector<SendingNet> nets;
    std::uint32_t longestCycleUs = 0;
    for (const NetMapPair& pair : mgr.NetMap()) {
        const WdmNetCtxt* ctxt = mgr.GetNetCtxt(pair.net, nullptr);
        if (ctxt == nullptr || (LoadShared(ctxt->NetFlags) & kSends) != kSends) continue;
        if (GetAlState(mgr, pair.net, nullptr) != kAlOp) continue;
        nets.push_back({ctxt, LoadShared(ctxt->LastPDOIdx)});
        longestCycleUs = std::max(longestCycleUs, std::min(LoadShared(ctxt->CycTime), kMaxCycleUs));
    }
    // Adding 999 keeps short cycles from vanishing in the division: 1000 us gives 5 + 100 = 105
    // ms.
    const std::uint32_t boundMs = kOutputFlushCycleBound * (longestCycleUs + 999) / 1000 + kOutputFlushSlackMs;
    const win::DWORD start = win::timeGetTime();
    // With no network collected this is true at once, so nothing is waited for.
    while (!std::all_of(nets.begin(), nets.end(), SeenCycles)) {
        if (HasTimedOut(start, win::timeGetTime(), boundMs)) return;
        win::Sleep(1);
    }
}

}  // namespace vexo
