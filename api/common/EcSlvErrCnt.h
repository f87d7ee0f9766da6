#pragma once
// ESC error-counter totals per slave in the shared context, gathered by the
// house-keeping process's poll; all totals are 16-bit and wrap.

#include <cstddef>
#include <cstdint>

#include "NetCtxtConst.h"

struct TEcSlvErrCnt {
    using PortCounts = std::uint16_t[vexo::kNumEscPorts];

    std::uint16_t ComErrSum[vexo::kMaxSlaves];   // invalid-frame plus RX-error counts
    PortCounts RxErrCnt[vexo::kMaxSlaves];       // [slave][port]
    PortCounts InvFrameCnt[vexo::kMaxSlaves];
    PortCounts FwdRxErrCnt[vexo::kMaxSlaves];
    std::uint16_t EpuErrCnt[vexo::kMaxSlaves];   // processing-unit errors
    std::uint16_t PdiErrCnt[vexo::kMaxSlaves];   // process-data-interface errors
    PortCounts LostLinkCnt[vexo::kMaxSlaves];
    std::uint16_t ErrPollIdx;                    // slave the poll reads next
    std::uint16_t Reserved;
    std::uint32_t ErrPollTime;                   // millisecond time of the last poll
};
static_assert(sizeof(TEcSlvErrCnt) == 38008);
static_assert(offsetof(TEcSlvErrCnt, ComErrSum) == 0);
static_assert(offsetof(TEcSlvErrCnt, RxErrCnt) == 2000);
static_assert(offsetof(TEcSlvErrCnt, InvFrameCnt) == 10000);
static_assert(offsetof(TEcSlvErrCnt, FwdRxErrCnt) == 18000);
static_assert(offsetof(TEcSlvErrCnt, EpuErrCnt) == 26000);
static_assert(offsetof(TEcSlvErrCnt, PdiErrCnt) == 28000);
static_assert(offsetof(TEcSlvErrCnt, LostLinkCnt) == 30000);
static_assert(offsetof(TEcSlvErrCnt, ErrPollIdx) == 38000);
static_assert(offsetof(TEcSlvErrCnt, Reserved) == 38002);
static_assert(offsetof(TEcSlvErrCnt, ErrPollTime) == 38004);
