// The topology of a network from its slaves' open ports and receive times:
// a depth-first walk over the records in position order that links each
// open port to the slave behind it.

#include "DcMeasure.h"

namespace vexo {

namespace {

constexpr int kVisitOrder[] = {3, 1, 2};

}  // namespace

int _ecNet_DC_BuildTopology(TEcDcTopo& topo, TEcDcSlvWork* parent, std::uint32_t& position) {
    if (position >= topo.Count()) return -1;
    TEcDcSlvWork& self = topo.Slaves[position];
    const int entry = _ecNet_DC_EntryPort(self);
    // Inside a chain connected in reverse: a slave that no longer continues
    // it ends the chain and is handed back to the caller.
    if (topo.ChainCounter > 0) {
        if (topo.ChainCounter >= 2 && (self.OpenPorts < 2 || entry == 0)) {
            if (position > 0) --position;
            topo.ChainCounter = 0;
            return 0;
        }
        ++topo.ChainCounter;
    }
    if (self.Ports[0].LoopClosed == 0) self.Ports[0].Neighbour = parent;
    for (const int port : kVisitOrder) {
        TEcDcPortWork& out = self.Ports[port];
        if (out.LoopClosed != 0) {
            out.Neighbour = nullptr;
            continue;
        }
        if (++position >= topo.Count()) return -1;
        TEcDcSlvWork& child = topo.Slaves[position];
        int result = 0;
        if (self.OpenPorts > 2 && _ecNet_DC_EntryPort(child) != 0) {
            // A chain connected in reverse: it ends at its last slave that has
            // two open ports and a frame entering other than through port 0.
            TEcDcSlvWork* chainEnd = &child;
            for (std::uint32_t next = position + 1; next < topo.Count(); ++next) {
                TEcDcSlvWork& candidate = topo.Slaves[next];
                if (candidate.OpenPorts < 2 || _ecNet_DC_EntryPort(candidate) == 0) break;
                chainEnd = &candidate;
            }
            topo.ChainCounter = 1;
            result = _ecNet_DC_BuildTopology(topo, &self, position);
            topo.ChainCounter = 0;
            out.Neighbour = chainEnd;
            chainEnd->Ports[_ecNet_DC_EntryPort(*chainEnd)].Neighbour = &self;
        } else {
            out.Neighbour = &child;
            result = _ecNet_DC_BuildTopology(topo, &self, position);
        }
        if (result != 0) return result;
    }
    return 0;
}

void _ecNet_DC_BuildTopologyFromRoot(TEcDcTopo& topo) {
    topo.Root = topo.Count() != 0 ? &topo.Slaves[0] : nullptr;
    topo.ChainCounter = 0;
    std::uint32_t position = 0;
    if (topo.Root != nullptr) _ecNet_DC_BuildTopology(topo, nullptr, position);
}

}  // namespace vexo
