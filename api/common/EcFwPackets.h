#pragma once
// Payloads of the board commands that move a firmware image: 500 streams
// the image to the board's flash chunk by chunk and ends with the image's
// information block; 501 reads the information block or one chunk of the
// stored image back, answered in place.

#include <cstddef>
#include <cstdint>

#include "VexoEcatRecords.h"

namespace vexo {

namespace FwCmd {
inline constexpr std::uint16_t Download = 500;
inline constexpr std::uint16_t Upload = 501;
}  // namespace FwCmd

inline constexpr std::size_t kFwChunkBytes = 256;

// Phases of a download packet.
namespace FwDnldPhase {
inline constexpr std::uint8_t FirstChunk = 0;
inline constexpr std::uint8_t NextChunk = 1;
inline constexpr std::uint8_t LastChunk = 2;  // the read that gave it reached the end of the file
inline constexpr std::uint8_t FileInfo = 3;   // the information block: the image is complete
}  // namespace FwDnldPhase

struct TEcFwDnldPacket {
    std::uint8_t Phase;
    std::uint8_t Reserved;
    std::uint16_t Count;  // valid bytes of Data: 1-256 for a chunk, 168 for the information block
    std::uint8_t Data[kFwChunkBytes];
};
static_assert(sizeof(TEcFwDnldPacket) == 260);
static_assert(offsetof(TEcFwDnldPacket, Phase) == 0);
static_assert(offsetof(TEcFwDnldPacket, Count) == 2);
static_assert(offsetof(TEcFwDnldPacket, Data) == 4);

// Requests of an upload packet.
namespace FwUpldRequest {
inline constexpr std::uint8_t FileInfo = 0;
inline constexpr std::uint8_t Chunk = 1;
}  // namespace FwUpldRequest

struct TEcFwUpldPacket {
    std::uint8_t Request;
    std::uint8_t Reserved1[3];
    std::int32_t Offset;   // image byte of the requested chunk; 0 for the information block
    std::uint8_t EndFlag;  // answer: this chunk ends the image
    std::uint8_t Reserved2;
    std::uint16_t Count;   // answer: valid bytes of Data
    std::uint8_t Data[kFwChunkBytes];
};
static_assert(sizeof(TEcFwUpldPacket) == 268);
static_assert(offsetof(TEcFwUpldPacket, Request) == 0);
static_assert(offsetof(TEcFwUpldPacket, Offset) == 4);
static_assert(offsetof(TEcFwUpldPacket, EndFlag) == 8);
static_assert(offsetof(TEcFwUpldPacket, Count) == 10);
static_assert(offsetof(TEcFwUpldPacket, Data) == 12);
static_assert(sizeof(TEcFwFileInfo) <= kFwChunkBytes);

}  // namespace vexo
