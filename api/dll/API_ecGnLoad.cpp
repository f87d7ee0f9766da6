// The ecGn_ exports an application calls first and last: device load and
// unload, whether a board is loaded, and the boot-wait option.

#include "ApiCallFrame.h"
#include "GnDeviceLoad.h"
#include "LibCfgMigrate.h"
#include "LibCfgPath.h"
#include "LibRuntime.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// Settings folder first, then older copies of the settings files.
void PrepareCfgFolder() {
    _ecGn_MakeCfgFolder();
    _ecGn_MigrateDcSetupIni();
    _ecGn_MigrateNetCfgFiles();
    _ecGn_MigrateLibCfgIni();
}

uint8_t LoadDevices(bool boardNumbers, const char* name, const char* entryFormat, int* pErrCode) {
    // Runs before the call frame exists and at each load call, even when the boards are already
    // loaded and opening returns at once.
    PrepareCfgFolder();
    CApiCallFrame trace(kCallClassCommand, name);
    _ecDlog_LogEnter(trace.Log(), entryFormat, TraceAddr(pErrCode));
    // The numbering must be chosen before the boards are opened, because opening fills in the
    // network table.
    WdmMgr().SetBoardNumAddressing(boardNumbers);
    int error = 0;
    const bool loaded = _ecGn_OpenAllDevices(&error);
    _ecGn_TempDbgLog().OnDeviceLoad();
    // A 0 need not mean that nothing is open: a network that is not cycling in time gives 0 with
    // its error while the boards stay loaded, and a second load call then returns 1 at once.
    return trace.Return<uint8_t>(loaded ? 1 : 0, error, pErrCode);
}

}  // namespace

VEXO_API uint8_t ecGn_LoadDevice(int* pErrCode) {
    return LoadDevices(false, "ecGn_LoadDevice", "ecGn_LoadDevice(0x%x): ", pErrCode);
}

VEXO_API uint8_t ecGn_LoadDeviceEx(int* pErrCode) {
    return LoadDevices(true, "ecGn_LoadDeviceEx", "ecGn_LoadDeviceEx(0x%x): ", pErrCode);
}

VEXO_API uint8_t ecGn_UnloadDevices(int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecGn_UnloadDevices");
    _ecDlog_LogEnter(trace.Log(), "ecGn_UnloadDevices (0x%x): ", TraceAddr(pErrCode));
    const bool closed = _ecGn_CloseAllDevices(pErrCode);
    return trace.Return<uint8_t>(closed ? 1 : 0, ecErr_None, pErrCode);
}

VEXO_API uint8_t ecGn_IsDevLoaded(int nDevIdx, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecGn_IsDevLoaded");
    _ecDlog_LogEnter(trace.Log(), "ecGn_IsDevLoaded (%d, 0x%x): ", nDevIdx, TraceAddr(pErrCode));
    int error = 0;
    // An open board still gives 0, with ecErr_NetNotCycling, until the cycling and host-tables
    // bits are both set.
    const bool loaded = _ecGn_IsDevLoaded(nDevIdx, &error);
    return trace.Return<uint8_t>(loaded ? 1 : 0, error, pErrCode);
}

VEXO_API uint8_t ecGn_SetBootWaitMode(uint8_t bMode, int* pErrCode) {
    // Only stores the mode for the next load. 0 skips the wait for cycling there, but not the wait
    // for the host tables.
    _ecGn_SetBootWaitMode(bMode);
    if (pErrCode != nullptr) *pErrCode = ecErr_None;
    return 1;
}

VEXO_API uint8_t ecGn_GetBootWaitMode(int* pErrCode) {
    if (pErrCode != nullptr) *pErrCode = ecErr_None;
    return _ecGn_GetBootWaitMode();
}
