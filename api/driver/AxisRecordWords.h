#pragma once
// The motion state of an axis's status record in an input image, which the
// driver writes over (the move-pending mark, a refusal). Records lie at any
// byte offset, so the word is copied, never dereferenced in place.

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

}  // namespace vexo::AxisRecordWords
