#pragma once
// CWdmMgr, the one object through which the library reaches the boards:
// finds and opens them, numbers their networks, keeps each network's views
// of the blocks the driver maps into the process, answers the lookups every
// export makes, and carries every driver request (WdmMgrRequest.cpp,
// WdmMgrWrappers.cpp).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "EcErrCode.h"
#include "EcmAxisStatus.h"
#include "VexoEcatRecords.h"
#include "WdmDeviceAccess.h"
#include "WdmNetEntry.h"
#include "WdmNetMap.h"
#include "WdmRequest.h"

namespace vexo {

// One argument slot of a driver request: a number travels in the low 32
// bits, an address fills the whole slot.
struct ReqSlot {
    std::uint64_t value;
    template <class T>
        requires std::is_integral_v<T>
    constexpr ReqSlot(T number) : value(static_cast<std::uint32_t>(number)) {}
    ReqSlot(const volatile void* address) : value(reinterpret_cast<std::uintptr_t>(address)) {}
};

inline constexpr int kMaxReqArgs = 15;

// Windows of a network in board region 1.
inline constexpr std::uint32_t kBoardSharedRegion = 1;
inline constexpr std::uint32_t kNetWindowBase[2] = {0x2000, 0x6000};
inline constexpr std::uint32_t kNetExtWindowBase[2] = {0x3800, 0x7800};
inline constexpr std::size_t kNetInfoSize = 48;
inline constexpr std::size_t kNetExtRecordSize = 28;

// Element counts the driver reads at most in one request 20-22.
inline constexpr std::size_t kMaxInpsBytes = 128;

// Receives the board manager's level-1 trace messages; the call-trace log
// installs itself here.
using WdmTraceSink = void (*)(int level, const char* text);
void SetWdmTraceSink(WdmTraceSink sink) noexcept;

}  // namespace vexo

class CWdmMgr {
 public:
    explicit CWdmMgr(vexo::WdmDeviceAccess& access);
    CWdmMgr(const CWdmMgr&) = delete;
    CWdmMgr& operator=(const CWdmMgr&) = delete;
    virtual ~CWdmMgr();

    // Replaces the device access; refused (false) while the boards are open.
    bool SetDeviceAccess(vexo::WdmDeviceAccess& access);

    // ---- Opening, closing, numbering ----
    bool OpenDevices(int* err, int* count);
    bool CloseDevices();
    // In a process forked from the one that opened the boards: lets go of
    // this process's copies of the board handles and nothing else (the
    // tables, threads and locks are the opener's, and nothing is sent).
    void LetGoInForkedChild();
    // Written by every load call, also while the boards are open; the map is
    // rebuilt only at opening.
    void SetBoardNumAddressing(bool on) { boardNumAddressing_.store(on ? 1 : 0, std::memory_order_relaxed); }
    bool IsBoardNumAddressing() const { return boardNumAddressing_.load(std::memory_order_relaxed) != 0; }
    // Set last by OpenDevices and cleared last by closing, so that a thread
    // that sees it set also sees the tables opening filled in.
    bool IsLoaded() const { return loaded_.load(std::memory_order_acquire) != 0; }
    int GetBoardCount() const { return boardCount_; }
    int GetNetCount() const { return netCount_; }
    // Every network in use as (its number under the current numbering, its
    // entry index), in ascending number. The numbering may change while the
    // boards are open (a load call of the other kind): each entry then keeps
    // being found under the number lookups now take for it, so that every
    // loop over the networks reaches every entry.
    std::span<const vexo::NetMapPair> NetMap() const {
        if (IsBoardNumAddressing()) return netMap_.Pairs();
        return {indexPairs_.data(), static_cast<std::size_t>(netCount_)};
    }
    const TWdmBoardSlot* GetBoardSlot(int board) const;

    // ---- Lookups ----
    bool IsValidBoard(int board) const;
    bool IsValidNet(int net, int* err) const;
    int GetBoardIdx(int net) const;
    int GetPortIdx(int net) const;
    TWdmNetEntry* GetNetEntry(int net) {
        const int entryIdx = EntryIdxOf(net);
        return entryIdx < 0 ? nullptr : &entries_[entryIdx];
    }
    const TWdmNetEntry* GetNetEntry(int net) const {
        const int entryIdx = EntryIdxOf(net);
        return entryIdx < 0 ? nullptr : &entries_[entryIdx];
    }
    WdmNetCtxt* GetNetCtxt(int net, int* err) const;
    InPDOImage* GetInPdoImage(int net, int* err) const;
    OutPDOImage* GetOutPdoImage(int net, int* err) const;
    // The pointer getters do not bound the offset: callers keep offset plus
    // size inside the 2048-byte image.
    std::uint8_t* GetInPdoPtr(int net, std::uint16_t offset, int* err) const;
    std::uint8_t* GetOutPdoPtr(int net, std::uint16_t offset, int* err) const;
    TEcmAxisHostSlot* GetAxisHostSlot(int net, std::uint16_t axis, int* err);
    int GetInPdoHeaderOfs(int net, int* err) const;
    TEcmMotInPDOHeader* GetInPdoHeader(int net, int* err) const;
    TEcmAxisStatus* GetAxisStsPtr(int net, std::uint16_t axis, int* err) const;

