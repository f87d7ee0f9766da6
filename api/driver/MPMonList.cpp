/*
 * Turns each input image into running torque and deviation statistics. The list pairs each channel
 * with its axis's table entry; the channel checks the entry and the status record, derives two
 * magnitudes and adds them to two or three sections. Channels enter as ready-made nodes and leave
 * the same way, so linking and taking only move nodes between lists.
 */
#include "MPMonList.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "EcmAxisStatus.h"
#include "SharedWord.h"

namespace vexo {

namespace {

// Sections by motion state: moving at constant speed, decelerating and
// accelerating each have one, all three together one, idle one, and every
// sample the last. Other states are not recorded.
constexpr std::size_t kSectMst1 = 0;
constexpr std::size_t kSectMst3 = 1;
constexpr std::size_t kSectMst2 = 2;
constexpr std::size_t kSectMoving = 3;
constexpr std::size_t kSectIdle = 4;
constexpr std::size_t kSectAll = 5;

// The record up to and with the torque must lie inside the image.
constexpr std::size_t kSampledBytes = offsetof(TEcmAxisStatus, Torq) + sizeof(std::int16_t);

// Copied bytewise, because a record may start at any offset and its fields need not be aligned.
template <class T>
T Read(const std::uint8_t* record, std::size_t offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

// Samples is counted first, so a fresh section divides by 1, not 0. Averages are cut to whole
// numbers: torques 10 and 15 give 25 / 2 = 12. A value equal to its threshold is not counted as
// over.
void MPMonSection::Add(std::uint16_t torque, std::uint32_t deviation) {
  ++Samples;
  if (torque > TorqMax) TorqMax = torque;
  TorqTotal += torque;
  TorqAvg = static_cast<std::uint16_t>(TorqTotal / static_cast<std::int64_t>(Samples));
  if (torque > TorqThresh) ++TorqOverCount;
  if (deviation > DevMax) DevMax = deviation;
  DevTotal += deviation;
  DevAvg = static_cast<std::uint32_t>(DevTotal / static_cast<std::int64_t>(Samples));
  if (deviation > DevThresh) ++DevOverCount;
}

void MPMonSection::CopyTo(TEcmMPMonSectData& out) const {
  out.TorqMax = TorqMax;
  out.TorqAvg = TorqAvg;
  out.TorqOverCount = TorqOverCount;
  out.DevMax = DevMax;
  out.DevAvg = DevAvg;
  out.DevOverCount = DevOverCount;
  out.Samples = Samples;
}

void MPMonSection::CopyFrom(const TEcmMPMonSectData& in) {
  TorqMax = in.TorqMax;
  TorqAvg = in.TorqAvg;
  TorqOverCount = in.TorqOverCount;
  DevMax = in.DevMax;
  DevAvg = in.DevAvg;
  DevOverCount = in.DevOverCount;
  Samples = in.Samples;
}

// The thresholds are part of the sections, so they too return to 1000 and 100000.
void MPMonChannel::ResetData() {
  CycleCount = 0;
  Sections.fill(MPMonSection{});
}

void MPMonChannel::OnInPDO(const std::uint8_t* image, const TEcmAxisInfo& axis) {
  if (Enable == 0 || Axis >= kMaxAxes) return;
  // Counted before the record is checked, so cycles without a usable sample still show here.
  ++CycleCount;
  // The table lies in memory every application can write: bounded here.
  const std::uint16_t offset = LoadShared(axis.StsOfs);
  // The offset was loaded once, so the value checked here is the one used, even if an application
  // rewrites the table meanwhile.
  if (std::size_t{offset} + kSampledBytes > kPdoImageSize) return;
  const std::uint8_t* record = image + offset;
  if (Read<std::uint8_t>(record, offsetof(TEcmAxisStatus, RecType)) == 0) return;
  if ((Read<std::uint16_t>(record, offsetof(TEcmAxisStatus, Flg)) & AxisSts::kFlgServoOn) == 0) return;

  const std::int16_t rawTorque = Read<std::int16_t>(record, offsetof(TEcmAxisStatus, Torq));
  // Negated as int, so -32768 becomes 32768, which still fits 16 bits.
  const auto torque = static_cast<std::uint16_t>(rawTorque < 0 ? -rawTorque : rawTorque);
  // Counts wrap at 32 bits; the deviation is their distance.
  const auto difference = static_cast<std::int32_t>(Read<std::uint32_t>(record, offsetof(TEcmAxisStatus, CmdCnt)) -
                                                    Read<std::uint32_t>(record, offsetof(TEcmAxisStatus, FbkCnt)));
  // Command 5 and feedback 0xFFFFFFFB give 10. Negating unsigned keeps the most negative
  // difference defined: it becomes 2^31.
  const std::uint32_t deviation =
      difference < 0 ? 0u - static_cast<std::uint32_t>(difference) : static_cast<std::uint32_t>(difference);

  std::size_t section;
  // State 3 adds to sections 1, 3 and 5, state 0 to sections 4 and 5. States 2 and 3 are not in
  // section order.
  switch (Read<std::int16_t>(record, offsetof(TEcmAxisStatus, Mst))) {
    case 0: section = kSectIdle; break;
    case 1: section = kSectMst1; break;
    case 2: section = kSectMst2; break;
    case 3: section = kSectMst3; break;
    default: return;
  }
  Sections[section].Add(torque, deviation);
  if (section != kSectIdle) Sections[kSectMoving].Add(torque, deviation);
  Sections[kSectAll].Add(torque, deviation);
}

std::optional<MPMonList::Channels> MPMonList::Prepare(std::uint16_t net, std::uint16_t axis) {
  try {
    Channels node;
    MPMonChannel& channel = node.emplace_back();
    channel.Net = net;
    channel.Axis = axis;
    return node;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

MPMonChannel* MPMonList::Find(std::uint16_t axis) {
  for (MPMonChannel& channel : channels_)
    if (channel.Axis == axis) return &channel;
  return nullptr;
}

// On success the splice leaves `node` empty.
bool MPMonList::Link(Channels& node) {
  if (node.empty() || Find(node.front().Axis) != nullptr) return false;
  channels_.splice(channels_.end(), node);
  return true;
}

MPMonList::Channels MPMonList::Take(std::uint16_t axis) {
  Channels taken;
  for (auto it = channels_.begin(); it != channels_.end(); ++it) {
    if (it->Axis == axis) {
      taken.splice(taken.end(), channels_, it);
      // The iterator now belongs to `taken`, so the walk must end here.
      break;
    }
  }
  return taken;
}

MPMonList::Channels MPMonList::TakeAll() { return std::exchange(channels_, Channels{}); }

void MPMonList::OnInPDO(const std::uint8_t* image, const TEcmAxisInfo (&axes)[kMaxAxes]) {
  // Prepare accepts any axis number, so the bound must be tested before the table is indexed.
  for (MPMonChannel& channel : channels_)
    if (channel.Axis < kMaxAxes) channel.OnInPDO(image, axes[channel.Axis]);
}

}  // namespace vexo
