/*
 * Opens the boards that the device access lists, gives their ports network numbers and answers
 * lookups by those numbers. OpenDevices opens and sorts the boards, then fills one entry per port
 * and maps its views; the getters go from a network number to its entry and read the views from
 * there. CloseAll undoes this in reverse: channels first, then views, then device handles. The
 * tables are rebuilt at each load, so pointers the getters gave out do not outlast a close.
 */
#include "WdmMgr.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "DspCmdSender.h"
#include "ErrOut.h"
#include "IndexChecks.h"
#include "LmPtmSlotHooks.h"
#include "NetAlState.h"
#include "NetFlags.h"
#include "network/DcMeasThread.h"

namespace vexo {
namespace {

std::atomic<WdmTraceSink> g_traceSink{nullptr};

void TraceMsg(int level, const char* text) {
    // The sink is read once into a local, so that clearing it from another thread between the test
    // and the call cannot lead to a call through null.
    if (WdmTraceSink sink = g_traceSink.load(std::memory_order_acquire)) sink(level, text);
}

// Network AL state request sent at opening: back to INIT.
constexpr std::uint16_t kDspCmdSetAlState = 20;
constexpr std::uint8_t kAlStateInit = 1;
constexpr std::uint16_t kSetInitTimeoutMs = 10000;

constexpr std::uint16_t kMotStatusSectType = 4;

bool IsAccessRefusal(int systemError) { return systemError == EACCES || systemError == EPERM; }

// The library's code for a board interface that did not open, from the
// system error code of the failed open.
int OpenErrorCode(int systemError) {
    // Errors that mean a shortage of descriptors or memory, or a try-again answer, are kept apart
    // from a refused access and from the rest. EMFILE gives ecErr_DevOpenRefused, EACCES gives
    // ecErr_DevAccessDenied, and ENOENT, named in neither group, gives ecErr_DevOpenFailed.
    switch (systemError) {
        case EMFILE:
        case ENFILE:
        case ENOMEM:
        case ENOBUFS:
        case EAGAIN:
            return ecErr_DevOpenRefused;
        default:
            return IsAccessRefusal(systemError) ? ecErr_DevAccessDenied : ecErr_DevOpenFailed;
    }
}

// Where no host serves: the root, what was looked for there and the
// system's error.
void TraceNoHost(const std::string& root, const std::string& what, int systemError) {
    TraceMsg(1, ("Error: no host serves the instance root " + root + ": " + what + ": " +
                 std::generic_category().message(systemError) + "\n")
                    .c_str());
}

}  // namespace

void SetWdmTraceSink(WdmTraceSink sink) noexcept { g_traceSink.store(sink, std::memory_order_release); }

}  // namespace vexo

using namespace vexo;

CWdmMgr::CWdmMgr(WdmDeviceAccess& access) : access_(&access) {
    // The identity pairs: network k is entry k, the numbering that holds when networks are not
    // addressed by board number.
    for (int k = 0; k < kMaxNets; ++k) indexPairs_[k] = {k, k};
    for (TWdmNetEntry& entry : entries_) {
        for (int i = 0; i < static_cast<int>(kNumLmChans); ++i) _ecmLm_InitSlot(entry, i);
        for (int i = 0; i < static_cast<int>(kNumPtmChans); ++i) _ecmPtm_InitSlot(entry, i);
    }
}

CWdmMgr::~CWdmMgr() {
    // Closing comes before the slots are deleted, because it ends the channels and resets the
    // notifications that live in those slots.
    if (IsLoaded()) CloseDevices();
    for (TWdmNetEntry& entry : entries_) {
        for (TEcmAxisHostSlot& slot : entry.AxisSlots) slot.CmpOneNoti.reset();
        for (int i = 0; i < static_cast<int>(kNumLmChans); ++i) _ecmLm_DeleteSlot(entry, i);
        for (int i = 0; i < static_cast<int>(kNumPtmChans); ++i) _ecmPtm_DeleteSlot(entry, i);
    }
}