    // ---- Request path ----
    // The request block of `code` with its arguments in slots 1 on.
    template <class... Args>
        requires(sizeof...(Args) <= vexo::kMaxReqArgs)
    static WdmReqBlock BlockOf(WdmReqCode code, Args... args) {
        WdmReqBlock block{};
        block.SetReqCode(code);
        std::size_t slot = 1;
        ((block.Slot[slot++] = vexo::ReqSlot(args).value), ...);
        return block;
    }
    // `callerBytes`: memory of this process the request's input refers to
    // (the device may send it along for the driver's reads); `eventHandle`,
    // when not 0, an event of this process the input names for the driver
    // to reference (the device sends it along).
    bool DevIoControl(int board, const void* input, std::size_t inputSize, void* output, std::size_t outputSize,
                      std::span<const std::byte> callerBytes = {}, std::intptr_t eventHandle = 0) const;

    // Sends request `code` with up to 15 arguments and returns the reply's
    // result; `replySize` data bytes are copied to `reply` when it is not null.
    template <class... Args>
        requires(sizeof...(Args) <= vexo::kMaxReqArgs)
    std::int32_t DrvRequest(int board, void* reply, std::uint32_t replySize, WdmReqCode code, Args... args) const {
        return DrvRequestReading(board, reply, replySize, {}, code, args...);
    }
    // The same for a request whose arguments point into `callerBytes`, the
    // memory the driver reads for it.
    template <class... Args>
        requires(sizeof...(Args) <= vexo::kMaxReqArgs)
    std::int32_t DrvRequestReading(int board, void* reply, std::uint32_t replySize,
                                   std::span<const std::byte> callerBytes, WdmReqCode code, Args... args) const {
        return DrvRequestBuf(board, reply, replySize, BlockOf(code, args...), callerBytes);
    }
    // The same for a request whose arguments name `eventHandle`, an event of
    // this process the driver references.
    template <class... Args>
        requires(sizeof...(Args) <= vexo::kMaxReqArgs)
    std::int32_t DrvRequestNamingEvent(int board, std::intptr_t eventHandle, WdmReqCode code, Args... args) const {
        return DrvRequestBuf(board, nullptr, 0, BlockOf(code, args...), {}, eventHandle);
    }
    // Sends the caller's own request block unchanged (no input when null or empty).
    std::int32_t DrvRequestBuf(int board, void* reply, std::uint32_t replySize, const void* block,
                               std::size_t blockSize, std::span<const std::byte> callerBytes = {},
                               std::intptr_t eventHandle = 0) const;
    std::int32_t DrvRequestBuf(int board, void* reply, std::uint32_t replySize, const WdmReqBlock& block,
                               std::span<const std::byte> callerBytes, std::intptr_t eventHandle = 0) const {
        return DrvRequestBuf(board, reply, replySize, &block, sizeof block, callerBytes, eventHandle);
    }
    // Requests 9284-9289: `value` is written by 9284-9286; 9287-9289 copy 1, 2
    // or 4 bytes of the value read to `result`.
    bool RawMemAccess(int board, WdmReqCode code, std::uint32_t region, std::uint32_t offset, std::uint32_t value,
                      void* result) const;
    bool SyncOutPdo(int net, std::uint16_t slvIdx) const;

    // ---- Request wrappers ----
    std::int16_t GetBoardId(int board, std::uint16_t* devId, int* err) const;
    std::uint32_t GetDebugData(int board, int* err) const;
    bool DbgTempCmd(int board, std::uint32_t a, std::uint32_t b, std::uint32_t c, int* err) const;
    bool GetDrvVersion(int board, TEcVerInfo* info, int* err) const;

    bool OutpB(int board, std::uint32_t region, std::uint32_t offset, std::uint8_t value, int* err) const;
    bool OutpW(int board, std::uint32_t region, std::uint32_t offset, std::uint16_t value, int* err) const;
    bool OutpD(int board, std::uint32_t region, std::uint32_t offset, std::uint32_t value, int* err) const;
    bool OutpsB(int board, std::uint32_t region, std::uint32_t offset, int count, const std::uint8_t* data,
                int* err) const;
    bool OutpsW(int board, std::uint32_t region, std::uint32_t offset, int count, const std::uint16_t* data,
                int* err) const;
    bool OutpsD(int board, std::uint32_t region, std::uint32_t offset, int count, const std::uint32_t* data,
                int* err) const;
    std::uint8_t InpB(int board, std::uint32_t region, std::uint32_t offset, int* err) const;
    std::uint16_t InpW(int board, std::uint32_t region, std::uint32_t offset, int* err) const;
    std::uint32_t InpD(int board, std::uint32_t region, std::uint32_t offset, int* err) const;
    bool InpsB(int board, std::uint32_t region, std::uint32_t offset, int count, std::uint8_t* buffer,
               int* err) const;
    bool InpsW(int board, std::uint32_t region, std::uint32_t offset, int count, std::uint16_t* buffer,
               int* err) const;
    bool InpsD(int board, std::uint32_t region, std::uint32_t offset, int count, std::uint32_t* buffer,
               int* err) const;

