// The ESC error-counter poll of the house-keeping thread: one slave per
// 20 ms, its counters added to the network's shared totals and cleared on
// the slave.

#include <array>
#include <cstdint>

#include "Clock.h"
#include "EcSlvEntry.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "PendingDutyHooks.h"
#include "SlaveChecks.h"
#include "TickMath.h"
#include "network/SlvCmdCodes.h"
#include "network/SlvEscAccess.h"

namespace vexo {
namespace {

constexpr std::uint32_t kPollPeriodMs = 20;
// Counter bytes from 0x0300: invalid frame / RX error per port, forwarded RX
// error per port, processing unit, PDI.
constexpr int kErrCounterBytes = 14;
constexpr int kForwardedRxOfs = 8;
constexpr int kEpuOfs = 12;
constexpr int kPdiOfs = 13;

void Add(std::uint16_t& total, std::uint8_t count) {
    if (count != 0) StoreShared(total, static_cast<std::uint16_t>(LoadShared(total) + count));
}

void WriteZero(int net, std::uint16_t slvIdx, std::uint16_t reg) {
    const std::uint8_t zero = 0;
    _ecSlv_WriteReg(net, slvIdx, reg, 1, &zero, nullptr);
}

void PollSlave(int net, std::uint16_t s, TEcSlvErrCnt& totals) {
    std::uint8_t dlStatus = 0;
    int error = 0;
    _ecSlv_ReadReg(net, s, EscReg::DlStatusHigh, 1, &dlStatus, &error);
    if (error != 0) return;
    // A port counts while its loop is open.
    const auto counts = [dlStatus](unsigned port) { return (dlStatus & (1u << (2 * port))) == 0; };

    std::array<std::uint8_t, kErrCounterBytes> errors{};
    _ecSlv_ReadReg(net, s, EscReg::ErrCounters, kErrCounterBytes, errors.data(), &error);
    if (error == 0) {
        unsigned portErrors = 0;
        for (unsigned p = 0; p < kNumEscPorts; ++p) {
            if (!counts(p)) continue;
            const std::uint8_t invalid = errors[2 * p];
            const std::uint8_t rx = errors[2 * p + 1];
            const std::uint8_t forwarded = errors[kForwardedRxOfs + p];
            Add(totals.InvFrameCnt[s][p], invalid);
            Add(totals.RxErrCnt[s][p], rx);
            Add(totals.FwdRxErrCnt[s][p], forwarded);
            Add(totals.ComErrSum[s], invalid);
            Add(totals.ComErrSum[s], rx);
            // The forwarded counts are cleared with the others; left on the
            // slave they would be added again at every visit.
            portErrors += invalid + rx + forwarded;
        }
        Add(totals.EpuErrCnt[s], errors[kEpuOfs]);
        if (errors[kEpuOfs] != 0) WriteZero(net, s, EscReg::EpuErrCnt);
        Add(totals.PdiErrCnt[s], errors[kPdiOfs]);
        if (errors[kPdiOfs] != 0) WriteZero(net, s, EscReg::PdiErrCnt);
        if (portErrors != 0) WriteZero(net, s, EscReg::ErrCounters);
    }

    std::array<std::uint8_t, kNumEscPorts> lostLinks{};
    _ecSlv_ReadReg(net, s, EscReg::LostLinkCnt, kNumEscPorts, lostLinks.data(), &error);
    if (error == 0) {
        unsigned lost = 0;
        for (unsigned p = 0; p < kNumEscPorts; ++p) {
            if (!counts(p)) continue;
            Add(totals.LostLinkCnt[s][p], lostLinks[p]);
            lost += lostLinks[p];
        }
        if (lost != 0) WriteZero(net, s, EscReg::LostLinkCnt);
    }
}

}  // namespace

void _ecNet_PollEscErrCnt(int net, WdmNetCtxt& ctxt) {
    const unsigned numSlvs = BoundedCount(LoadShared(ctxt.NumSlvs), kMaxSlaves);
    TEcSlvErrCnt& totals = ctxt.SlvErrCnt;
    const std::uint32_t now = win::timeGetTime();
    if (numSlvs == 0 || !TestBits(ctxt.NetFlags, NetFlags::ErrCntPoll) ||
        !HasTimedOut(LoadShared(totals.ErrPollTime), now, kPollPeriodMs)) {
        return;
    }
    StoreShared(totals.ErrPollTime, now);
    unsigned s = LoadShared(totals.ErrPollIdx);
    if (s >= numSlvs) s = 0;
    const auto slvIdx = static_cast<std::uint16_t>(s);
    if (_ecSlv_IsValidIndex(net, slvIdx, nullptr) && SlvInfo::AlState.get(LoadShared(ctxt.SlvTbl[s].Info)) != 0)
        PollSlave(net, slvIdx, totals);
    StoreShared(totals.ErrPollIdx, static_cast<std::uint16_t>(s + 1 >= numSlvs ? 0 : s + 1));
}

}  // namespace vexo
