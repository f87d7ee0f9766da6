#pragma once
// The level condition of the input capture, shared by the start and stop
// triggers of a channel and by a network's common triggers: a watched value
// of 0 to 4 bytes read little-endian from the input image, masked, and
// compared with a reference as signed 32-bit numbers.
//
// A set-up from a caller is compiled into a condition once, when it is
// stored: the watched bytes are checked against the image there, so the
// cycle reads them without further tests. Watched bytes that do not lie
// inside the image make a condition that is never met.

#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

enum class InQueLevel : std::uint8_t {
  Equal = 0,
  Greater = 1,
  GreaterEqual = 2,
  Less = 3,
  LessEqual = 4,
  Rising = 5,   // first value below the reference, the value now above it
  Falling = 6,  // first value above the reference, the value now below it
};

// Trigger states of channels and common triggers.
inline constexpr std::uint8_t kInQueNotMet = 0;
inline constexpr std::uint8_t kInQueHolding = 1;
inline constexpr std::uint8_t kInQueFired = 2;

// Trigger modes of a `TEcInQueTrgCfg`.
inline constexpr std::uint8_t kInQueModeNone = 0;
inline constexpr std::uint8_t kInQueModeCommon = 1;
inline constexpr std::uint8_t kInQueModeTimer = 2;
inline constexpr std::uint8_t kInQueModeLevel = 3;

inline constexpr unsigned kInQueMaxWatchedBytes = 4;

class InQueCondition {
 public:
  InQueCondition() = default;
  // The condition of `cfg` (its first 16 bytes) on an image whose first
  // `imageBytes` bytes are valid. A watched width above 4 reads 4 bytes, a
  // width of 0 or below reads none (the value is 0).
  static InQueCondition Compile(const TEcInQueTrgCfg& cfg, std::uint32_t imageBytes);

  // Whether the condition is met on `image` in the evaluation numbered
  // `evaluation` (1 for the first). The edge types keep the value of the
  // first evaluation in `edgeReference` (evaluations 0 and 1) and are not
  // met then.
  bool Met(const std::uint8_t* image, std::uint32_t evaluation, std::int32_t& edgeReference) const;

  std::int32_t Reference() const { return reference_; }

 private:
  std::int32_t Value(const std::uint8_t* image) const;

  std::uint8_t levelType_ = 0;
  bool readable_ = false;
  std::uint8_t width_ = 0;
  std::uint16_t position_ = 0;
  std::uint32_t mask_ = 0;
  std::int32_t reference_ = 0;
};

}  // namespace vexo
