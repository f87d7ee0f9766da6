/*
 * Turns a trigger set-up into a bounds-checked condition and evaluates it on input images. Compile
 * settles width and position once, and Met relies on that before it lets Value read.
 */
#include "InQueCondition.h"

#include <algorithm>

namespace vexo {

InQueCondition InQueCondition::Compile(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes) {
  InQueCondition condition;
  condition.levelType_ = cfg.TrgLevelType;
  condition.mask_ = cfg.TrgDataMask;
  condition.reference_ = cfg.TrgRefVal;
  const int width = std::clamp<int>(cfg.TrgDataSize, 0, kInQueMaxWatchedBytes);
  condition.width_ = static_cast<std::uint8_t>(width);
  if (width == 0) {
    // With no bytes to read the value is 0, so the condition can be evaluated whatever the
    // position.
    condition.readable_ = true;
  } else if (cfg.TrgDataPdoPos >= 0 && static_cast<std::uint32_t>(cfg.TrgDataPdoPos) + width <= imageBytes) {
    condition.position_ = static_cast<std::uint16_t>(cfg.TrgDataPdoPos);
    condition.readable_ = true;
  }
  return condition;
}

std::int32_t InQueCondition::Value(const std::uint8_t* image) const {
  std::uint32_t value = 0;
  // Bytes 0x34, 0x12 give 0x1234. Narrow values are not sign-extended: two bytes of 0xFF compare
  // as 65535, not -1.
  for (unsigned byte = 0; byte < width_; ++byte) value |= std::uint32_t{image[position_ + byte]} << (8 * byte);
  if (mask_ != 0) value &= mask_;
  return static_cast<std::int32_t>(value);
}

bool InQueCondition::Met(const std::uint8_t* image, std::uint32_t evaluation, std::int32_t& edgeReference) const {
  if (!readable_) return false;
  const std::int32_t value = Value(image);
  switch (static_cast<InQueLevel>(levelType_)) {
    case InQueLevel::Equal: return value == reference_;
    case InQueLevel::Greater: return value > reference_;
    case InQueLevel::GreaterEqual: return value >= reference_;
    case InQueLevel::Less: return value < reference_;
    case InQueLevel::LessEqual: return value <= reference_;
    case InQueLevel::Rising:
    case InQueLevel::Falling:
      // The edge is measured from this first value, not from the previous cycle. Rising with
      // reference 10 and first value 4 is met at 12, but not at 10.
      if (evaluation <= 1) {
        edgeReference = value;
        return false;
      }
      return static_cast<InQueLevel>(levelType_) == InQueLevel::Rising
                 ? edgeReference < reference_ && reference_ < value
                 : edgeReference > reference_ && reference_ > value;
  }
  return false;
}

}  // namespace vexo
