#pragma once
// What the host needs to create one simulated board: the hardware (ID
// switch, networks, window sizes), the firmware's version block and, per
// network, its cycle time and the slaves of its virtual segment.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hw/BoardLayout.h"
#include "SlaveDescription.h"

namespace sim {

// Four 16-bit parts: major, minor, build, revision.
using VersionParts = std::array<std::uint16_t, 4>;

// The firmware version block the library checks against its own version and
// the driver's. The defaults fit library 2.3.3 and driver 2.3.1, which need
// firmware 2.38 or later (library) and 2.36 or later (driver).
struct FirmwareInfo {
  std::uint16_t major = 2;
  std::uint16_t minor = 38;
  VersionParts compatibleLibrary{2, 3, 1, 0};
  VersionParts compatibleDriver{2, 3, 1, 0};
};

struct NetworkDescription {
  std::chrono::microseconds cycleTime{1000};
  // In the order the master's frame reaches them (position order), index 0
  // first; see NetworkTopology for how they may be cabled.
  std::vector<SlaveDescription> slaves{};
  // Timing of every cable and slave that does not give its own, in
  // nanoseconds (see SlaveDescription).
  std::uint32_t cableDelayNs = 50;
  std::uint32_t forwardDelayNs = 300;
  // A cable from a free port of a slave back to the board's second port of
  // the network (cable redundancy); nothing: none.
  std::optional<PortRef> redundancy{};
};

struct BoardDescription {
  // Raw position of the 4-bit board-ID switch as the board reports it (the
  // driver reverses the bit order to get the board number).
  std::uint8_t idSwitch = 0;
  // EtherCAT networks (ports) of the board: 1 or 2.
  int networkCount = 2;
  // PCI subsystem id; nothing: the one its network count gives (0xA552 for
  // two networks, 0xA551 for one). One-network boards may be 0xA55F,
  // 0xA550 or 0xA551 (8, 16 or 32 axes); a two-network board is 0xA552.
  std::optional<std::uint16_t> subsystemId{};
  // Sizes of memory windows 0-3 in bytes; 0 leaves a window out.
  std::array<std::size_t, 4> windowSizes{
      layout::kDefaultWindowSizes[0], layout::kDefaultWindowSizes[1],
      layout::kDefaultWindowSizes[2], layout::kDefaultWindowSizes[3]};
  FirmwareInfo firmware{};
  // Networks beyond networkCount stay empty.
  std::array<NetworkDescription, layout::kMaxNetworks> networks{};
};

// What is wrong with a description, or nothing when a board can be built.
std::optional<std::string> CheckBoardDescription(const BoardDescription& description);

// The built-in board: one two-port board, ID switch 0, port 0 with a
// two-axis servo drive, a one-axis servo drive, a 16-bit digital input
// module, a 16-bit digital output module, a 4-channel analog input module
// and a 2-channel analog output module (analog fields 16-bit signed, -10 to
// 10); port 1 empty.
BoardDescription DefaultBoardDescription();

}  // namespace sim
