/*
 * Finds slaves wired the wrong way round from the times at which their ports received one frame.
 * The full check scans the network, reads each slave's record, latches the receive times and hands
 * the records to the test, which relies on that order. The test writes its verdict into the
 * records, the shared slave table and the network flags. The warning text is built from the marks
 * in the records, so it has to follow the marking.
 */
#include "ReverseConnections.h"

#include <algorithm>
#include <cstdio>

#include "DcMeasure.h"
#include "MessageBox.h"
#include "NetCtxtConst.h"
#include "NetFlags.h"
#include "NetSlaveCount.h"
#include "SharedWord.h"
#include "WdmMgr.h"

namespace vexo {

namespace {

constexpr std::uint32_t kMaxDcPositions = 0x10000;
constexpr int kEntriesPerLine = 4;

// The ports that saw the frame saw it in the order 0, 3, 1, 2, port 0 first.
bool InOrder(const TEcDcSlvWork& slave) {
    // A time of 0 stands for a port that did not see the frame, and such a port is left out of the
    // comparisons.
    const std::uint32_t t0 = slave.Ports[0].RecvTime;
    const std::uint32_t t3 = slave.Ports[3].RecvTime;
    const std::uint32_t t1 = slave.Ports[1].RecvTime;
    const std::uint32_t t2 = slave.Ports[2].RecvTime;
    if (slave.Ports[0].LoopClosed != 0 || t0 == 0) return false;
    if (t3 != 0 && t3 < t0) return false;
    if (t1 != 0 && (t1 < t0 || t1 < t3)) return false;
    // Times of 100 at port 0, 0 at port 3, 300 at port 1 and 200 at port 2 fail here, because 200
    // is below t1.
    if (t2 != 0 && (t2 < t0 || t2 < t3 || t2 < t1)) return false;
    return true;
}

}  // namespace

std::string _ecNet_ReverseConnectionText(const TEcDcTopo& topo) {
    std::string list;
    int listed = 0;
    for (const TEcDcSlvWork& slave : topo.Slaves) {
        if (slave.Reversed == 0) continue;
        char entry[32];
        std::snprintf(entry, sizeof entry, listed == 0 ? "[0x%04X(%d)]" : ", [0x%04X(%d)]", slave.StaAddr,
                      slave.Position);
        list += entry;
        if (++listed % kEntriesPerLine == 0) list += "\n";
    }
    if (listed == 0) return {};
    return (listed == 1 ? "Reverse connection is detected!\n" : "Reverse connections are detected!\n") + list;
}

int _ecNet_DetectReverseConnections(int net, TEcDcTopo& topo, bool showBox) {
    if (topo.Count() == 0) return 0;
    // Without a context the records are still marked and counted; just the shared marks are left
    // out.
    WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    int reversed = 0;
    for (TEcDcSlvWork& slave : topo.Slaves) {
        const bool reverse = !InOrder(slave);
        slave.Reversed = reverse ? 1 : 0;
        reversed += reverse ? 1 : 0;
        // A scan may yield up to kMaxDcPositions records, more than the slave table holds, so
        // later positions are marked in their record alone.
        if (ctxt != nullptr && slave.Position < kMaxSlaves) {
            std::uint32_t& word = ctxt->SlvTbl[slave.Position].Info;
            if (reverse) {
                SetBits(word, SlvInfo::kReversed);
            } else {
                ClearBits(word, SlvInfo::kReversed);
            }
        }
    }
    if (reversed != 0 && showBox) {
        // The box holds the calling thread until it is closed, so the network flag below changes
        // after that, while the slave marks are already set.
        win::MessageBoxA(nullptr, _ecNet_ReverseConnectionText(topo).c_str(), "VexoECAT Warning", win::MB_ICONWARNING);
    }
    if (ctxt != nullptr) {
        if (reversed != 0) {
            SetBits(ctxt->NetFlags, NetFlags::ReverseSlvFound);
        } else {
            ClearBits(ctxt->NetFlags, NetFlags::ReverseSlvFound);
        }
    }
    return reversed;
}

int _ecNet_CheckReverseConnections(int net, int* scanned, bool showBox) {
    int error = 0;
    const std::uint32_t found = _ecNet_ScanSlaves(net, &error);
    if (scanned != nullptr) *scanned = error == 0 ? static_cast<int>(std::min(found, kMaxDcPositions)) : 0;
    if (error != 0 || found < 2) return 0;
    TEcDcTopo topo(std::min(found, kMaxDcPositions));
    for (TEcDcSlvWork& slave : topo.Slaves) _ecNet_DC_ReadSlvEscInfo(net, slave.Position, slave);
    // Leaving here or above does not touch the shared marks, so those of an earlier test stay.
    if (!_ecNet_DC_LatchRecvTimes(net, topo)) return 0;
    return _ecNet_DetectReverseConnections(net, topo, showBox);
}

}  // namespace vexo
