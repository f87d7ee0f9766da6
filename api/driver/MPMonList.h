#pragma once
// Torque and deviation monitors of one network: at most one channel per
// axis, shared by every application that has the board open. Each enabled
// channel takes one sample per input cycle from its axis's status record
// and keeps statistics in six sections chosen by the axis's motion state.
//
// Every call but Prepare runs under `Lock`. A node is made before the lock
// is taken and linked by splicing; removed nodes go back to the caller,
// which frees them after the lock is released.

#include <array>
#include <cstdint>
#include <list>
#include <optional>

#include "DriverPool.h"
#include "EcmAxisInfo.h"
#include "SpinLock.h"
#include "VexoEcatRecords.h"

namespace vexo {

struct MPMonSection {
  static constexpr std::uint16_t kDefaultTorqThresh = 1000;
  static constexpr std::uint32_t kDefaultDevThresh = 100000;

  std::uint16_t TorqMax = 0;
  std::uint16_t TorqAvg = 0;
  std::uint16_t TorqThresh = kDefaultTorqThresh;
  std::int64_t TorqTotal = 0;
  std::uint64_t TorqOverCount = 0;
  std::uint32_t DevMax = 0;
  std::uint32_t DevAvg = 0;
  std::uint32_t DevThresh = kDefaultDevThresh;
  std::int64_t DevTotal = 0;
  std::uint64_t DevOverCount = 0;
  std::uint64_t Samples = 0;

  void Add(std::uint16_t torque, std::uint32_t deviation);
  // The transferred fields only; the reserved bytes of `out` stay.
  void CopyTo(TEcmMPMonSectData& out) const;
  void CopyFrom(const TEcmMPMonSectData& in);
};

struct MPMonChannel {
  static constexpr std::size_t kSections = 6;
  using Transfer = std::array<TEcmMPMonSectData, kSections>;

  std::uint16_t Net = 0;
  std::uint16_t Axis = 0;
  std::uint64_t CycleCount = 0;
  std::uint8_t Enable = 0;
  std::array<MPMonSection, kSections> Sections{};

  // Keeps the enable; every section back to its defaults.
  void ResetData();
  // One sample from the axis's status record in `image`.
  void OnInPDO(const std::uint8_t* image, const TEcmAxisInfo& axis);
};
static_assert(sizeof(MPMonChannel::Transfer) == 240);

class MPMonList {
 public:
  using Channels = std::list<MPMonChannel, DriverPoolAllocator<MPMonChannel>>;

  // A one-entry node for `axis` with its data reset; nothing when memory is short.
  static std::optional<Channels> Prepare(std::uint16_t net, std::uint16_t axis);

  wdm::SpinLock Lock{wdm::LockRank::ServiceTable, "axis monitors"};

  MPMonChannel* Find(std::uint16_t axis);
  // Links the node unless the axis already has a channel (node left in place).
  bool Link(Channels& node);
  Channels Take(std::uint16_t axis);
  Channels TakeAll();
  template <class Action>
  void ForEach(Action action) {
    for (MPMonChannel& channel : channels_) action(channel);
  }

  // Per input image, every enabled channel with its axis's table entry.
  void OnInPDO(const std::uint8_t* image, const TEcmAxisInfo (&axes)[kMaxAxes]);

  bool Empty() const { return channels_.empty(); }

 private:
  Channels channels_;
};

}  // namespace vexo
