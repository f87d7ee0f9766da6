#pragma once
// The words of an axis's status record in an input image that the driver
// writes over: the motion state (the move-pending mark, a refusal, a
// motion cut off) and the two speeds. Records lie at any byte offset, so
// every word is copied, never dereferenced in place.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "EcmAxisInfo.h"
#include "EcmAxisStatus.h"
#include "SharedWord.h"

namespace vexo::AxisRecordWords {

inline constexpr std::size_t kMstOffset = offsetof(TEcmAxisStatus, Mst);

// The motion state of the axis's status record in `image`; null when the
// record's offset would put it outside the image.
inline std::uint8_t* MstOf(std::uint8_t* image, const TEcmAxisInfo& axis) {
  const std::uint16_t offset = LoadShared(axis.StsOfs);
  return offset <= kMaxAxisStsOfs ? image + offset + kMstOffset : nullptr;
}

inline std::int16_t LoadMst(const std::uint8_t* mst) {
  std::int16_t value;
  std::memcpy(&value, mst, sizeof value);
  return value;
}

inline void StoreMst(std::uint8_t* mst, std::int16_t value) { std::memcpy(mst, &value, sizeof value); }

// The command and feedback speeds read 0, where the record holds them
// within the image.
inline void StopSpeeds(std::uint8_t* image, const TEcmAxisInfo& axis) {
  constexpr std::size_t kFrom = offsetof(TEcmAxisStatus, CmdSpd);
  constexpr std::size_t kTo = offsetof(TEcmAxisStatus, FbkSpd) + sizeof(TEcmAxisStatus::FbkSpd);
  const std::size_t offset = LoadShared(axis.StsOfs);
  if (offset + kTo <= kPdoImageSize) std::memset(image + offset + kFrom, 0, kTo - kFrom);
}

}  // namespace vexo::AxisRecordWords