    bool MapNetCtxt(int net, std::uint32_t flag, int* err);
    bool MapInPdoImage(int net, std::uint32_t flag, int* err);
    bool MapOutPdoImage(int net, std::uint32_t flag, int* err);

    bool SetOutPdoInitValMode(int net, std::uint16_t staAddr, std::uint8_t unit, std::uint32_t mode, int* err) const;
    std::uint32_t GetOutPdoInitValMode(int net, std::uint16_t staAddr, std::uint8_t unit, int* err) const;
    bool SetOutPdoInitVal(int net, std::uint16_t staAddr, std::uint8_t unit, std::uint8_t offset,
                          std::uint8_t length, const void* data, int* err) const;
    std::int32_t GetOutPdoInitVal(int net, std::uint16_t staAddr, std::uint8_t unit, std::uint8_t offset,
                                  std::uint8_t length, void* buffer, int* err) const;

    // Requests 890 and 891: a mark of the network that the driver keeps
    // for this process (NetMarks.h). The take answers whether this process
    // now holds the mark (an exclusive take is refused while the mark is
    // set); false also when the request failed, its result through err.
    bool TakeNetMark(int net, std::uint32_t mark, bool exclusive, int* err) const;
    bool GiveNetMark(int net, std::uint32_t mark, int* err) const;
    // Request 892: how this process's fast starts of the network ended, as
    // the driver keeps them for its handle (FastStartOutcomes.h); false when
    // the request failed.
    bool GetFastStartOutcomes(int net, vexo::TFastStartOutcomes& outcomes) const;

    bool ReadNetMem(int net, std::uint32_t offset, int count, void* buffer, int* err) const;
    bool ReadNetMemExt(int net, std::uint32_t offset, int count, void* buffer, int* err) const;
    bool ReadNetInfo(int net, void* buffer, int* err) const;
    bool ReadNetInfoExt(int net, void* buffer, int* err) const;
    bool ReadNetMemExtRecord(int net, int recordIdx, void* buffer, int* err) const;

 private:
    // -1 for an invalid network. Inline: every export looks its network up.
    int EntryIdxOf(int net) const {
        if (IsBoardNumAddressing()) [[unlikely]] {
            const auto entryIdx = netMap_.Find(net);
            return entryIdx ? *entryIdx : -1;
        }
        return static_cast<unsigned>(net) < static_cast<unsigned>(netCount_) ? net : -1;
    }
    bool MapView(int net, WdmReqCode code, std::uint32_t flag, void* viewField, int* err);
    bool ReadWindow(int net, const std::uint32_t (&bases)[2], std::uint32_t offset, int count, void* buffer,
                    int* err) const;
    bool SendShortBlock(int board, const WdmReqBlock& block, std::byte (&reply)[vexo::kWdmShortReqBlockSize]) const;
    // Ends what the networks in the map hold, closes every board handle and
    // empties the tables.
    void CloseAll();

    std::array<TWdmNetEntry, vexo::kMaxNets> entries_;
    std::array<TWdmBoardSlot, vexo::kMaxBoards> boards_;
    std::atomic<int> loaded_{0};
    int boardCount_ = 0;
    int netCount_ = 0;
    std::atomic<int> boardNumAddressing_{0};
    vexo::WdmNetMap netMap_;
    // (k, k) for every entry k: the networks under index numbering.
    std::array<vexo::NetMapPair, vexo::kMaxNets> indexPairs_;
    vexo::WdmDeviceAccess* access_;
};

namespace vexo {
// The process's board manager while the library is attached; null before
// the attach and after the detach.
inline constinit std::atomic<CWdmMgr*> g_attachedWdmMgr{nullptr};
// Builds the runtime when the library is not attached (LibRuntime.h).
CWdmMgr& AttachWdmMgr();

// The process's board manager, built first when the library attaches
// (LibRuntime.h). Inline: every export asks for it.
inline CWdmMgr& WdmMgr() {
    if (CWdmMgr* mgr = g_attachedWdmMgr.load(std::memory_order_acquire)) [[likely]]
        return *mgr;
    return AttachWdmMgr();
}
}  // namespace vexo