bool CWdmMgr::SetDeviceAccess(WdmDeviceAccess& access) {
    // boardCount_ rises during OpenDevices, before loaded_ is set, so both are tested: boards
    // opened through one access must not be mixed with those of another.
    if (IsLoaded() || boardCount_ != 0) return false;
    access_ = &access;
    return true;
}

bool CWdmMgr::OpenDevices(int* err, int* count) {
    auto writeCount = [count](int value) {
        if (count != nullptr) *count = value;
    };
    // A repeated open changes nothing and reports the count of the first; err is left as the
    // caller set it.
    if (IsLoaded()) {
        writeCount(boardCount_);
        return true;
    }

    // A root this user may not use, passed over for another, is said so:
    // the devices a host serves there are not found.
    for (const std::string& passed : access_->PassedOver()) {
        TraceMsg(1, ("Error: passing over the instance root " + passed + "\n").c_str());
    }
    int enumerationError = 0;
    std::string refusal;
    const auto paths = access_->EnumerateInterfaces(enumerationError, refusal);
    if (!paths) {
        if (!refusal.empty()) TraceMsg(1, ("Error: not using the instance root: " + refusal + "\n").c_str());
        // Devices this user may not see (the host serves its user and group
        // only), or a root where no host runs, are said so: neither is a
        // host without boards.
        if (enumerationError != 0) {
            // With an enumeration error of 0, err stays untouched and only the return value and
            // the count of 0 tell of the failure.
            SetErr(err, OpenErrorCode(enumerationError));
            if (refusal.empty() && OpenErrorCode(enumerationError) == ecErr_DevOpenFailed) {
                TraceNoHost(access_->InstanceRoot(), "no device socket in " + access_->InterfaceFolder(),
                            enumerationError);
            }
        }
        writeCount(0);
        return false;
    }
    if (paths->empty()) {
        TraceMsg(1, "No device is found\n");
        writeCount(0);
        return false;
    }

    boardCount_ = 0;
    netCount_ = 0;
    // A path that fails to open takes no board slot. If the second of three paths fails, boards 0
    // and 1 hold EnumIdx 0 and 2, so EnumIdx and the board index must not be used for each other.
    for (std::size_t i = 0; i < paths->size() && boardCount_ < kMaxBoards; ++i) {
        WdmOpenResult opened = access_->Open((*paths)[i]);
        if (!opened.device) {
            if (!opened.refusal.empty()) {
                TraceMsg(1, ("Error: not opening " + (*paths)[i] + ": " + opened.refusal + "\n").c_str());
            } else if (OpenErrorCode(opened.systemError) == ecErr_DevOpenFailed) {
                TraceNoHost(access_->InstanceRoot(), (*paths)[i], opened.systemError);
            }
            // One failing board does not end the load. The error stays in err while the remaining
            // paths are tried, so a true return can come with an error code from a board that was
            // skipped.
            SetErr(err, OpenErrorCode(opened.systemError));
            continue;
        }
        const int b = boardCount_++;
        TWdmBoardSlot& slot = boards_[b];
        // The device is in its slot and counted before GetBoardId runs, as that call gets only the
        // board index.
        slot.Device = std::move(opened.device);
        slot.EnumIdx = static_cast<std::int16_t>(i);
        slot.DevId = 0;
        slot.BoardNum = GetBoardId(b, &slot.DevId, nullptr);
        slot.NumPorts = slot.DevId == kTwoPortDevSubsysId ? 2 : 1;
        netCount_ += slot.NumPorts;
    }

    // Sort by board number; equal numbers keep enumeration order.
    std::stable_sort(boards_.begin(), boards_.begin() + boardCount_,
                     [](const TWdmBoardSlot& a, const TWdmBoardSlot& b) { return a.BoardNum < b.BoardNum; });

    // The entries store board indices, so they are filled only now that sorting has settled which
    // board has which index.
    netMap_.Clear();
    int k = 0;
    for (int j = 0; j < boardCount_; ++j) {
        const TWdmBoardSlot& slot = boards_[j];
        // k runs on across boards while p restarts at each. A two-port board followed by a
        // one-port board fills entries 0, 1 and 2 with board and port (0, 0), (0, 1) and (1, 0).
        for (int p = 0; p < slot.NumPorts; ++p, ++k) {
            TWdmNetEntry& entry = entries_[k];
            StoreField(entry.Flags, NetEntryFlags::BoardIdx, static_cast<std::uint32_t>(j));
            StoreField(entry.Flags, NetEntryFlags::Port, static_cast<std::uint32_t>(p));
            entry.NetCtxt = nullptr;
            entry.InPdo = nullptr;
            entry.OutPdo = nullptr;
            entry.OwnFastStarts.Forget();

            // Under board-number addressing a two-port board numbered 4 takes networks 4 and 5. A
            // board numbered 5 would then claim 5 again, which the insert below refuses.
            const int net = IsBoardNumAddressing() ? slot.BoardNum + p : k;
            if (!netMap_.Insert(net, k)) {
                // Two networks with one number: nothing stays open, so that
                // a later load starts from a clean table.
                SetErr(err, ecErr_DupNetNumber);
                // loaded_ is still 0 here, but CloseAll does not look at it: it goes by the
                // network map and boardCount_, so boards whose ports were not reached yet are
                // closed too.
                CloseAll();
                writeCount(0);
                return false;
            }
            // Mapped before the INIT decision below, which reads the flags through entry.NetCtxt
            // and is skipped while that is null.
            MapNetCtxt(net, 1, nullptr);
            MapInPdoImage(net, 1, nullptr);
            MapOutPdoImage(net, 1, nullptr);
            for (int i = 0; i < static_cast<int>(kNumLmChans); ++i) _ecmLm_OnBoardOpen(net, i);
            for (int i = 0; i < static_cast<int>(kNumPtmChans); ++i) _ecmPtm_OnBoardOpen(net, i);

            // A network whose configuration the library has not taken over
            // goes back to INIT.
            if (entry.NetCtxt != nullptr && !TestBits(entry.NetCtxt->NetFlags, NetFlags::HostTablesBuilt) &&
                GetAlState(*this, net, nullptr) > kAlStateInit) {
                // Only a state above INIT gets here: a network in OP (8) is sent back, one already
                // in INIT (1) is not. A failed state read gives 0 and so sends nothing.
                std::uint8_t payload = kAlStateInit;
                SendDspCmd(*this, net, kDspTargetNet, kDspCmdSetAlState, sizeof payload, &payload, nullptr,
                           kSetInitTimeoutMs);
            }
        }
    }

    // Stored last and with release order, so that a thread which sees the flag through an
    // acquiring load also sees the finished tables.
    loaded_.store(1, std::memory_order_release);
    writeCount(boardCount_);
    return true;
}

