#pragma once
// The distributed-clock measurement machinery: register access by position,
// reading a slave's controller, latching the ports' receive times,
// redundancy lines and stopping their ports, the topology from the receive
// times, link and propagation delays (or an even spread), writing the
// delays and offsets, and the board's set-up steps (command 27). Each
// register access is one raw datagram (board command 24); all times are
// nanoseconds. The routines return false at the first failed access and
// leave what that means to their caller.

#include <cstdint>

#include "DcWork.h"

namespace vexo {

// --- Register access through one datagram (time-out field 3000).
// Position p is addressed as -p.
bool _ecNet_ReadRegByPos(int net, std::uint32_t position, std::uint16_t reg, std::uint16_t length, void* data,
                         int* err);
bool _ecNet_WriteRegByPos(int net, std::uint32_t position, std::uint16_t reg, std::uint16_t length,
                          const void* data, int* err);
// A broadcast write to every slave.
bool _ecNet_BroadcastWriteReg(int net, std::uint16_t reg, std::uint16_t length, const void* data,
                              std::uint32_t timeout, int* err);

// --- Port order: a frame passes the ports 0, 3, 1, 2 and back to 0.
constexpr int DcNextPort(int port) {
    constexpr int kNext[kDcPorts] = {3, 2, 0, 1};
    return kNext[port & 3];
}
constexpr int DcPrevPort(int port) {
    constexpr int kPrev[kDcPorts] = {2, 3, 1, 0};
    return kPrev[port & 3];
}
// The port with the smallest non-zero receive time (the lower on equal
// times); 0 when no port has one.
int _ecNet_DC_EntryPort(const TEcDcSlvWork& slave);
// From `port` in next-port (previous-port) order, the first other port with
// a neighbour; 4 (0) when the walk comes back or `port` is 4 or more.
int _ecNet_DC_NextLinkedPort(const TEcDcSlvWork& slave, int port);
int _ecNet_DC_PrevLinkedPort(const TEcDcSlvWork& slave, int port);
// From `port` in next-port order, the first port whose loop is open, `port`
// itself last; 4 when none is or `port` is 4 or more.
int _ecNet_DC_NextOpenPort(const TEcDcSlvWork& slave, int port);

// --- Reading and latching.
bool _ecNet_DC_ReadSlvEscInfo(int net, std::uint32_t position, TEcDcSlvWork& slave);
bool _ecNet_DC_LatchRecvTimes(int net, TEcDcTopo& topo);

// --- Redundancy lines. Both return the number of lines.
int _ecNet_DC_FindRedundLines(TEcDcTopo& topo, DcLineList& lines);
int _ecNet_DC_StopRedundPorts(int net, const TEcDcTopo& topo, const DcLineList& lines);

// --- Topology and delays.
// The caller sets the root, the position (0) and the chain counter (0) and
// calls with no parent; 0, or -1 when the positions ran out.
int _ecNet_DC_BuildTopology(TEcDcTopo& topo, TEcDcSlvWork* parent, std::uint32_t& position);
// Builds the whole topology from position 0 as a pass does.
void _ecNet_DC_BuildTopologyFromRoot(TEcDcTopo& topo);
bool _ecNet_DC_CalcLinkDelays(TEcDcSlvWork& slave);
void _ecNet_DC_AccumDelays(TEcDcSlvWork& slave, std::int32_t& accumulator);
bool _ecNet_DC_CalcDelays(TEcDcTopo& topo, bool keepLinkDelays);
std::uint32_t _ecNet_DC_EvenSpreadTotal(const TEcDcTopo& topo);
bool _ecNet_DC_WriteDelays(int net, TEcDcTopo& topo);

// --- The board's set-up steps (command 27).
namespace DcStep {
inline constexpr std::uint8_t Begin = 0;
inline constexpr std::uint8_t EndSuccess = 1;
inline constexpr std::uint8_t EndFailure = 2;
inline constexpr std::uint8_t Hold = 3;
}  // namespace DcStep
// True when the board accepted the step (no sender error and a non-zero
// answer byte); only then are the answer and the error (0) written.
bool _ecNet_DCStepCmd(int net, std::uint8_t step, std::int32_t slaveCount, std::uint8_t* answer, int* err);

// The performance counter in nanoseconds.
std::int64_t _ecNet_DC_GetTimeNs();

}  // namespace vexo
