/*
 * Answers what an axis is doing by combining two sources: the status record in the input image and
 * the outcome of this process's own last start. The motion state is built from both, and the busy
 * test, the end state and the two completion waits rest on it. Other functions find which list or
 * PTM channel owns an axis, and whether its slave responds. Status records are found through
 * per-axis offsets in the shared network context, so these must be placed again whenever a record
 * type or the set of configured axes changes.
 */
#include "SxAxisStatus.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "AxisMaps.h"
#include "AxisUnits.h"
#include "Clock.h"
#include "DebugOutput.h"
#include "DspCmdSender.h"
#include "EcSlvEntry.h"
#include "EcmAxisStatus.h"
#include "EcmQueCtl.h"
#include "ErrOut.h"
#include "ForkLockRanks.h"
#include "IndexChecks.h"
#include "OwnFastStarts.h"
#include "SlaveChecks.h"
#include "SxAxisRecord.h"
#include "SxCmdCodes.h"
#include "SxPayload.h"
#include "TickMath.h"
#include "VexoEcatSdk.h"
#include "WdmMgr.h"
#include "network/PollingWait.h"
#include "network/SlaveAlState.h"

namespace vexo {
namespace {

constexpr std::uint32_t kMoveBusyWaitMs = 10;

bool InAxisTable(int axis) { return axis >= 0 && axis < static_cast<int>(kMaxAxes); }

// A 16-bit word of a status record, which may lie at any byte offset of the
// image; each call reads the bytes afresh.
std::int16_t ReadRecordWord(const void* at) {
    const auto* bytes = static_cast<const volatile std::uint8_t*>(at);
    // Low byte first, then the sign: bytes FE FF make 0xFFFE, which reads as -2.
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

// The final state after a wait: true with 0 for a state of 0 or more.
// The context for an owner lookup of a valid, configured axis (error 0, or
// the axis check's code); null otherwise.
const WdmNetCtxt* OwnerLookupCtxt(int net, int axis, int* err) {
    SetErr(err, ecErr_None);
    // The range test comes before the 16-bit cast below, which would turn axis 65536 into axis 0.
    if (!InAxisTable(axis)) {
        SetErr(err, ecErr_BadAxis);
        return nullptr;
    }
    CWdmMgr& mgr = WdmMgr();
    if (!IsValidAxis(mgr, net, static_cast<std::uint16_t>(axis), err)) return nullptr;
    return mgr.GetNetCtxt(net, nullptr);
}

// Runs once a wait is over: an axis that ended in error gives false, with its negative state as
// the code.
bool WaitOutcome(int net, int axis, int* err) {
    const int state = _ecmSxSt_GetEndState(net, axis);
    SetErr(err, state < 0 ? state : ecErr_None);
    return state >= 0;
}

}  // namespace

// A positive state means moving, 0 standing, a negative one an error. A missing record also gives
// 0. On a normal state err is left untouched, so a caller that passes it must set it beforehand.
int _ecmSxSt_GetMotState(int net, int axis, int* err) {
    const auto record = AxisRecordView::Of(net, axis, nullptr);
    if (!record) return 0;
    int mst = record->Mst();
    const std::uint16_t flags = record->Flg();
    if ((flags & AxisSts::kFlgAlarm) != 0) {
        // An alarm returns one fixed code, while err receives the state word that came with it.
        SetErr(err, mst);
        return ecErr_AxisAlarm;
    }
    // Standing, the axis reads how this process's last start of it ended
    // when that start moved nothing (another start's move may have run).
    if (mst <= 0) {
        if (const int refusal = _ecmSxSt_OwnStart(net, axis).refusal; refusal != 0) mst = refusal;
    }
    // The flag can mark a state of 0 or more as an error too; err then receives it, though the
    // return value is the same number.
    if ((flags & AxisSts::kFlgStateIsError) != 0 || mst < 0) SetErr(err, mst);
    return mst;
}

// Unlike the motion state, a refused start here also overrides a positive state: with state 3 and
// refusal -1020 this gives -1020, while _ecmSxSt_GetMotState gives 3.
int _ecmSxSt_GetEndState(int net, int axis) {
    const int state = _ecmSxSt_GetMotState(net, axis, nullptr);
    if (state <= 0) return state;
    const int refusal = _ecmSxSt_OwnStart(net, axis).refusal;
    return refusal != 0 ? refusal : state;
}

// A refusal is looked at first, because a start that moved nothing has no motion in the image to
// wait for.
OwnStartWait _ecmSxSt_OwnStartWait(int net, int axis) {
    const OwnStartState own = _ecmSxSt_OwnStart(net, axis);
    if (own.refusal != 0) return OwnStartWait::Ended;
    return own.awaited ? OwnStartWait::Awaited : OwnStartWait::ImageTells;
}

// Negative states count as not busy, so an axis in error ends a wait instead of holding it.
bool _ecmSxSt_IsBusy(int net, int axis, int* state) {
    const int mst = _ecmSxSt_GetMotState(net, axis, nullptr);
    if (state != nullptr) *state = mst;
    return mst > 0;
}

// A network that stopped cycling, or that exchanges no process data, never
// ends the move its image shows, nor shows the end of one: the waits end
// with its code at once, whatever the axis reads.
bool _ecmSxSt_WaitCompt(int net, int axis, int* err) {
    int refusal = ecErr_None;
    // An empty optional keeps polling, a value ends the wait. The order matters: the network
    // first, then the own start, then the image. While the own start is still awaited the image is
    // not consulted, so a standing state there cannot end the wait early.
    const bool ended = WaitPolling(WaitMessages::Blocked, [&]() -> std::optional<bool> {
        refusal = ImageWaitRefusal(net);
        if (refusal != ecErr_None) return false;
        if (const OwnStartWait own = _ecmSxSt_OwnStartWait(net, axis); own != OwnStartWait::ImageTells)
            return own == OwnStartWait::Ended ? std::optional(true) : std::nullopt;
        if (!_ecmSxSt_IsBusy(net, axis, nullptr)) return true;
        return std::nullopt;
    });
    // Only the network check yields false, so refusal holds its code here.
    if (!ended) {
        SetErr(err, refusal);
        return false;
    }
    return WaitOutcome(net, axis, err);
}

// The variant that pumps messages while it waits. Success is judged by the last error code in
// polled, not by the value the wait returns.
bool _ecmSxSt_WaitCompt_NB(int net, int axis, int* err) {
    int polled = ecErr_None;
    WaitPolling(WaitMessages::Pumped, [&]() -> std::optional<bool> {
        polled = ImageWaitRefusal(net);
        if (polled != ecErr_None) return false;
        if (const OwnStartWait own = _ecmSxSt_OwnStartWait(net, axis); own != OwnStartWait::ImageTells)
            return own == OwnStartWait::Ended ? std::optional(true) : std::nullopt;
        // The exported call writes its own error into polled, so a failed check of the last poll
        // survives the loop.
        if (ecmSxSt_IsBusy(net, axis, &polled) != 0) return std::nullopt;
        return true;
    });
    // With these codes the image no longer follows the axis, so its end state is not read.
    if (polled == ecErr_NetNotCycling || polled == ecErr_NoProcessData) {
        SetErr(err, polled);
        return false;
    }
    const int state = _ecmSxSt_GetEndState(net, axis);
    if (state < 0) polled = state;
    SetErr(err, polled);
    // A poll that failed its checks is no success.
    return polled >= 0;
}

// Waits up to 10 ms after a move was sent until the image shows a nonzero state. Without this, a
// busy test right after the start could read the old 0 and take the move for finished. A timeout
// returns false but leaves err alone, so the router still reports the command as sent.
bool _ecmSxSt_SetMoveCmdBusy(int net, int axis, int* err) {
    CWdmMgr& mgr = WdmMgr();
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || !InAxisTable(axis)) return true;
    const std::uint16_t offset = LoadShared(ctxt->AxisTbl[axis].StsOfs);
    // The sum is wider than 16 bits: an offset of 0xFFFF gives 65539 and does not wrap to 3.
    if (offset + 4u > kPdoImageSize) {
        SetErr(err, ecErr_ImageAddr);
        return false;
    }
    const InPDOImage* image = mgr.GetInPdoImage(net, err);
    if (image == nullptr) return true;
    const std::uint8_t* mst = image->Bytes + offset + AxisSts::kMstOffset;
    const std::uint32_t start = win::timeGetTime();
    int spins = 0;
    // A negative state ends the loop as well, so a move that fails at once does not use up the
    // time limit.
    while (ReadRecordWord(mst) == 0) {
        if (_ecUtl_IsTimeOut(start, kMoveBusyWaitMs)) {
            char line[64];
            std::snprintf(line, sizeof line, "_ecmSxSt_SetMoveCmdBusy() Timeout! Axis=%d\n", axis);
            win::OutputDebugStringA(line);
            return false;
        }
        ++spins;
    }
    if (spins > 0) {
        char line[96];
        std::snprintf(line, sizeof line, "Axis%d, MST Delay count = %d, ET=%d\n", axis, spins,
                      static_cast<int>(win::timeGetTime() - start));
        win::OutputDebugStringA(line);
    }
    return true;
}

// A result of 0 can mean no flags or no record; err tells them apart. The same holds for the
// inputs below.
std::uint16_t _ecmSxSt_GetFlags(int net, int axis, int* err) {
    const auto record = AxisRecordView::Of(net, axis, err);
    return record ? record->Flg() : 0;
}

std::uint16_t _ecmSxSt_GetDI(int net, int axis, int* err) {
    const auto record = AxisRecordView::Of(net, axis, err);
    return record ? record->DI() : 0;
}

bool _ecmSxSt_IsSensorInputOn(int net, int axis) {
    constexpr std::uint16_t kSensorInput = 1u << 14;
    const TEcmAxisStatus* record = WdmMgr().GetAxisStsPtr(net, static_cast<std::uint16_t>(axis), nullptr);
    std::uint16_t word = 0;
    // Copied bytewise, since the record may start at an odd offset.
    if (record != nullptr) std::memcpy(&word, record, sizeof word);
    return (word & kSensorInput) != 0;
}

bool _ecmSxSt_IsSlowedDown(int net, int axis) {
    constexpr int kMotStateSlowDown = 6;
    return _ecmSxSt_GetMotState(net, axis, nullptr) == kMotStateSlowDown;
}

std::int32_t _ecmSxSt_SetCount(int net, int axis, std::int32_t count, int* err) {
    SxAxisIntPayload payload{axis, count};
    return _ecGn_SendDspCmd(net, SxCmd::kAxisTarget, SxCmd::kSetCount, sizeof payload, &payload, err);
}

double _ecmSxSt_GetPosition(int net, int axis, int counter, int* err) {
    const auto count = static_cast<double>(ecmSxSt_GetCount(net, axis, counter, err));
    // The table check guards the 16-bit cast; an axis outside the table gets its raw count back.
    return InAxisTable(axis) ? _ecmSx_CntToDist(net, static_cast<std::uint16_t>(axis), count) : count;
}

int _ecmSxSt_GetStatusRecSize(int net, int axis, int* err) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, err);
    if (ctxt == nullptr || !InAxisTable(axis)) return 0;
    return static_cast<int>(AxisSts::RecordSize(LoadField(ctxt->AxisTbl[axis].Flags, AxisFlags::StsRecType)));
}

