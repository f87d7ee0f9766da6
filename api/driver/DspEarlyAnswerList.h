#pragma once
// Deferred answers that reached the DPC before their request could be
// completed, newest last. Not locked by itself: every call but Prepare runs
// under the network's early-answer lock. The DPC may not allocate, so the
// list takes its nodes from a reserve filled at passive level (Prepare +
// AddSpares): at start, and topped up before a command is posted should
// memory have been short. Matched and aged answers go back to the reserve.
// Answers and reserve together make up kMaxEntries nodes, so an answer is
// dropped only when the list is full.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <span>

#include "DriverPool.h"
#include "DspCmdHdr.h"

namespace vexo {

struct DspEarlyAnswer {
  DspCmdHdr Hdr{};  // data length cut to kDspMaxAnswerData
  std::array<std::uint8_t, kDspMaxAnswerData> Data;
  std::uint32_t AddedMs = 0;

  std::span<const std::uint8_t> Payload() const { return {Data.data(), Hdr.DataLen}; }
};

class DspEarlyAnswerList {
 public:
  using Nodes = std::list<DspEarlyAnswer, DriverPoolAllocator<DspEarlyAnswer>>;
  static constexpr std::size_t kMaxEntries = 1000;
  static constexpr std::uint32_t kAnswerTimeoutMs = 5000;

  // Nodes missing from the reserve right now.
  std::size_t SparesWanted() const;
  // `count` fresh nodes (fewer when memory is short). No lock held.
  static Nodes Prepare(std::size_t count);
  // Adds prepared nodes to the reserve; what does not fit stays in `nodes`.
  void AddSpares(Nodes& nodes);

  // Stores an answer in a reserve node; false (dropped, and counted) when
  // the reserve is empty.
  bool Add(const DspCmdHdr& hdr, std::span<const std::uint8_t> data, std::uint32_t nowMs);
  // Answers dropped since the device was created.
  std::uint64_t Dropped() const { return dropped_; }
  bool Contains(std::uint16_t seq) const;

  // Walks the answers from the newest to the oldest; the first one for
  // which `claim` returns true is unlinked and returned (empty: none).
  template <class Claim>
  Nodes TakeClaimed(Claim&& claim) {
    Nodes taken;
    for (auto it = answers_.end(); it != answers_.begin();) {
      --it;
      if (claim(*it)) {
        taken.splice(taken.end(), answers_, it);
        break;
      }
    }
    return taken;
  }
  // Gives nodes taken with TakeClaimed back to the reserve.
  void Recycle(Nodes& nodes) { spares_.splice(spares_.end(), nodes); }

  // Drops the answers added `limitMs` or more before `nowMs`.
  void DropAged(std::uint32_t nowMs, std::uint32_t limitMs = kAnswerTimeoutMs);
  // Unlinks every answer and the reserve (the caller frees them unlocked).
  Nodes TakeAll();

  std::size_t Count() const { return answers_.size(); }

 private:
  Nodes answers_;
  Nodes spares_;
  std::uint64_t dropped_ = 0;
};

}  // namespace vexo