bool CWdmMgr::CloseDevices() {
    CloseAll();
    return true;
}

void CWdmMgr::CloseAll() {
    // Each network is ended under the number lookups take now, whichever
    // numbering opened it.
    const std::span<const NetMapPair> networks = NetMap();
    // The channels and the measurement are ended in a pass of their own, for every network, while
    // the views, the map and the device handles are still in place. Merging it with the next loop
    // would unmap one network before the others have ended.
    for (const NetMapPair& pair : networks) {
        TWdmNetEntry& entry = entries_[pair.entryIdx];
        _ecNet_DCMeas_OnBoardClose(entry);
        for (TEcmAxisHostSlot& slot : entry.AxisSlots) slot.CmpOneNoti.reset();
        for (int i = 0; i < static_cast<int>(kNumLmChans); ++i) _ecmLm_OnBoardClose(*this, pair.net, i);
        for (int i = 0; i < static_cast<int>(kNumPtmChans); ++i) _ecmPtm_OnBoardClose(*this, pair.net, i);
    }
    for (const NetMapPair& pair : networks) {
        MapNetCtxt(pair.net, 0, nullptr);
        MapInPdoImage(pair.net, 0, nullptr);
        MapOutPdoImage(pair.net, 0, nullptr);
        // The views end with the handle; no stale address may outlive it.
        TWdmNetEntry& entry = entries_[pair.entryIdx];
        entry.InPdo = nullptr;
        entry.OutPdo = nullptr;
    }
    // Handles go only after the unmapping above, which still addresses the networks by number.
    // Resetting the slot then clears its board number and port count for the next load.
    for (int b = 0; b < boardCount_; ++b) {
        boards_[b].Device.reset();
        boards_[b] = TWdmBoardSlot{};
    }
    // Cleared after the loops, since they find their networks through the map and their boards
    // through boardCount_.
    netMap_.Clear();
    boardCount_ = 0;
    netCount_ = 0;
    loaded_.store(0, std::memory_order_release);
}