// Packs the records of the configured axes one after another behind the motion header, in axis
// order. If the first position is 100 and axes 0 and 2 have records of 8 and 16 bytes, with axis 1
// unconfigured, they get offsets 100 and 108, and the next one 124. One changed type therefore
// moves all later records.
void _ecmSxSt_PlaceStatusRecords(int net, int* err) {
    CWdmMgr& mgr = WdmMgr();
    WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, err);
    if (ctxt == nullptr) return;
    // Two changes in this process at once must not leave the offsets of the
    // one that read the older types.
    static constinit win::ForkSafeMutex placing{kStatusRecordsLock};
    const std::lock_guard lock(placing);
    std::uint32_t position =
        static_cast<std::uint32_t>(mgr.GetInPdoHeaderOfs(net, nullptr)) + sizeof(TEcmMotInPDOHeader);
    for (unsigned a = 0; a < kMaxAxes; ++a) {
        TEcmAxisInfo& info = ctxt->AxisTbl[a];
        if (!TestBits(info.Flags, AxisFlags::kConfigured)) continue;
        // Limited to 0xFFFF, because a wrapped offset would point at another record near the
        // image's start.
        StoreShared(info.StsOfs, static_cast<std::uint16_t>(std::min<std::uint32_t>(position, 0xFFFF)));
        position += static_cast<std::uint32_t>(AxisSts::RecordSize(LoadField(info.Flags, AxisFlags::StsRecType)));
    }
}

