#pragma once
// The process-local records the board manager keeps: one TWdmBoardSlot per
// opened board and one TWdmNetEntry per network, in which other families
// keep their per-network host state.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CmpOneNoti.h"
#include "FastStartOutcomes.h"
#include "NetCtxtConst.h"
#include "SharedWord.h"
#include "WdmDeviceAccess.h"
#include "WdmNetCtxt.h"

namespace vexo {

inline constexpr int kMaxBoards = 4;
inline constexpr int kMaxNets = 8;

// Bits of TWdmNetEntry::Flags.
namespace NetEntryFlags {
inline constexpr BitField FastFuncType{0, 2};  // written by the fast-function export, read by the fast sender
inline constexpr BitField BoardIdx{2, 4};      // position of the board in the sorted board table
inline constexpr BitField Port{6, 1};
}  // namespace NetEntryFlags

}  // namespace vexo

// Per-axis host state of this process: the homing escape distance (counts)
// and the axis's compare-event notifier.
struct TEcmAxisHostSlot {
    std::int32_t EscDist = 0;
    std::unique_ptr<CCmpOneNoti> CmpOneNoti;
};

// A board command waiting in a channel's host queue.
struct TEcmQueCmd {
    std::int32_t Target = 0;
    std::uint16_t Code = 0;
    std::vector<std::byte> Payload;
};

// Host side of one list-motion (or point-table) channel of a network: the
// commands queued for it and what its feeder shares with an ending call.
struct TEcmLmHostSlot {
    std::mutex Lock;
    // Held while the feeder moves a command to the board (its send and its
    // unlink), so that a count of the board's steps and the queue together
    // finds the command in exactly one of them.
    std::mutex MoveLock;
    std::deque<TEcmQueCmd> CmdList;
    std::atomic<bool> Cancel{false};
    std::atomic<bool> PumpBusy{false};
};
// A point-table channel's host side adds the batch block under
// construction: the feeder packs queued points into it and sends it whole.
// Only the holder of PumpBusy touches the block; counts read it under Lock.
struct TEcmPtmHostSlot : TEcmLmHostSlot {
    static constexpr std::size_t kBatchRoom = 492;  // 4 head bytes and 488 item bytes
    std::uint16_t UsedLen = 4;                      // bytes used, head included
    std::uint16_t ItemCount = 0;
    std::array<std::byte, kBatchRoom> Batch{};
};

// Settings of one slave-local analog-input channel.
struct TEcAiLocChanInfo {
    std::uint16_t SlvId = 0;
    std::uint16_t LocChan = 0;
    std::uint16_t ByteOfs = 0;
    std::uint32_t BitInfo = 0;  // StaLogBit, BitLength, DataType, ScaleType as in TEcAioChanMap
    float ScaleMin = -10.0f;
    float ScaleMax = 10.0f;
};
static_assert(sizeof(TEcAiLocChanInfo) == 20);

// This process's on-demand distributed-clock measurement of a network: the
// flags the measurement thread and the exports share, and the thread.
struct TEcDcMeasState {
    std::atomic<std::int32_t> AbortReq{0};
    std::atomic<std::int32_t> Running{0};
    std::atomic<std::int32_t> Done{0};
    std::atomic<std::int32_t> Result{0};  // 0, -1 or -2
    std::mutex Lock;                      // guards Thread: starting, replacing and joining it
    std::thread Thread;

    TEcDcMeasState() = default;
    TEcDcMeasState(const TEcDcMeasState&) = delete;
    TEcDcMeasState& operator=(const TEcDcMeasState&) = delete;
    // A measurement still running is asked to stop and waited for.
    ~TEcDcMeasState() {
        AbortReq = 1;
        if (Thread.joinable()) Thread.join();
    }
};

// This process's fast starts (_FF) of a network as the driver last told
// how they ended (request 892), and whether it needs asking again: after a
// fast command this process posted since, or while a start's answer is
// awaited. An axis whose last start here neither awaits its answer nor
// ended without a move costs a read nothing more.
struct TOwnFastStarts {
    std::atomic<std::uint32_t> Posted{0};    // fast commands this process posted on the network
    std::atomic<std::uint32_t> Asked{0};     // `Posted` as it stood when the driver was last asked
    std::atomic<std::uint64_t> Standing{0};  // axes awaited or refused at the last answer
    std::mutex Lock;                         // guards Told and the asking
    vexo::TFastStartOutcomes Told{};

    // A new handle of the network: nothing posted before is its driver's to tell.
    void Forget() {
        std::lock_guard lock(Lock);
        Told = {};
        Standing.store(0, std::memory_order_release);
        Asked.store(Posted.load(std::memory_order_acquire), std::memory_order_release);
    }
};

struct TWdmNetEntry {
    std::uint32_t Flags = 0;  // see vexo::NetEntryFlags; fast-function bits change at any time
    // User addresses of the network's three blocks, written by the driver
    // (requests 25-27) through the address of each field.
    WdmNetCtxt* NetCtxt = nullptr;
    InPDOImage* InPdo = nullptr;
    OutPDOImage* OutPdo = nullptr;
    std::array<TEcmAxisHostSlot, vexo::kMaxAxes> AxisSlots;
    std::array<TEcmLmHostSlot, vexo::kNumLmChans> LmSlots;
    std::array<TEcmPtmHostSlot, vexo::kNumPtmChans> PtmSlots;
    std::vector<TEcAiLocChanInfo> AiLocChans;
    // Progress of this process's firmware transfer on the network; its
    // status word changes only by atomic read-modify-writes (FwStatus.h).
    TEcFwStatus FwStatus{};
    TEcDcMeasState DcMeas;
    // Counted by the fast sender, which sees the entry as const.
    mutable TOwnFastStarts OwnFastStarts;
};
static_assert(sizeof(WdmNetCtxt*) == 8, "the driver writes 64-bit view addresses");

struct TWdmBoardSlot {
    std::int16_t EnumIdx = -1;   // position of the board's interface in the enumeration
    std::int16_t BoardNum = -1;  // the board's ID switch
    std::uint16_t DevId = 0;     // PCI subsystem id
    std::uint16_t NumPorts = 0;
    std::unique_ptr<vexo::WdmBoardDevice> Device;  // the open handle; null when closed
};
