// Redundancy lines: runs of slaves with an open port through which no frame
// passed (the cable of a ring leading back to the board), and stopping their
// ports for a measurement.

#include <cstdlib>
#include <cstring>

#include "Clock.h"
#include "DcMeasure.h"
#include "NetOptions.h"

namespace vexo {

namespace {

constexpr std::uint8_t kNoPort = 0xFF;
constexpr unsigned kBetweenLinesMs = 10;

bool OpenWithoutFrame(const TEcDcPortWork& port) { return port.LoopClosed == 0 && port.RecvTime == 0; }

std::uint8_t HighestOpenWithoutFrame(const TEcDcSlvWork& slave) {
    for (int port = kDcPorts - 1; port >= 0; --port) {
        if (OpenWithoutFrame(slave.Ports[port])) return static_cast<std::uint8_t>(port);
    }
    return kNoPort;
}

std::uint8_t LowestOpenWithoutFrame(const TEcDcSlvWork& slave) {
    for (int port = 0; port < kDcPorts; ++port) {
        if (OpenWithoutFrame(slave.Ports[port])) return static_cast<std::uint8_t>(port);
    }
    return kNoPort;
}

// For ports 1 to 3 this is the next port in frame order. Port 0 and kNoPort both give 0, so the
// result is always a valid index; DcNextPort would instead mask 0xFF to 3 and give 1.
std::uint8_t PairOf(std::uint8_t port) { return port == 3 ? 1 : port == 1 ? 2 : 0; }

// Appends a copy of the completed run to `lines` and empties `run`.
void CompleteLine(TLinkList& run, DcLineList& lines) {
    auto* line = static_cast<TEcDcRedLine*>(std::calloc(1, sizeof(TEcDcRedLine)));
    if (line == nullptr) {
        _ecUtl_ListClear(&run, true);
        return;
    }
    _ecUtl_ListInit(&line->Slaves);
    _ecUtl_ListAppendAll(&line->Slaves, &run);
    // These pointers lead into the topology's slaves, so a line is valid only as long as that
    // topology. A single slave is both first and last: with ports 1 and 3 idle, OpenPort is 3,
    // PairedPort 1 and LastOpenPort 1.
    auto* first = static_cast<TEcDcSlvWork*>(_ecUtl_ListGetAt(&run, 0));
    auto* last = static_cast<TEcDcSlvWork*>(_ecUtl_ListGetAt(&run, _ecUtl_ListGetCount(&run) - 1));
    line->First = first;
    line->OpenPort = HighestOpenWithoutFrame(*first);
    line->PairedPort = PairOf(line->OpenPort);
    line->LastOpenPort = LowestOpenWithoutFrame(*last);
    line->RecvTime0 = first->Ports[0].RecvTime;
    line->RecvTimePaired = first->Ports[line->PairedPort].RecvTime;
    // When the append fails nothing else refers to the new line, so it is freed here.
    if (!_ecUtl_ListAppend(lines.List(), line)) {
        _ecUtl_ListClear(&line->Slaves, true);
        std::free(line);
    }
    _ecUtl_ListClear(&run, true);
}

}  // namespace

int _ecNet_DC_FindRedundLines(TEcDcTopo& topo, DcLineList& lines) {
    lines.Clear();
    TLinkList run;
    _ecUtl_ListInit(&run);
    // Neighbouring slaves with more open than active ports form one run, and the next slave
    // without ends it: if 3, 4 and 6 of eight slaves qualify, the lines are 3-4 and 6. A run that
    // reaches the last slave is completed after the loop.
    for (TEcDcSlvWork& slave : topo.Slaves) {
        if (slave.OpenPorts > slave.ActivePorts) {
            _ecUtl_ListAppend(&run, &slave);
        } else if (_ecUtl_ListGetCount(&run) != 0) {
            CompleteLine(run, lines);
        }
    }
    if (_ecUtl_ListGetCount(&run) != 0) CompleteLine(run, lines);
    return lines.Count();
}

int _ecNet_DC_StopRedundPorts(int net, const TEcDcTopo&, const DcLineList& lines) {
    for (int i = 0; i < lines.Count(); ++i) {
        const TEcDcRedLine* line = lines.At(i);
        if (line == nullptr || line->First == nullptr) continue;
        if (i != 0) win::Sleep(kBetweenLinesMs);
        const auto* last =
            static_cast<const TEcDcSlvWork*>(_ecUtl_ListGetAt(&line->Slaves, _ecUtl_ListGetCount(&line->Slaves) - 1));
        // The port is passed on as a signed number, with -1 in place of the 0xFF marker when the
        // last slave has no such port.
        const std::int32_t lastPort = line->LastOpenPort == kNoPort ? -1 : line->LastOpenPort;
        _ecNet_CloseTwoPorts(net, last != nullptr ? last->Position : line->First->Position, lastPort,
                             line->First->Position, line->PairedPort, nullptr);
    }
    return lines.Count();
}

}  // namespace vexo
