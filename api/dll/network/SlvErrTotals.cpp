/*
 * Maps slave information ids to the 16-bit error totals in a network's shared context, and reads
 * or zeroes those totals. An id is resolved to an array, and for per-port totals also to a port
 * inside the slave's row. Loads and stores use the shared-word helpers because another thread
 * gathers the counts. Clearing the communication-error sum also writes to the slave's controller
 * when its AL state is not 0.
 */
#include "SlvErrTotals.h"

#include <algorithm>

#include "ErrOut.h"
#include "network/SlaveAlState.h"
#include "SlvCmdCodes.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

// Id ranges of the totals.
constexpr int kRxErrIds = 10;
constexpr int kInvFrameIds = 14;
constexpr int kFwdRxErrIds = 18;
constexpr int kEpuErrId = 22;
constexpr int kPdiErrId = 23;
constexpr int kLostLinkIds = 24;
constexpr int kComErrSumId = 30;

}  // namespace

std::uint16_t* SlvErrTotal(WdmNetCtxt& ctxt, std::uint16_t slvIdx, int id) {
    TEcSlvErrCnt& totals = ctxt.SlvErrCnt;
    const auto port = [](int id, int first) { return static_cast<std::size_t>(id - first); };
    // A per-port group runs from its first id up to the next group's, so the difference is the
    // port: id 16 gives 16 - 14 = port 2 of InvFrameCnt. slvIdx is not tested here; the caller
    // keeps it below kMaxSlaves.
    if (id >= kRxErrIds && id < kInvFrameIds) return &totals.RxErrCnt[slvIdx][port(id, kRxErrIds)];
    if (id >= kInvFrameIds && id < kFwdRxErrIds) return &totals.InvFrameCnt[slvIdx][port(id, kInvFrameIds)];
    if (id >= kFwdRxErrIds && id < kEpuErrId) return &totals.FwdRxErrCnt[slvIdx][port(id, kFwdRxErrIds)];
    if (id == kEpuErrId) return &totals.EpuErrCnt[slvIdx];
    if (id == kPdiErrId) return &totals.PdiErrCnt[slvIdx];
    if (id >= kLostLinkIds && id < kLostLinkIds + static_cast<int>(kNumEscPorts))
        return &totals.LostLinkCnt[slvIdx][port(id, kLostLinkIds)];
    if (id == kComErrSumId) return &totals.ComErrSum[slvIdx];
    return nullptr;
}

void ZeroSlvErrTotals(WdmNetCtxt& ctxt, std::uint16_t slvIdx) {
    TEcSlvErrCnt& totals = ctxt.SlvErrCnt;
    StoreShared(totals.ComErrSum[slvIdx], std::uint16_t{0});
    for (std::size_t port = 0; port < kNumEscPorts; ++port) {
        StoreShared(totals.RxErrCnt[slvIdx][port], std::uint16_t{0});
        StoreShared(totals.InvFrameCnt[slvIdx][port], std::uint16_t{0});
        StoreShared(totals.FwdRxErrCnt[slvIdx][port], std::uint16_t{0});
        StoreShared(totals.LostLinkCnt[slvIdx][port], std::uint16_t{0});
    }
    StoreShared(totals.EpuErrCnt[slvIdx], std::uint16_t{0});
    StoreShared(totals.PdiErrCnt[slvIdx], std::uint16_t{0});
}

std::uint16_t _ecSlv_GetComErrSum(int net, std::uint16_t slvIdx, int*) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || slvIdx >= kMaxSlaves) return 0;
    return LoadShared(ctxt->SlvErrCnt.ComErrSum[slvIdx]);
}

bool _ecSlv_ClearComErrSum(int net, std::uint16_t slvIdx, int* err) {
    if (slvIdx >= kMaxSlaves) {
        SetErr(err, ecErr_BadSlave);
        return false;
    }
    SetErr(err, ecErr_None);
    if (WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr)) StoreShared(ctxt->SlvErrCnt.ComErrSum[slvIdx], std::uint16_t{0});
    // With AL state 0 nothing is sent and the error stays the 0 set above. The shared sum is
    // already zeroed by now, so it stays cleared even when the register write below fails.
    if (_ecSlv_GetAlState(net, slvIdx, nullptr) == 0) return true;
    const std::uint8_t zero = 0;
    int error = ecErr_None;
    ecSlv_WriteReg_A(net, slvIdx, EscReg::ErrCounters, 1, &zero, &error);
    SetErr(err, error);
    return error == ecErr_None;
}

}  // namespace vexo
