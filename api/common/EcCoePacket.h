#pragma once
// The payloads of the CoE board commands, as the library sends them and
// the board answers them in place: SDO upload (48) and download (47) of one
// object entry, and SDO Information (49), one command per fragment.

#include <cstddef>
#include <cstdint>

namespace vexo {

namespace CoeCmd {
inline constexpr std::uint16_t SdoDownload = 47;
inline constexpr std::uint16_t SdoUpload = 48;
inline constexpr std::uint16_t SdoInfo = 49;
}  // namespace CoeCmd

inline constexpr std::uint16_t kSdoDownloadTimeoutMs = 1000;
inline constexpr std::uint16_t kSdoUploadTimeoutMs = 12000;
inline constexpr std::uint16_t kSdoInfoTimeoutMs = 1000;

// Bytes an SDO transfer moves at most.
inline constexpr int kMaxSdoBytes = 400;

// Head of command 48; the object's data follow it in the answer.
struct TEcSdoUpldHead {
    std::uint16_t Index;
    std::uint8_t SubIndex;
    std::uint8_t Flags;      // access flags, passed to the board unchanged
    std::uint16_t BufSize;   // n: the caller's buffer
    std::uint16_t Delivered; // answer: the bytes the object delivered
};
static_assert(sizeof(TEcSdoUpldHead) == 8);
static_assert(offsetof(TEcSdoUpldHead, Index) == 0);
static_assert(offsetof(TEcSdoUpldHead, SubIndex) == 2);
static_assert(offsetof(TEcSdoUpldHead, Flags) == 3);
static_assert(offsetof(TEcSdoUpldHead, BufSize) == 4);
static_assert(offsetof(TEcSdoUpldHead, Delivered) == 6);

// Head of command 47; the data to write follow it. The byte count holds
// only the low 8 bits of n: the command's length (5 + n) carries n whole.
#pragma pack(push, 1)
struct TEcSdoDnldHead {
    std::uint16_t Index;
    std::uint8_t SubIndex;
    std::uint8_t Flags;
    std::uint8_t Count;
};
#pragma pack(pop)
static_assert(sizeof(TEcSdoDnldHead) == 5);
static_assert(offsetof(TEcSdoDnldHead, Index) == 0);
static_assert(offsetof(TEcSdoDnldHead, SubIndex) == 2);
static_assert(offsetof(TEcSdoDnldHead, Flags) == 3);
static_assert(offsetof(TEcSdoDnldHead, Count) == 4);

inline constexpr std::size_t kSdoInfoDataBytes = 384;

// Command 49, request and answer.
struct TEcSdoInfoPacket {
    std::uint16_t DataCount;     // data bytes: 2 or 4 in a request, this fragment's in the answer
    std::uint8_t FollowUp;       // bit 0: give the next fragment of the exchange in progress
    std::uint8_t Reserved1;
    std::uint8_t Header;         // op code in bits 0-6; answer: bit 7 more fragments follow
    std::uint8_t Reserved2;
    std::uint16_t FragmentsLeft; // answer
    std::uint8_t Data[kSdoInfoDataBytes];
};
static_assert(sizeof(TEcSdoInfoPacket) == 392);
static_assert(offsetof(TEcSdoInfoPacket, DataCount) == 0);
static_assert(offsetof(TEcSdoInfoPacket, FollowUp) == 2);
static_assert(offsetof(TEcSdoInfoPacket, Header) == 4);
static_assert(offsetof(TEcSdoInfoPacket, FragmentsLeft) == 6);
static_assert(offsetof(TEcSdoInfoPacket, Data) == 8);

namespace SdoInfoOp {
inline constexpr std::uint8_t GetOdList = 1;
inline constexpr std::uint8_t GetObjDesc = 3;
inline constexpr std::uint8_t GetEntryDesc = 5;
inline constexpr std::uint8_t OpCodeMask = 0x7F;
inline constexpr std::uint8_t Incomplete = 0x80;
inline constexpr std::uint8_t FollowUpBit = 0x01;
}  // namespace SdoInfoOp

}  // namespace vexo
