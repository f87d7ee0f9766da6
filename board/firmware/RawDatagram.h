#pragma once
// Raw EtherCAT datagrams (board command 24) over the virtual slaves' memory.
// Each datagram travels in a frame of its own: the network's distributed
// clocks see it pass (VirtualNetwork::BeginFrame, EndFrame).
// The payload is a RawDatagramHeader and `Len` data bytes; every kind that
// writes (the writes, the read-writes and the read-multiple-writes) writes
// the caller's data, and the answer is the header with the data the
// datagram brought back.
//
//   position-addressed (APRD, APWR, APRW, ARMW): the slave at line position
//       -Adp among the present slaves;
//   station-addressed (FPRD, FPWR, FPRW, FRMW): the first present slave
//       whose station address (register 0x0010) is Adp;
//   broadcast (BRD, BWR, BRW): every present slave; reads OR the slaves'
//       bytes into the data;
//   logical (LRD, LWR, LRW): the 32-bit logical address Adp | Ado << 16
//       through the slaves' mappings: input mappings are read, output
//       mappings written;
//   ARMW, FRMW: the addressed slave is read, the slaves before it in the
//       line write the caller's data, the slaves after it the data read.
//
// The working counter counts as EtherCAT does: 1 per slave read, 1 per
// slave written, 3 per slave read and written (logical: 1 for reading, 2
// for writing). A datagram with working counter 0 - no slave answered, or
// the register range lies beyond the addressed slave's memory - is refused
// with result::kNoSlaveAnswered and changes nothing.

#include <cstddef>
#include <cstdint>
#include <span>

#include "EcRawDgram.h"
#include "slaves/VirtualNetwork.h"

namespace sim {

using RawDatagramHeader = vexo::TEcRawDgramHeader;
inline constexpr std::uint16_t kMaxDatagramData = vexo::kMaxRawDgramLen;
namespace ecat = vexo::EcatCmd;

// Runs one datagram: `data` (header.Len bytes) holds the caller's data and
// receives the reply. Returns the working counter; with 0 no slave was
// changed. An unknown command gives 0.
std::uint16_t RunDatagram(VirtualNetwork& network, const RawDatagramHeader& header, std::span<std::uint8_t> data);

}  // namespace sim
