// Register access by position and broadcast for the distributed-clock
// code, the work records' helpers and the port order.

#include <array>
#include <cstdlib>
#include <cstring>

#include "DcMeasure.h"
#include "EcRawDgram.h"
#include "NetRawDgram.h"

namespace vexo {

namespace {

constexpr std::uint32_t kDcDgramTimeout = 3000;

}  // namespace

TEcDcTopo::TEcDcTopo(std::uint32_t count) : Slaves(count) {
    for (std::uint32_t i = 0; i < count; ++i) Slaves[i].Position = static_cast<std::uint16_t>(i);
}

// Empties each line's slave list first, because the lines can be reached only through list_. The
// slaves themselves belong to the topology.
void DcLineList::Clear() {
    for (int i = 0; i < _ecUtl_ListGetCount(&list_); ++i) {
        auto* line = static_cast<TEcDcRedLine*>(_ecUtl_ListGetAt(&list_, i));
        _ecUtl_ListClear(&line->Slaves, true);
    }
    _ecUtl_ListClear(&list_, false);
}

bool _ecNet_ReadRegByPos(int net, std::uint32_t position, std::uint16_t reg, std::uint16_t length, void* data,
                         int* err) {
    // Each slave adds 1 to the address as the datagram passes, and the one that receives 0
    // answers. Position 3 goes out as 0xFFFD and so reaches the fourth slave.
    const auto adp = static_cast<std::uint16_t>(0u - position);
    return _ecNet_SendRcvEcatCmd(net, EcatCmd::APRD, adp, reg, length, data, kDcDgramTimeout, err) != 0;
}

bool _ecNet_WriteRegByPos(int net, std::uint32_t position, std::uint16_t reg, std::uint16_t length,
                          const void* data, int* err) {
    // The datagram hands its answer back into the buffer: write from a copy.
    std::array<std::uint8_t, kMaxRawDgramLen> bytes{};
    // A longer request is refused before anything is sent, and `err` then stays as it was.
    if (length > bytes.size()) return false;
    std::memcpy(bytes.data(), data, length);
    const auto adp = static_cast<std::uint16_t>(0u - position);
    return _ecNet_SendRcvEcatCmd(net, EcatCmd::APWR, adp, reg, length, bytes.data(), kDcDgramTimeout, err) != 0;
}

bool _ecNet_BroadcastWriteReg(int net, std::uint16_t reg, std::uint16_t length, const void* data,
                              std::uint32_t timeout, int* err) {
    // The copy keeps the caller's bytes intact, so RestoreLoopControl can send the same variable
    // twice.
    std::array<std::uint8_t, kMaxRawDgramLen> bytes{};
    if (length > bytes.size()) return false;
    std::memcpy(bytes.data(), data, length);
    return _ecNet_SendRcvEcatCmd(net, EcatCmd::BWR, 0, reg, length, bytes.data(), timeout, err) != 0;
}

int _ecNet_DC_EntryPort(const TEcDcSlvWork& slave) {
    int entry = 0;
    std::uint32_t earliest = 0;
    for (int port = 0; port < kDcPorts; ++port) {
        const std::uint32_t time = slave.Ports[port].RecvTime;
        // A time of 0 means no frame and is skipped. Times of 500, 0, 300 and 300 give port 2, as
        // an equal time does not replace the earlier find.
        if (time != 0 && (earliest == 0 || time < earliest)) {
            earliest = time;
            entry = port;
        }
    }
    return entry;
}

int _ecNet_DC_NextLinkedPort(const TEcDcSlvWork& slave, int port) {
    if (port < 0 || port >= kDcPorts) return kDcPorts;
    // From port 0 the walk looks at 3, 1 and 2; with neighbours on 1 and 2 it returns 1.
    for (int next = DcNextPort(port); next != port; next = DcNextPort(next)) {
        if (slave.Ports[next].Neighbour != nullptr) return next;
    }
    return kDcPorts;
}

int _ecNet_DC_PrevLinkedPort(const TEcDcSlvWork& slave, int port) {
    if (port < 0 || port >= kDcPorts) return 0;
    for (int prev = DcPrevPort(port); prev != port; prev = DcPrevPort(prev)) {
        if (slave.Ports[prev].Neighbour != nullptr) return prev;
    }
    // The same 0 is returned for a linked port 0, so the caller cannot tell the two cases apart by
    // the value.
    return 0;
}

int _ecNet_DC_NextOpenPort(const TEcDcSlvWork& slave, int port) {
    if (port < 0 || port >= kDcPorts) return kDcPorts;
    int next = port;
    // Four steps go once round the order and end on `port` itself: with only port 1 open, a walk
    // from 1 looks at 2, 0, 3 and then 1.
    for (int step = 0; step < kDcPorts; ++step) {
        next = DcNextPort(next);
        if (slave.Ports[next].LoopClosed == 0) return next;
    }
    return kDcPorts;
}

}  // namespace vexo
