/*
 * Keeps commands in a fixed table and mirrors their numbers and count into the shared context. A
 * command enters through DspTrack_Add and leaves by request, by answer, after its hold cycles or
 * by age. Those removals go through RemoveAt, which keeps table and published slots at the same
 * index.
 */
#include "DspTrackList.h"

#include "SharedWord.h"

namespace vexo {

std::uint32_t DspTrackList::CyclesSince(std::uint16_t stamp, std::uint16_t lastPdoIdx) {
  // Because the counter goes from 0xFFFF to 1, a wrap spans 0xFFFF steps: stamp 0xFFFE and index 2
  // give 3.
  return lastPdoIdx >= stamp ? std::uint32_t{lastPdoIdx} - stamp : std::uint32_t{lastPdoIdx} + 0xFFFF - stamp;
}

bool DspTrackList::DspTrack_Add(std::uint16_t seq, bool answered, std::uint16_t stamp, std::uint16_t timeoutMs,
                                std::uint32_t nowMs) {
  if (count_ >= kMaxEntries) return false;
  entries_[count_] = DspTrackEntry{answered, false, net_, timeoutMs, seq, stamp, nowMs};
  // Slot first, count last: a reader that sees the new count sees the slot.
  StoreShared(ctx_.PendCmdIdx[count_], seq);
  ++count_;
  StoreShared(ctx_.NumPendCmds, static_cast<std::uint16_t>(count_));
  return true;
}

void DspTrackList::ClearPublished() {
  count_ = 0;
  StoreShared(ctx_.NumPendCmds, std::uint16_t{0});
}

void DspTrackList::RemoveAt(std::size_t index) {
  // Needs an index below count_; an empty table would underflow here. Removing 5 from 5, 7, 9
  // publishes 9, 7, 9 and then count 2, so 9 is briefly seen twice but never absent.
  const std::size_t last = count_ - 1;
  if (index != last) {
    entries_[index] = entries_[last];
    StoreShared(ctx_.PendCmdIdx[index], entries_[index].Seq);
  }
  count_ = last;
  StoreShared(ctx_.NumPendCmds, static_cast<std::uint16_t>(count_));
}

DspTrackEntry* DspTrackList::Find(std::uint16_t seq) {
  for (std::size_t i = 0; i < count_; ++i)
    if (entries_[i].Seq == seq) return &entries_[i];
  return nullptr;
}

bool DspTrackList::Remove(std::uint16_t seq) {
  DspTrackEntry* entry = Find(seq);
  if (entry == nullptr) return false;
  RemoveAt(static_cast<std::size_t>(entry - entries_.data()));
  return true;
}

bool DspTrackList::SetAnswered(std::uint16_t seq, std::uint16_t stamp) {
  DspTrackEntry* entry = Find(seq);
  if (entry == nullptr) return false;
  entry->Answered = true;
  entry->Stamp = stamp;
  return true;
}

void DspTrackList::OnAnswer(std::uint16_t seq, bool hold, std::uint16_t lastPdoIdx) {
  if (hold) {
    SetAnswered(seq, lastPdoIdx);
  } else if (DspTrackEntry* entry = Find(seq)) {
    RemoveAt(static_cast<std::size_t>(entry - entries_.data()));
  }
}

// Walks from the last entry down, so that the entry moved into a freed slot
// has been looked at already.
void DspTrackList::DspTrack_OnInPDO(std::uint16_t lastPdoIdx) {
  for (std::size_t i = count_; i-- > 0;) {
    DspTrackEntry& entry = entries_[i];
    // Stamp 0 means no hold is running, so such an entry waits for its answer or its age.
    if (entry.Stamp == 0 || CyclesSince(entry.Stamp, lastPdoIdx) < kHoldCycles) continue;
    entry.Released = true;
    if (entry.Answered) RemoveAt(i);
  }
}

void DspTrackList::DspTrack_Age(std::uint32_t nowMs) {
  for (std::size_t i = count_; i-- > 0;) {
    const DspTrackEntry& entry = entries_[i];
    // The unsigned difference stays right when the millisecond counter wraps between adding and
    // now.
    if (static_cast<std::uint32_t>(nowMs - entry.AddedMs) >= std::uint32_t{entry.TimeoutMs} + kTimeoutGraceMs)
      RemoveAt(i);
  }
}

}  // namespace vexo
