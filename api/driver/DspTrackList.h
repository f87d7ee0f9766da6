#pragma once
// Board commands of one network whose effect is not yet complete on the
// board, published in the network's context as `NumPendCmds` and
// `PendCmdIdx` for every process that waits for a command index.
//
// Not locked by itself: every call runs under the network's tracked-list
// lock. The entries live in a fixed table (no allocation on the command
// path) in the order of `PendCmdIdx`. Other processes read the published
// list without a lock, so it is changed one slot at a time and never by
// shifting: a new entry is written behind the last one before the count
// grows; a removed entry's slot takes the last entry before the count
// shrinks. An index thus only moves down, and a reader that scans from the
// count down (IsCmdIdxPublished) never misses one that stays tracked.

#include <array>
#include <cstddef>
#include <cstdint>

#include "WdmNetCtxt.h"

namespace vexo {

struct DspTrackEntry {
  bool Answered = false;
  bool Released = false;       // two input cycles have passed since the stamp
  std::uint8_t Net = 0;
  std::uint16_t TimeoutMs = 0;  // the command's parameter
  std::uint16_t Seq = 0;
  std::uint16_t Stamp = 0;  // `LastPDOIdx` of the answer with hold; 0 for none
  std::uint32_t AddedMs = 0;
};

class DspTrackList {
 public:
  static constexpr std::size_t kMaxEntries = kMaxPendCmds;
  // An entry outlives its command's time-out by this much.
  static constexpr std::uint32_t kTimeoutGraceMs = 500;
  // Input cycles an answer with hold keeps its index published.
  static constexpr std::uint32_t kHoldCycles = 2;

  DspTrackList(WdmNetCtxt& ctx, unsigned net) : ctx_(ctx), net_(static_cast<std::uint8_t>(net)) {}

  // False when the list is full (the command is then complete at once for
  // its waiters).
  bool DspTrack_Add(std::uint16_t seq, bool answered, std::uint16_t stamp, std::uint16_t timeoutMs,
                    std::uint32_t nowMs);
  // The first entry of `seq` leaves; false when there is none.
  bool Remove(std::uint16_t seq);
  // The first entry of `seq` is answered and stamped; false when there is none.
  bool SetAnswered(std::uint16_t seq, std::uint16_t stamp);
  // A deferred answer for `seq`: marks the first entry answered and either
  // stamps it with `lastPdoIdx` (hold) or removes it.
  void OnAnswer(std::uint16_t seq, bool hold, std::uint16_t lastPdoIdx);
  // Each input cycle: answered entries stamped two or more cycles ago leave.
  void DspTrack_OnInPDO(std::uint16_t lastPdoIdx);
  // Timer: entries older than their time-out plus the grace leave.
  void DspTrack_Age(std::uint32_t nowMs);
  // Forgets every entry; the published list is left as it is.
  void Clear() { count_ = 0; }
  // Forgets every entry and publishes the empty list.
  void ClearPublished();

  std::size_t Count() const { return count_; }
  const DspTrackEntry& At(std::size_t index) const { return entries_[index]; }

  // Input cycles from `stamp` to `lastPdoIdx`; the counter skips 0 when it wraps.
  static std::uint32_t CyclesSince(std::uint16_t stamp, std::uint16_t lastPdoIdx);

 private:
  void RemoveAt(std::size_t index);
  DspTrackEntry* Find(std::uint16_t seq);

  WdmNetCtxt& ctx_;
  std::uint8_t net_;
  std::size_t count_ = 0;
  std::array<DspTrackEntry, kMaxEntries> entries_{};
};

}  // namespace vexo
