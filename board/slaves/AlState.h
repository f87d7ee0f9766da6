#pragma once
// EtherCAT AL states as the board reports them, and the path a slave's state
// machine takes from one state to another.

#include <cstdint>

namespace sim::al {

inline constexpr std::uint8_t kInit = 1;
inline constexpr std::uint8_t kPreOp = 2;
inline constexpr std::uint8_t kBoot = 3;
inline constexpr std::uint8_t kSafeOp = 4;
inline constexpr std::uint8_t kOp = 8;
// Set in a slave's AL status (and its state byte) when it refused a change.
inline constexpr std::uint8_t kErrorBit = 0x10;
inline constexpr std::uint8_t kStateMask = 0x0F;

constexpr bool IsState(std::uint8_t state) {
  return state == kInit || state == kPreOp || state == kBoot || state == kSafeOp || state == kOp;
}

// Where a state stands among the others when the lowest is looked for:
// INIT, BOOT, PRE-OP, SAFE-OP, OP; anything else below them all.
constexpr int Rank(std::uint8_t state) {
  switch (state) {
    case kInit: return 1;
    case kBoot: return 2;
    case kPreOp: return 3;
    case kSafeOp: return 4;
    case kOp: return 5;
    default: return 0;
  }
}

// Inputs flow in SAFE-OP and OP.
constexpr bool ExchangesInputs(std::uint8_t state) { return state == kSafeOp || state == kOp; }

// The next state on the way from `from` to `to` (both valid states): up
// through INIT, PRE-OP, SAFE-OP, OP one at a time; down in one step; BOOT
// only from and to INIT.
constexpr std::uint8_t NextStep(std::uint8_t from, std::uint8_t to) {
  if (from == to) return to;
  if (from == kBoot || to == kBoot) return from == kInit ? kBoot : kInit;
  if (to < from) return to;
  switch (from) {
    case kInit:
      return kPreOp;
    case kPreOp:
      return kSafeOp;
    default:
      return kOp;
  }
}

}  // namespace sim::al