// -1 stands for both no list channel and a failed check; err separates them.
int _ecmSxSt_GetLmMapIdx(int net, int axis, int* err) {
    const WdmNetCtxt* ctxt = OwnerLookupCtxt(net, axis, err);
    return ctxt != nullptr ? AxisFlags::SignedLmIdx(LoadShared(ctxt->AxisTbl[axis].Flags)) : -1;
}

bool _ecmSxSt_IsLmMapped(int net, int axis, int* err) { return _ecmSxSt_GetLmMapIdx(net, axis, err) >= 0; }

// The first channel whose mask holds the axis wins.
int _ecmSxSt_GetPtmMapIdx(int net, int axis, int* err) {
    const WdmNetCtxt* ctxt = OwnerLookupCtxt(net, axis, err);
    if (ctxt == nullptr) return -1;
    for (unsigned channel = 0; channel < kNumPtmChans; ++channel) {
        const TEcmPtmCtl& ctl = ctxt->PtmCtl[channel];
        // Axis 37 is looked up in the high word at bit 37 % 32 = 5.
        const std::uint32_t mask = axis < 32 ? LoadShared(ctl.AxisMaskLo) : LoadShared(ctl.AxisMaskHi);
        if (((mask >> (axis % 32)) & 1u) != 0) return static_cast<int>(channel);
    }
    return -1;
}

// On a failed check state receives -1, so it differs from a state byte of 0 that was really read.
bool _ecmSxSt_IsAxisConnected(int net, int axis, int* state, int* err) {
    SetErr(err, ecErr_None);
    const auto fail = [state] {
        if (state != nullptr) *state = -1;
        return false;
    };
    if (!InAxisTable(axis)) {
        SetErr(err, ecErr_BadAxis);
        return fail();
    }
    if (!_ecmSx_IsValidAxis(net, static_cast<std::uint16_t>(axis), err)) return fail();
    // An axis without a slave (-1) reads as index 0xFFFF: no valid index.
    const int slave = _ecmGn_AxisToSlaveIndex(net, axis, err);
    if (!_ecSlv_IsValidIndex(net, static_cast<std::uint16_t>(slave), err)) return fail();
    const std::uint8_t stateByte = _ecSlv_GetAlState(net, static_cast<std::uint16_t>(slave), err);
    if (state != nullptr) *state = stateByte;
    // Only the low four bits decide: 0x12 counts as connected, 0x10 does not, yet state receives
    // the full byte.
    return (stateByte & 0x0F) != 0;
}

}  // namespace vexo
