#include "SxAxisStatus.h"

#include <cstddef>
#include <cstdio>

#include "Clock.h"
#include "DebugOutput.h"
#include "EcmAxisStatus.h"
#include "ErrOut.h"
#include "IndexChecks.h"
#include "TickMath.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr std::uint32_t kMoveBusyWaitMs = 10;

bool InAxisTable(int axis) { return axis >= 0 && axis < static_cast<int>(kMaxAxes); }

// A 16-bit word of a status record, which may lie at any byte offset of the
// image; each call reads the bytes afresh.
std::int16_t ReadRecordWord(const void* at) {
    const auto* bytes = static_cast<const volatile std::uint8_t*>(at);
    return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

int _ecmSxSt_GetMotState(int net, int axis, int* err) {
    if (!InAxisTable(axis)) return 0;
    const TEcmAxisStatus* status = WdmMgr().GetAxisStsPtr(net, static_cast<std::uint16_t>(axis), nullptr);
    if (status == nullptr) return 0;
    const auto* record = reinterpret_cast<const std::uint8_t*>(status);
    const InPDOImage* image = WdmMgr().GetInPdoImage(net, nullptr);
    // A record at the image's very end has no room for its flags: no alarm is read there.
    constexpr std::size_t kFlgEnd = offsetof(TEcmAxisStatus, Flg) + 2;
    const bool flgInside = image != nullptr && static_cast<std::size_t>(record - image->Bytes) + kFlgEnd <= kPdoImageSize;
    const bool alarm = flgInside && (static_cast<std::uint16_t>(ReadRecordWord(record + offsetof(TEcmAxisStatus, Flg))) &
                                     AxisSts::kFlgAlarm) != 0;
    const int state = alarm ? static_cast<int>(ecErr_AxisAlarm) : ReadRecordWord(record + AxisSts::kMstOffset);
    if (state < 0) SetErr(err, state);
    return state;
}

bool _ecmSxSt_IsBusy(int net, int axis, int* state) {
    const int mst = _ecmSxSt_GetMotState(net, axis, nullptr);
    if (mst > 0 && state != nullptr) *state = mst;
    return mst > 0;
}

bool _ecmSxSt_SetMoveCmdBusy(int net, int axis, int* err) {
    CWdmMgr& mgr = WdmMgr();
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr || !InAxisTable(axis)) return true;
    const std::uint16_t offset = LoadShared(ctxt->AxisTbl[axis].StsOfs);
    if (offset + 4u > kPdoImageSize) {
        SetErr(err, ecErr_ImageAddr);
        return false;
    }
    const InPDOImage* image = mgr.GetInPdoImage(net, nullptr);
    if (image == nullptr) return true;
    const std::uint8_t* mst = image->Bytes + offset + AxisSts::kMstOffset;
    const std::uint32_t start = win::timeGetTime();
    int spins = 0;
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
        std::snprintf(line, sizeof line, "Axis%d, MST Delay count = %d, ET=%u\n", axis, spins,
                      static_cast<unsigned>(win::timeGetTime() - start));
        win::OutputDebugStringA(line);
    }
    return true;
}

int _ecmSxSt_GetStatusRecSize(int net, int axis, int* err) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, err);
    if (ctxt == nullptr || !InAxisTable(axis)) return 0;
    return static_cast<int>(AxisSts::RecordSize(LoadField(ctxt->AxisTbl[axis].Flags, AxisFlags::StsRecType)));
}

int _ecmSxSt_GetLmMapIdx(int net, int axis, int* err) {
    if (!InAxisTable(axis)) {
        SetErr(err, ecErr_BadAxis);
        return -1;
    }
    CWdmMgr& mgr = WdmMgr();
    if (!IsValidAxis(mgr, net, static_cast<std::uint16_t>(axis), err)) return -1;
    const WdmNetCtxt* ctxt = mgr.GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return -1;
    return AxisFlags::SignedLmIdx(LoadShared(ctxt->AxisTbl[axis].Flags));
}

bool _ecmSxSt_IsLmMapped(int net, int axis, int* err) { return _ecmSxSt_GetLmMapIdx(net, axis, err) >= 0; }

}  // namespace vexo
