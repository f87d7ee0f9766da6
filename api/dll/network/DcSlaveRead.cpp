// Reading a slave's controller and latching the ports' receive times for
// the distributed-clock passes.

#include <algorithm>
#include <array>

#include "Clock.h"
#include "DcMeasure.h"

namespace vexo {

namespace {

constexpr std::uint8_t kMaxFmmusSms = 16;
constexpr std::uint32_t kLatchDgramTimeout = 3000;
constexpr unsigned kAfterLatchMs = 5;

}  // namespace

// Fills one slave's record from register reads by position. Only the EscConfig read may fail
// without ending the call. InfoRead is set once the first block is in, so a false result can still
// leave it at 1 with the later fields not yet filled.
bool _ecNet_DC_ReadSlvEscInfo(int net, std::uint32_t position, TEcDcSlvWork& slave) {
    std::array<std::uint8_t, 12> info{};
    if (!_ecNet_ReadRegByPos(net, position, DcReg::Info, info.size(), info.data(), nullptr)) return false;
    slave.EscType = info[0];
    slave.EscRevision = info[1];
    slave.EscBuild = static_cast<std::uint16_t>(info[2] | (info[3] << 8));
    slave.NumFmmus = std::min(info[4], kMaxFmmusSms);
    slave.NumSms = std::min(info[5], kMaxFmmusSms);
    // Two bits per port, port 0 lowest: a descriptor of 0x0F gives type 3 to ports 0 and 1 and
    // type 0 to ports 2 and 3.
    for (int port = 0; port < kDcPorts; ++port) slave.Ports[port].Type = (info[7] >> (2 * port)) & 3;
    slave.ByteFmmu = info[8] & 0x01;
    slave.DcSupported = (info[8] >> 2) & 1;
    slave.Dc64 = (info[8] >> 3) & 1;
    slave.InfoRead = 1;

    std::array<std::uint8_t, 2> word{};
    slave.EscConfig = _ecNet_ReadRegByPos(net, position, DcReg::EscConfig, 2, word.data(), nullptr)
                          ? static_cast<std::uint16_t>(word[0] | (word[1] << 8))
                          : 0;
    if (!_ecNet_ReadRegByPos(net, position, DcReg::StationAddr, 2, word.data(), nullptr)) return false;
    slave.StaAddr = static_cast<std::uint16_t>(word[0] | (word[1] << 8));
    if (!_ecNet_ReadRegByPos(net, position, DcReg::DlStatus, 2, word.data(), nullptr)) return false;
    slave.OpenPorts = 0;
    for (int port = 0; port < kDcPorts; ++port) {
        TEcDcPortWork& entry = slave.Ports[port];
        // The low byte holds the link bits from bit 4 up; the high byte holds a pair per port,
        // loop closed below communication. A high byte of 0x5A leaves ports 0 and 1 open with
        // communication and closes ports 2 and 3, so OpenPorts ends at 2.
        entry.LinkDetected = (word[0] >> (4 + port)) & 1;
        entry.LoopClosed = (word[1] >> (2 * port)) & 1;
        entry.CommEstablished = (word[1] >> (2 * port + 1)) & 1;
        if (entry.LoopClosed == 0) ++slave.OpenPorts;
    }
    return true;
}

// Latches twice, because one receive time cannot show whether it is fresh: a port counts as passed
// by a frame only when its value changes between the two latches. LoopClosed must already be
// filled in, since it decides which ports are read.
bool _ecNet_DC_LatchRecvTimes(int net, TEcDcTopo& topo) {
    for (int pass = 0; pass < 2; ++pass) {
        const std::array<std::uint8_t, 4> zeros{};
        if (!_ecNet_BroadcastWriteReg(net, DcReg::RecvTimePort0, zeros.size(), zeros.data(), kLatchDgramTimeout,
                                      nullptr)) {
            return false;
        }
        win::Sleep(kAfterLatchMs);
        // Taken again in the second pass, so the reference time kept belongs to the same latch as
        // the port times kept.
        topo.RefTime = 0;
        if (topo.Count() != 0) {
            const std::uint16_t width = topo.Slaves[0].Dc64 != 0 ? 8 : 4;
            std::array<std::uint8_t, 8> ref{};
            if (!_ecNet_ReadRegByPos(net, 0, DcReg::RecvTimeUnit, width, ref.data(), nullptr)) return false;
            // Assembled from the highest byte down. With a width of 4 the upper four bytes of ref
            // stay zero, so the same loop serves both widths.
            for (int i = 7; i >= 0; --i) topo.RefTime = (topo.RefTime << 8) | ref[static_cast<std::size_t>(i)];
        }
        for (TEcDcSlvWork& slave : topo.Slaves) {
            for (int port = 0; port < kDcPorts; ++port) {
                TEcDcPortWork& entry = slave.Ports[port];
                if (entry.LoopClosed != 0) {
                    entry.RecvTime = 0;
                    continue;
                }
                std::array<std::uint8_t, 4> bytes{};
                const auto reg = static_cast<std::uint16_t>(DcReg::RecvTimePort0 + 4 * port);
                if (!_ecNet_ReadRegByPos(net, slave.Position, reg, bytes.size(), bytes.data(), nullptr)) return false;
                const std::uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                            (static_cast<std::uint32_t>(bytes[3]) << 24);
                if (pass == 0) {
                    entry.RecvTime = value;
                } else if (value == entry.RecvTime) {
                    entry.RecvTime = 0;  // the same time twice: no frame passed the port
                } else {
                    // 0 is reserved for a port without a frame, so a changed time that reads 0 is
                    // kept as 1.
                    entry.RecvTime = value != 0 ? value : 1;
                }
            }
        }
    }
    for (TEcDcSlvWork& slave : topo.Slaves) {
        slave.ActivePorts = static_cast<std::int32_t>(
            std::count_if(slave.Ports.begin(), slave.Ports.end(), [](const TEcDcPortWork& p) { return p.RecvTime != 0; }));
    }
    return true;
}

}  // namespace vexo
