// Link and propagation delays from the topology and the receive times, the
// even spread of a measured total, and writing each slave's system time
// delay and offset.

#include <array>
#include <atomic>
#include <cstdint>

#include "DcMeasure.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace vexo {

namespace {

// The first slave's system time delay when the network's context cannot be had.
constexpr std::uint32_t kDefaultSysDelay = 50000;
// Slaves whose delays are written although their ESC configuration does not
// say they use the DC SYNC unit.
constexpr std::uint32_t kSyncVendorId = 0x539;
constexpr std::uint32_t kSyncProductCode = 0x2200301;
constexpr std::uint16_t kEscConfigDcSync = 0x0400;
// What the end of a line adds to the accumulated delay.
constexpr std::int32_t kLineEndNs = 100;

std::uint32_t AbsDiff(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

// Calls `visit(port)` for each linked port after the entry port, in
// next-port order, until the walk comes back.
template <class Visit>
void ForEachBranch(const TEcDcSlvWork& slave, Visit visit) {
    const int entry = _ecNet_DC_EntryPort(slave);
    const int first = _ecNet_DC_NextLinkedPort(slave, entry);
    int port = first;
    for (int step = 0; step < kDcPorts && port < kDcPorts && port != entry; ++step) {
        visit(port);
        port = _ecNet_DC_NextLinkedPort(slave, port);
        if (port == first) break;
    }
}

std::atomic<std::uint32_t> g_walkIds{0};

std::uint32_t NewWalk() {
    std::uint32_t id = g_walkIds.fetch_add(1, std::memory_order_relaxed) + 1;
    if (id == 0) id = g_walkIds.fetch_add(1, std::memory_order_relaxed) + 1;
    return id;
}

// False when this walk reached the record before (neighbours that make a
// loop); marks it otherwise.
bool FirstVisit(std::uint32_t& mark, std::uint32_t walk) {
    if (mark == walk) return false;
    mark = walk;
    return true;
}

TEcDcSlvWork* FirstDcSlaveOf(TEcDcSlvWork* slave, std::uint32_t walk) {
    if (slave == nullptr || slave->DcSupported != 0) return slave;
    if (!FirstVisit(slave->SearchWalk, walk)) return nullptr;
    TEcDcSlvWork* found = nullptr;
    ForEachBranch(*slave, [&](int port) {
        if (found == nullptr) found = FirstDcSlaveOf(slave->Ports[port].Neighbour, walk);
    });
    return found;
}

TEcDcSlvWork* FirstDcSlave(TEcDcSlvWork* slave) { return FirstDcSlaveOf(slave, NewWalk()); }

void Accumulate(TEcDcSlvWork& slave, std::int32_t& accumulator, std::uint32_t walk);

// The port the frame passed before it went out of `port`: the previous
// linked port, or the entry port when the walk meets it first. The first
// slave has no neighbour towards the master, so without the entry port the
// first branch of a junction there would be timed from its last branch.
int PrevFramePort(const TEcDcSlvWork& slave, int port) {
    const int entry = _ecNet_DC_EntryPort(slave);
    for (int prev = DcPrevPort(port); prev != port; prev = DcPrevPort(prev)) {
        if (prev == entry || slave.Ports[prev].Neighbour != nullptr) return prev;
    }
    return 0;
}

// The time between the frame going out of `port` and its return there.
std::uint32_t LoopTime(const TEcDcSlvWork& slave, int port) {
    return AbsDiff(slave.Ports[port].RecvTime, slave.Ports[PrevFramePort(slave, port)].RecvTime);
}

std::uint32_t SubtreeTime(const TEcDcSlvWork& slave) {
    std::uint32_t total = 0;
    ForEachBranch(slave, [&](int port) { total += LoopTime(slave, port); });
    return total;
}

int LinkedPortCount(const TEcDcSlvWork& slave) {
    int count = 0;
    for (const TEcDcPortWork& port : slave.Ports) count += port.Neighbour != nullptr ? 1 : 0;
    return count;
}

}  // namespace

bool _ecNet_DC_CalcLinkDelays(TEcDcSlvWork& slave) {
    if (slave.DcSupported == 0) return false;
    ForEachBranch(slave, [&](int port) {
        TEcDcSlvWork* first = FirstDcSlave(slave.Ports[port].Neighbour);
        if (first == nullptr) return;
        const auto link = static_cast<std::int32_t>(AbsDiff(LoopTime(slave, port), SubtreeTime(*first)) / 2);
        slave.Ports[port].LinkDelay = link;
        first->Ports[_ecNet_DC_EntryPort(*first)].LinkDelay = link;
    });
    return true;
}

void _ecNet_DC_AccumDelays(TEcDcSlvWork& slave, std::int32_t& accumulator) {
    Accumulate(slave, accumulator, NewWalk());
}

namespace {

void Accumulate(TEcDcSlvWork& slave, std::int32_t& accumulator, std::uint32_t walk) {
    if (!FirstVisit(slave.AccumWalk, walk)) return;
    const int entry = _ecNet_DC_EntryPort(slave);
    if (entry == 0) slave.PropDelay = accumulator;
    ForEachBranch(slave, [&](int port) {
        TEcDcSlvWork* first = FirstDcSlave(slave.Ports[port].Neighbour);
        if (first == nullptr) return;
        accumulator += slave.Ports[port].LinkDelay;
        Accumulate(*first, accumulator, walk);
    });
    if (LinkedPortCount(slave) == 1) accumulator += kLineEndNs;
    if (entry != 0) slave.PropDelay = accumulator;
    accumulator += slave.Ports[entry].LinkDelay;
}

}  // namespace

bool _ecNet_DC_CalcDelays(TEcDcTopo& topo, bool keepLinkDelays) {
    bool allDc = true;
    if (!keepLinkDelays) {
        for (TEcDcSlvWork& slave : topo.Slaves) allDc = _ecNet_DC_CalcLinkDelays(slave) && allDc;
    }
    if (topo.Root != nullptr) {
        std::int32_t accumulator = 0;
        _ecNet_DC_AccumDelays(*topo.Root, accumulator);
    }
    return allDc;
}

std::uint32_t _ecNet_DC_EvenSpreadTotal(const TEcDcTopo& topo) {
    const std::uint32_t count = topo.Count();
    if (count < 2) return 0;
    const TEcDcSlvWork& first = topo.Slaves[0];
    const std::uint32_t t0 = first.Ports[0].RecvTime;
    const std::uint32_t t1 = first.Ports[1].RecvTime;
    const std::uint32_t t2 = first.Ports[2].RecvTime;
    if (t0 == 0) return 0;
    std::uint32_t back = 0;
    bool open = false;
    if (t2 != 0 && t1 == 0) {
        back = t2;
        open = first.Ports[1].LoopClosed == 0;
    } else if (t1 != 0 && t2 == 0) {
        back = t1;
        open = first.Ports[2].LoopClosed == 0;
    } else if (t1 != 0 && t2 != 0) {
        back = t2;
        open = true;
    } else {
        return 0;
    }
    if (back < t0) return 0;
    const std::uint32_t round = back - t0;
    return open ? round - round / (count - 1) : round / 2;
}

bool _ecNet_DC_WriteDelays(int net, TEcDcTopo& topo) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    for (TEcDcSlvWork& slave : topo.Slaves) {
        const std::uint32_t position = slave.Position;
        if (position == 0) {
            const std::uint32_t delay = ctxt != nullptr ? LoadShared(ctxt->DcSysDelay) : kDefaultSysDelay;
            if (!_ecNet_WriteRegByPos(net, 0, DcReg::SysTimeDelay, 4, &delay, nullptr)) return false;
            continue;
        }
        bool syncVendor = false;
        if (ctxt != nullptr && position < kMaxSlaves) {
            const TEcSlvEntry& entry = ctxt->SlvTbl[position];
            syncVendor = LoadShared(entry.VendId) == kSyncVendorId && LoadShared(entry.ProdCode) == kSyncProductCode;
        }
        if ((slave.EscConfig & kEscConfigDcSync) == 0 && !syncVendor) continue;
        const std::int32_t delay = slave.PropDelay;
        if (!_ecNet_WriteRegByPos(net, position, DcReg::SysTimeDelay, 4, &delay, nullptr)) return false;
        std::array<std::uint8_t, 8> bytes{};
        if (!_ecNet_ReadRegByPos(net, position, DcReg::RecvTimeUnit, 8, bytes.data(), nullptr)) return false;
        std::uint64_t received = 0;
        for (int i = 7; i >= 0; --i) received = (received << 8) | bytes[static_cast<std::size_t>(i)];
        slave.SysTimeOffset = static_cast<std::int64_t>(topo.RefTime - received);
        const std::int64_t offset = slave.SysTimeOffset;
        if (!_ecNet_WriteRegByPos(net, position, DcReg::SysTimeOffset, 8, &offset, nullptr)) return false;
    }
    return true;
}

}  // namespace vexo
