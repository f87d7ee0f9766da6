#pragma once
// The driver's own copy of one board command: the caller's header and as
// much of its payload as the mailbox holds. A longer payload keeps its true
// length in the header; only the first kDspMaxCmdPayload bytes are copied
// and posted.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "DspCmdHdr.h"

namespace vexo {

struct DspCommand {
  DspCmdHdr Hdr{};
  std::array<std::uint8_t, kDspMaxCmdPayload> Payload;

  // Payload bytes held (and posted): the header's length cut to the mailbox.
  std::uint16_t PostedBytes() const {
    return static_cast<std::uint16_t>(std::min<std::size_t>(Hdr.DataLen, Payload.size()));
  }
  std::span<const std::uint8_t> PostedPayload() const { return {Payload.data(), PostedBytes()}; }
};

}  // namespace vexo
