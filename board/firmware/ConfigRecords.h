#pragma once
// The configuration records as the board stores them (the packed wire
// records every side shares) and the board's reading aids for them: table
// sizes, the slave record's bit fields and the walk over its PDO
// assignment area.

#include <cstddef>
#include <cstdint>
#include <span>

#include "VexoEcatRecords.h"

namespace sim::cfg {

inline constexpr std::size_t kMaxPdoSections = 16;    // per direction
inline constexpr std::size_t kMaxSlaves = 1000;
inline constexpr std::size_t kMaxChanMaps = 256;      // per map type
inline constexpr std::size_t kMapTypes = 4;           // 0 DI, 1 DO, 2 AI, 3 AO
inline constexpr std::uint8_t kMotionSectionType = 4;  // input section holding the axes' status records

// Bytes of a channel map of `type` (0-3): digital maps 8, analog maps 16.
constexpr std::size_t ChanMapSize(std::uint8_t type) { return type <= 1 ? sizeof(TEcDioChanMap) : sizeof(TEcAioChanMap); }

// Fields of TEcSlaveCfg::SlvCfgBits.
constexpr unsigned AxisType(const TEcSlaveCfg& slave) { return (slave.SlvCfgBits >> 8) & 0xFu; }
inline constexpr std::uint32_t kAliasModeShift = 20;
inline constexpr std::uint32_t kAliasSizeShift = 22;
inline constexpr std::uint32_t kNumSmShift = 12;
inline constexpr std::uint32_t kAxisTypeShift = 8;
inline constexpr std::uint32_t kInMailboxSmShift = 4;

// FMMU types.
inline constexpr std::uint8_t kFmmuRead = 1;   // slave memory into the input image
inline constexpr std::uint8_t kFmmuWrite = 2;  // output image into slave memory

// Calls `visit(value)` for every PDO object index the record assigns, never
// reading past the assignment area (an object claiming more values than
// the area holds is cut at its end).
template <class Visit>
void ForEachAssignedPdo(const TEcSlaveCfg& slave, Visit&& visit) {
  const std::span<const std::uint8_t> area(slave.PdoAssign);
  std::size_t position = 0;
  for (unsigned object = 0; object < slave.NumPdoAssObjs && position + 2 <= area.size(); ++object) {
    const std::size_t wanted = std::size_t{area[position + 1]} * 2;
    position += 2;
    const std::size_t inside = wanted < area.size() - position ? wanted : (area.size() - position) & ~std::size_t{1};
    for (std::size_t at = position; at < position + inside; at += 2) {
      visit(static_cast<std::uint16_t>(area[at] | (area[at + 1] << 8)));
    }
    position += wanted;
  }
}

}  // namespace sim::cfg