// Only the handles are given up. No channel is ended and no view unmapped, because those belong to
// the process that opened the boards; the tables and loaded_ stay as they were.
void CWdmMgr::LetGoInForkedChild() {
    for (int b = 0; b < boardCount_; ++b) {
        if (boards_[b].Device) boards_[b].Device->LetGoInForkedChild();
    }
}

const TWdmBoardSlot* CWdmMgr::GetBoardSlot(int board) const {
    return board >= 0 && board < boardCount_ ? &boards_[board] : nullptr;
}

bool CWdmMgr::IsValidBoard(int board) const {
    // Stricter than GetBoardSlot, which returns a slot for any counted index without looking at
    // its device.
    return board >= 0 && board < boardCount_ && boards_[board].Device != nullptr;
}

bool CWdmMgr::IsValidNet(int net, int* err) const {
    const bool valid = EntryIdxOf(net) >= 0;
    SetErr(err, valid ? ecErr_None : ecErr_BadNet);
    return valid;
}

int CWdmMgr::GetBoardIdx(int net) const {
    const int entryIdx = EntryIdxOf(net);
    // -1 marks an unknown network; board and port come from the bit fields OpenDevices stored in
    // the entry.
    return entryIdx < 0 ? -1 : static_cast<int>(NetEntryFlags::BoardIdx.get(entries_[entryIdx].Flags));
}

int CWdmMgr::GetPortIdx(int net) const {
    const int entryIdx = EntryIdxOf(net);
    return entryIdx < 0 ? -1 : static_cast<int>(NetEntryFlags::Port.get(entries_[entryIdx].Flags));
}

WdmNetCtxt* CWdmMgr::GetNetCtxt(int net, int* err) const {
    const TWdmNetEntry* entry = GetNetEntry(net);
    if (entry == nullptr) {
        SetErr(err, ecErr_NoNetEntry);
        return nullptr;
    }
    // Two failures are told apart: no entry for the number, or an entry whose context is not
    // mapped. The image getters below follow the same pattern with their own codes.
    SetErr(err, entry->NetCtxt != nullptr ? ecErr_None : ecErr_NoNetCtxt);
    return entry->NetCtxt;
}

InPDOImage* CWdmMgr::GetInPdoImage(int net, int* err) const {
    const TWdmNetEntry* entry = GetNetEntry(net);
    if (entry == nullptr) {
        SetErr(err, ecErr_NoNetEntry);
        return nullptr;
    }
    SetErr(err, entry->InPdo != nullptr ? ecErr_None : ecErr_NoInPdoImage);
    return entry->InPdo;
}

OutPDOImage* CWdmMgr::GetOutPdoImage(int net, int* err) const {
    const TWdmNetEntry* entry = GetNetEntry(net);
    if (entry == nullptr) {
        SetErr(err, ecErr_NoNetEntry);
        return nullptr;
    }
    SetErr(err, entry->OutPdo != nullptr ? ecErr_None : ecErr_NoOutPdoImage);
    return entry->OutPdo;
}

