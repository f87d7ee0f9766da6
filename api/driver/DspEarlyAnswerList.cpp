/*
 * Stores answers without allocating by moving nodes between two lists: Add fills a spare and
 * appends it to the answers, and DropAged sends old ones back. SparesWanted, Prepare and AddSpares
 * refill the reserve in that order, with the lock released around Prepare.
 */
#include "DspEarlyAnswerList.h"

#include <algorithm>
#include <cstring>

namespace vexo {

std::size_t DspEarlyAnswerList::SparesWanted() const {
  return kMaxEntries - std::min(kMaxEntries, answers_.size() + spares_.size());
}

DspEarlyAnswerList::Nodes DspEarlyAnswerList::Prepare(std::size_t count) {
  Nodes nodes;
  try {
    for (std::size_t i = 0; i < count; ++i) nodes.emplace_back();
  } catch (const std::bad_alloc&) {
    // Fewer spares: a later command tops the reserve up again.
  }
  return nodes;
}

void DspEarlyAnswerList::AddSpares(Nodes& nodes) {
  // Counted again here, since the lists can have grown after SparesWanted was read.
  while (!nodes.empty() && answers_.size() + spares_.size() < kMaxEntries)
    spares_.splice(spares_.end(), nodes, nodes.begin());
}

bool DspEarlyAnswerList::Add(const DspCmdHdr& hdr, std::span<const std::uint8_t> data, std::uint32_t nowMs) {
  if (spares_.empty()) {
    ++dropped_;
    return false;
  }
  DspEarlyAnswer& answer = spares_.front();
  const std::size_t length = std::min(data.size(), answer.Data.size());
  answer.Hdr = hdr;
  // Payload() takes its length from this field, so it must match the bytes copied.
  answer.Hdr.DataLen = static_cast<std::uint16_t>(length);
  if (length != 0) std::memcpy(answer.Data.data(), data.data(), length);
  answer.AddedMs = nowMs;
  answers_.splice(answers_.end(), spares_, spares_.begin());
  return true;
}

bool DspEarlyAnswerList::Contains(std::uint16_t seq) const {
  return std::any_of(answers_.rbegin(), answers_.rend(), [&](const DspEarlyAnswer& a) { return a.Hdr.Seq == seq; });
}

void DspEarlyAnswerList::DropAged(std::uint32_t nowMs, std::uint32_t limitMs) {
  for (auto it = answers_.begin(); it != answers_.end();) {
    const auto next = std::next(it);
    // Unsigned subtraction survives a wrap of the millisecond counter: added at 0xFFFFFF00 and now
    // 0x1000 gives 4352, still under 5000.
    if (static_cast<std::uint32_t>(nowMs - it->AddedMs) >= limitMs) spares_.splice(spares_.end(), answers_, it);
    it = next;
  }
}

DspEarlyAnswerList::Nodes DspEarlyAnswerList::TakeAll() {
  Nodes all;
  all.splice(all.end(), answers_);
  all.splice(all.end(), spares_);
  return all;
}

}  // namespace vexo
