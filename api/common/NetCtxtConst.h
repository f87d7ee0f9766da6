#pragma once
// Sizes of the per-network shared blocks and their tables, the input-address
// bias, and the bounds every reader applies to counts and indexes it finds
// in the shared context (another process or the driver may have written
// anything there).

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace vexo {

inline constexpr std::size_t kPdoImageSize = 2048;      // InPDOImage, OutPDOImage
inline constexpr std::size_t kWdmNetCtxtSize = 354744;  // WdmNetCtxt
inline constexpr unsigned kNetsPerBoard = 2;            // contexts per board device, one per port
inline constexpr std::uint16_t kTwoPortDevSubsysId = 0xA552;  // PCI subsystem id of a two-port board

inline constexpr unsigned kMaxSlaves = 1000;
inline constexpr unsigned kMaxAxes = 64;
inline constexpr unsigned kMaxPdoSects = 16;     // per direction
inline constexpr unsigned kMaxChanMaps = 256;    // per map type
inline constexpr unsigned kMaxIxMaps = 32;
inline constexpr unsigned kMaxIxMapAxes = 32;
inline constexpr unsigned kNumLmChans = 8;
inline constexpr unsigned kNumPtmChans = 8;
inline constexpr unsigned kMaxPendCmds = 1000;
inline constexpr unsigned kNumEscPorts = 4;
inline constexpr unsigned kNumPdoUnits = 8;      // PDO unit descriptors per slave

// Input-side logical addresses carry this bias: 10000 to 12047 are input
// bytes 0 to 2047. Output-side addresses are plain offsets.
inline constexpr unsigned kInputAddrBias = 10000;

constexpr bool IsInputAddr(unsigned addr) {
    return addr >= kInputAddrBias && addr < kInputAddrBias + kPdoImageSize;
}
constexpr unsigned InputAddrToOffset(unsigned addr) { return addr - kInputAddrBias; }

// True when `size` bytes from `offset` lie inside a process image.
constexpr bool FitsInImage(std::size_t offset, std::size_t size) {
    return offset <= kPdoImageSize && size <= kPdoImageSize - offset;
}

// A count read from the shared context, cut to the table it counts.
constexpr unsigned BoundedCount(unsigned count, unsigned tableSize) { return std::min(count, tableSize); }

// The 16-bit counters of the context (DspCmdSeq, LastPDOIdx) skip 0 on wrap.
constexpr std::uint16_t NextCounter16(std::uint16_t value) {
    return value == 0xFFFF ? std::uint16_t{1} : static_cast<std::uint16_t>(value + 1);
}

}  // namespace vexo
