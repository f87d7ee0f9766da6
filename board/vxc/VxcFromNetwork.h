#pragma once
// The saved configuration an outside configuration tool writes for a
// simulated network: one slave record per slave of the line, with the
// process data where the default layout (or the description's mappings)
// puts them, drive axes numbered in line order, the channel maps of the
// I/O modules and the motion status section behind the inputs.
//
//   output section 0: every slave's outputs (type 1), from image byte 0;
//   input section 0:  every slave's inputs (type 1), from the input bias;
//   input section 1:  the motion status section (type 4) right behind the
//                     inputs, sized for the drive axes' records of type 0
//                     (only when the network has drive axes);
//   slave record i:   station address = the description's, else first
//                     axis + 1 for a drive (its first axis in line order),
//                     0x1001 + i (or the next free one above) otherwise; a
//                     drive's first axis is its address's low byte less one;
//                     alias
//                     mode 1, size 2 in register 0x0012 with the
//                     description's alias; SM0/SM1 mailbox for drives,
//                     SM2 outputs and SM3 inputs; one FMMU per mapping;
//                     drives assign receive PDOs to SM2 and transmit PDOs to
//                     SM3, one per axis;
//   channel maps:     a DI map per digital-input module, a DO map per
//                     digital-output module (8, 16 or 32 channels each,
//                     numbered on in line order), an AI or AO map per
//                     analog channel with the module's field (12 or 16 bits
//                     packed from the module's first bit), data type and
//                     scale (range or gain);
//   ESC data:         one empty block per slave.
// The records are written as the library sends them (normalised), so that
// a file downloaded verifies equal.

#include <cstdint>

#include "BoardDescription.h"
#include "vxc/VxcFile.h"

namespace sim {

struct VxcTarget {
  VxcVersion version = kNewestVxcVersion;
  // Board number (the ID switch read the driver's way) and port; the file
  // names its network by them, so it loads with either network numbering.
  int boardNumber = 0;
  int port = 0;
};

// Throws std::invalid_argument when the network's process data and motion
// status section do not fit its images, when two slaves would have one
// station address, and when a drive's station address puts its axes outside
// 0-63 or onto another drive's.
VxcNetwork DescribeVxc(const NetworkDescription& network, const VxcTarget& target = {});

// The board number an ID switch gives (its four bits reversed).
int BoardNumberOf(std::uint8_t idSwitch);

// The type of the PDO logic sections holding slaves' process data.
inline constexpr std::uint8_t kSlaveDataSectionType = 1;

}  // namespace sim
