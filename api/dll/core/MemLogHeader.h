#pragma once
// Layout of the shared memory log "VECAT_MEMLOG_PRNBUF": a 28-byte header
// and the ring of trace text behind it. Little-endian; the mapping starts on
// a page, so the 64-bit fields are naturally aligned.

#include <cstddef>
#include <cstdint>

namespace vexo {

inline constexpr const char* kMemLogMappingName = "VECAT_MEMLOG_PRNBUF";
inline constexpr const char* kMemLogMutexName = "VexoECAT_SDK_MEMLOG_MUTEX";

struct TMemLogHeader {
  std::uint64_t capacity;  // bytes of the ring: mapping size - 28
  std::uint64_t total;     // bytes appended since creation or the last dump
  std::uint64_t reserved;  // zero
  std::uint32_t flags;     // kMemLogDumping
};
inline constexpr std::uint32_t kMemLogDumping = 0x1;  // appends are dropped

// The ring begins right behind the 28 header bytes (the struct's size has
// trailing padding that the layout does not have).
inline constexpr std::size_t kMemLogHeaderBytes = 28;
static_assert(offsetof(TMemLogHeader, capacity) == 0);
static_assert(offsetof(TMemLogHeader, total) == 8);
static_assert(offsetof(TMemLogHeader, reserved) == 16);
static_assert(offsetof(TMemLogHeader, flags) == 24);
static_assert(offsetof(TMemLogHeader, flags) + sizeof(std::uint32_t) == kMemLogHeaderBytes);

}  // namespace vexo
