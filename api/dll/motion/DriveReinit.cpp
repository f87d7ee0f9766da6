// Drive re-initialisation, a duty of the house-keeping thread: the axes of
// a servo slave that has just entered OP get the mode of operation the
// board drives them in (cyclic synchronous position) and, when an
// application set a drive output mask for the axis, that mask again (the
// drive forgot it while it was out of OP). An axis that the board already
// runs (a move, a homing the drive carries out in its own mode, velocity
// or torque control) keeps the mode the board gave its drive: the duty
// came late, and the mode written now would cut the running motion off.
// The writes' results are not looked at: the duty runs again at the
// slave's next entry into OP.

#include <cstdint>

#include "AxisSdo.h"
#include "EcmAxisInfo.h"
#include "PendingDutyHooks.h"
#include "SxAxisStatus.h"
#include "WdmMgr.h"

namespace vexo {
namespace {

constexpr std::uint16_t kModesOfOperation = 0x6060;
constexpr std::int8_t kCyclicSyncPosition = 8;
constexpr std::uint16_t kDigitalOutputs = 0x60FE;
constexpr std::uint8_t kDoEntries = 0;
constexpr std::uint8_t kDoBitMask = 2;

}  // namespace

void _ecmSx_ReinitDriveAxes(int net, int slvIdx) {
    const WdmNetCtxt* ctxt = WdmMgr().GetNetCtxt(net, nullptr);
    if (ctxt == nullptr) return;
    for (int axis = 0; axis < static_cast<int>(kMaxAxes); ++axis) {
        if (LoadShared(ctxt->AxisTbl[axis].SlvIdx) != slvIdx) continue;
        if (!_ecmSxSt_IsBusy(net, axis, nullptr)) {
            const std::int8_t mode = kCyclicSyncPosition;
            _ecmSx_WriteAxisSdo(net, axis, kModesOfOperation, 0, 0, sizeof mode, &mode, nullptr);
        }
        if (!TestBits(ctxt->AxisTbl[axis].Flags, AxisFlags::kDoMaskSet)) continue;
        std::uint8_t entries = 0;
        _ecmSx_ReadAxisSdo(net, axis, kDigitalOutputs, kDoEntries, 0, sizeof entries, &entries, nullptr);
        if (entries > 1) {
            const std::uint32_t mask = LoadShared(ctxt->AxisDoMask[axis]);
            _ecmSx_WriteAxisSdo(net, axis, kDigitalOutputs, kDoBitMask, 0, sizeof mask, &mask, nullptr);
        }
    }
}

}  // namespace vexo