std::uint8_t* CWdmMgr::GetInPdoPtr(int net, std::uint16_t offset, int* err) const {
    InPDOImage* image = GetInPdoImage(net, err);
    // The offset is added as given, so the caller must keep it inside the image.
    return image != nullptr ? image->Bytes + offset : nullptr;
}

std::uint8_t* CWdmMgr::GetOutPdoPtr(int net, std::uint16_t offset, int* err) const {
    OutPDOImage* image = GetOutPdoImage(net, err);
    return image != nullptr ? image->Bytes + offset : nullptr;
}

TEcmAxisHostSlot* CWdmMgr::GetAxisHostSlot(int net, std::uint16_t axis, int* err) {
    // The network is checked first, so GetNetEntry below has an entry to return, and the axis is
    // checked before it indexes AxisSlots.
    if (!IsValidNet(net, err) || !IsValidAxis(*this, net, axis, err)) return nullptr;
    return &GetNetEntry(net)->AxisSlots[axis];
}

int CWdmMgr::GetInPdoHeaderOfs(int net, int* err) const {
    if (!IsValidNet(net, err)) return 0;
    const WdmNetCtxt* ctxt = GetNetEntry(net)->NetCtxt;
    if (ctxt == nullptr) {
        SetErr(err, ecErr_NoNetCtxt);
        return 0;
    }
    int offset = 0;
    // The count comes from shared memory, so it is bounded by kMaxPdoSects before it drives the
    // walk over InPDOSect.
    const unsigned numSects = BoundedCount(LoadShared(ctxt->NumISects), kMaxPdoSects);
    for (unsigned s = 0; s < numSects; ++s) {
        const TEcPdoLogicSect& sect = ctxt->InPDOSect[s];
        // The walk does not stop at a match, so the last section of this type decides; without one
        // the offset stays 0. Both operands are cast to int so that an address below the bias
        // turns negative rather than wrapping.
        if (LoadShared(sect.Type) == kMotStatusSectType)
            offset = static_cast<int>(LoadShared(sect.StaAddr)) - static_cast<int>(kInputAddrBias);
    }
    // A start address of kInputAddrBias + 64 gives 64, while one 2 below the bias gives -2 and
    // falls back to 0. A result of 0 can therefore also mean that no usable section was found.
    return offset >= 0 && offset < static_cast<int>(kPdoImageSize) ? offset : 0;
}

TEcmMotInPDOHeader* CWdmMgr::GetInPdoHeader(int net, int* err) const {
    if (!IsValidNet(net, err) || GetNetCtxt(net, err) == nullptr) return nullptr;
    const int offset = GetInPdoHeaderOfs(net, err);
    // This call sets err last, so on return it tells whether the image was there.
    InPDOImage* image = GetInPdoImage(net, err);
    return image != nullptr ? reinterpret_cast<TEcmMotInPDOHeader*>(image->Bytes + offset) : nullptr;
}

TEcmAxisStatus* CWdmMgr::GetAxisStsPtr(int net, std::uint16_t axis, int* err) const {
    SetErr(err, ecErr_None);
    if (!IsValidNet(net, err) || !IsValidAxis(*this, net, axis, err)) return nullptr;
    const TWdmNetEntry* entry = GetNetEntry(net);
    const std::uint16_t offset = LoadShared(entry->NetCtxt->AxisTbl[axis].StsOfs);
    // This null carries no error code of its own, so callers must test the pointer and not err.
    if (offset > kMaxAxisStsOfs) return nullptr;
    if (entry->InPdo == nullptr) {
        SetErr(err, ecErr_NoInPdoImage);
        return nullptr;
    }
    return reinterpret_cast<TEcmAxisStatus*>(entry->InPdo->Bytes + offset);
}
