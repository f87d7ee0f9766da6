#pragma once
// The interpolation maps of a network as the shared context shows them
// (IxMapTbl), kept equal to what the board holds. A map command takes its
// place in the table when it is posted, so a move sent right behind it
// (also by a caller that does not wait for answers) already reads the new
// axes; the entry it replaced is kept until the board's outcome arrives,
// and a refusal puts it back. Commands still open on the same map are
// chained: a refusal hands its kept entry on to the next of them.

#include <array>
#include <cstdint>
#include <span>

#include "EcmIxMap.h"
#include "NetCtxtConst.h"
#include "SpinLock.h"

namespace vexo {

class IxMapMirror {
 public:
  // Map commands whose outcome is still open; when more are, the oldest is
  // forgotten (a refusal of it then leaves the table as it is).
  static constexpr std::size_t kOpenCommands = 16;

  explicit IxMapMirror(TEcmIxMap (&table)[kMaxIxMaps]) : table_(table) {}

  // Command `seq` maps `axes` (at most kMaxIxMapAxes) to `map` (below kMaxIxMaps).
  void Posted(std::uint16_t seq, unsigned map, std::span<const std::uint8_t> axes);
  // The board's outcome of command `seq`; any other command is no concern.
  void Answered(std::uint16_t seq, bool refused);

 private:
  struct OpenCommand {
    std::uint16_t seq;
    unsigned map;
    TEcmIxMap replaced;
  };

  TEcmIxMap (&table_)[kMaxIxMaps];
  wdm::SpinLock lock_{wdm::LockRank::Leaf, "map mirror"};
  std::array<OpenCommand, kOpenCommands> open_{};  // oldest first
  std::size_t openCount_ = 0;
};

}  // namespace vexo
