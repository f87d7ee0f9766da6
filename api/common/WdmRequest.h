#pragma once
// The driver's one control code: a request block of sixteen 8-byte slots in,
// a reply of an int32 result plus data out.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

static_assert(std::endian::native == std::endian::little, "request blocks are little-endian");

namespace vexo {
inline constexpr std::uint32_t kWdmIoctlCode = 0x80002000;  // device type 0x8000, function 0x800, buffered
}  // namespace vexo

// Request numbers (slot 0). Names follow the driver's handlers.
enum class WdmReqCode : std::int32_t {
    GetBoardId = 1,
    GetDebugData = 3,
    DbgTempCmd = 4,
    GetVersion = 5,
    OutpB = 10,
    OutpW = 11,
    OutpD = 12,
    InpB = 20,
    InpW = 21,
    InpD = 22,
    ReadInPDO = 23,
    GetAlState = 24,
    GetNetCtxtAddr = 25,
    GetInPDOAddr = 26,
    GetOutPDOAddr = 27,
    InQue_ClearChanList = 30,
    InQue_AddChannel = 40,
    InQue_DelChannel = 50,
    InQue_GetNumDataDescItems = 51,
    InQue_GetDataDesc = 52,
    InQue_GetQueSizeInfo = 53,
    InQue_SetStaTrgEnv = 70,
    InQue_GetStaTrgEnv = 80,
    InQue_SetStopTrgEnv = 90,
    InQue_GetStopTrgEnv = 100,
    InQue_StartChannel = 110,
    InQue_StopChannel = 120,
    InQue_GetQueuedCount = 130,
    InQue_Deque = 140,
    InQue_PeekData = 142,
    InQue_AddCommonTrg = 150,
    InQue_DelCommonTrg = 151,
    InQue_EnableCommonTrg = 152,
    InQue_SetCommonTrgState = 153,
    CommandToDsp = 500,  // board command: DspCmdHdr and payload, may stay pending
    OutPDO_SetInitValMode = 701,
    OutPDO_GetInitValMode = 702,
    OutPDO_SetInitVal = 703,
    OutPDO_GetInitVal = 704,
    MPMon_AddAxis = 790,
    MPMon_DelAxis = 791,
    MPMon_SetAxisEnable = 800,
    MPMon_GetAxisStatus = 801,
    MPMon_ReadAxisData = 802,
    MPMon_WriteAxisData = 803,
    MPMon_ClearAll = 804,
    MPMon_ResetAxisData = 805,
    MPMon_ResetSectData = 806,
    MPMon_SetThreshVal = 811,
    MPMon_GetThreshVal = 812,
    CmpOne_SetHandler = 850,
    CmpOne_SetEnv = 851,
    DiLtc_AddChannel = 880,
    DiLtc_DelChannel = 881,
    DiLtc_SetFilter = 882,
    DiLtc_GetFilter = 883,
    DiLtc_GetOnCount = 884,
    DiLtc_ResetOnCount = 885,
    DiLtc_SetLogicInvert = 886,
    DiLtc_GetLogicInvert = 887,
    SyncOPDO = 888,
    NetMark_Take = 890,  // the owned marks of a network (NetMarks.h)
    NetMark_Give = 891,
    FastStart_Outcomes = 892,  // how the handle's fast starts of a network ended (FastStartOutcomes.h)
    RawWrite8 = 9284,    // board memory at any offset, by width
    RawWrite16 = 9285,
    RawWrite32 = 9286,
    RawRead8 = 9287,
    RawRead16 = 9288,
    RawRead32 = 9289,
};

namespace vexo {

inline constexpr std::size_t kWdmReqSlots = 16;
inline constexpr std::size_t kWdmReqBlockSize = 128;
inline constexpr std::size_t kWdmShortReqBlockSize = 32;  // slots 0-3 only

// Output synchronisation and raw board-memory access travel as short blocks.
constexpr bool SendsShortBlock(WdmReqCode code) {
    return code == WdmReqCode::SyncOPDO ||
           (code >= WdmReqCode::RawWrite8 && code <= WdmReqCode::RawRead32);
}

// Raw reads answer with the block's first 16 bytes, the value from byte 8.
inline constexpr std::size_t kRawReadReplySize = 16;
inline constexpr std::size_t kRawReadValueOffset = 8;

}  // namespace vexo

// A value argument lies in the low 32 bits of its slot; an address fills
// the whole slot.
struct WdmReqBlock {
    std::uint64_t Slot[vexo::kWdmReqSlots];

    WdmReqCode ReqCode() const { return static_cast<WdmReqCode>(Value(0)); }
    std::uint32_t Value(std::size_t slot) const { return static_cast<std::uint32_t>(Slot[slot]); }
    std::uint64_t Address(std::size_t slot) const { return Slot[slot]; }

    void SetReqCode(WdmReqCode code) { SetValue(0, static_cast<std::uint32_t>(code)); }
    void SetValue(std::size_t slot, std::uint32_t value) { Slot[slot] = value; }
    void SetAddress(std::size_t slot, const void* address) {
        Slot[slot] = reinterpret_cast<std::uintptr_t>(address);
    }
};
static_assert(sizeof(WdmReqBlock) == vexo::kWdmReqBlockSize);
static_assert(offsetof(WdmReqBlock, Slot) == 0);

// Head of a reply; the request's data follow from byte 4.
struct WdmReply {
    std::int32_t Result;  // 0 success, negative error; request 500: the sequence number
};
static_assert(sizeof(WdmReply) == 4);
static_assert(offsetof(WdmReply, Result) == 0);

namespace vexo {

inline constexpr std::size_t kWdmReplyDataOffset = sizeof(WdmReply);

// Result of a reply buffer; 0 when the buffer is too short to hold one.
inline std::int32_t ReplyResult(std::span<const std::byte> reply) {
    std::int32_t result = 0;
    if (reply.size() >= sizeof result) std::memcpy(&result, reply.data(), sizeof result);
    return result;
}

inline std::span<const std::byte> ReplyData(std::span<const std::byte> reply) {
    return reply.size() > kWdmReplyDataOffset ? reply.subspan(kWdmReplyDataOffset)
                                              : std::span<const std::byte>{};
}

}  // namespace vexo
