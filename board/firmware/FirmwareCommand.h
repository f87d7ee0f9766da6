#pragma once
// A board command as the firmware took it from a network's mailbox.

#include <cstdint>
#include <span>

#include "DspCmdHdr.h"

namespace sim {

struct FirmwareCommand {
  int network = 0;
  DspCmdHdr header{};  // as the driver posted it
  // The payload bytes the mailbox holds: the header's data length, cut to
  // the mailbox's capacity. Valid only while the handler runs.
  std::span<const std::uint8_t> payload;

  std::uint16_t Code() const { return header.Code; }
  std::uint16_t Target() const { return header.Target(); }
  std::uint16_t Flags() const { return header.Flags(); }
  // Sent with "do not wait": nobody reads an immediate answer.
  bool Unattended() const { return (header.Flags() & vexo::DspCmdFlag::NoWait) != 0; }
};

}  // namespace sim
