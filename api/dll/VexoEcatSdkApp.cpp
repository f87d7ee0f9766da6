#include "VexoEcatSdkApp.h"

#include "DlogState.h"
#include "HouseKeep.h"
#include "LibCfgTunes.h"
#include "WdmMgr.h"
#include "network/OutputFlush.h"

using namespace vexo;

CVexoEcatSdkApp::CVexoEcatSdkApp() { _ecGn_ResetLibTunes(); }

bool CVexoEcatSdkApp::InitInstance() {
    _ecGn_ReadLibTunes();
    _ecDlog_InitState();
    doMutexes_.CloseAll();
    return true;
}

int CVexoEcatSdkApp::ExitInstance() {
    if (exited_) return 0;
    exited_ = true;
    _ecGn_StopHouseKeep();
    // Nothing the threads use may go before they have ended, however long
    // their last board command takes.
    _ecGn_JoinHouseKeep();
    CWdmMgr& mgr = WdmMgr();
    if (mgr.IsLoaded()) {
        _ecNet_WaitForOutputTransfers(mgr);
        mgr.CloseDevices();
    }
    doMutexes_.CloseAll();
    _ecDlog_ExitState();
    return 0;
}
