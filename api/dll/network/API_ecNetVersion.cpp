// ecNet_GetVerInfo: whether the versions of library, driver and firmware of
// a network fit together, with the three version records.

#include "ApiCallFrame.h"
#include "ExportPrecheck.h"
#include "NetVersion.h"
#include "VexoEcatSdk.h"

using namespace vexo;

namespace {

// One record as a parameter line; `format` names the record and its fields.
void TraceVerInfo(TApiCallLog* log, const char* format, const TEcVerInfo* info) {
    if (info == nullptr) return;
    _ecDlog_LogParam(log, format, info->CurVer[0], info->CurVer[1], info->CurVer[2], info->CurVer[3],
                     info->CompVer1[0], info->CompVer1[1], info->CompVer1[2], info->CompVer1[3], info->CompVer2[0],
                     info->CompVer2[1], info->CompVer2[2], info->CompVer2[3], info->nCompResult1,
                     info->nCompResult2);
}

}  // namespace

VEXO_API uint8_t ecNet_GetVerInfo(int nNetID, TEcVerInfo* pVerInfo_SDK, TEcVerInfo* pVerInfo_WDM,
                                  TEcVerInfo* pVerInfo_FW, int* pErrCode) {
    CApiCallFrame trace(kCallClassGet, "ecNet_GetVerInfo");
    _ecDlog_LogEnter(trace.Log(), "ecNet_GetVerInfo (0x%x, 0x%x, 0x%x, 0x%x, 0x%x): ", nNetID,
                     TraceAddr(pVerInfo_SDK), TraceAddr(pVerInfo_WDM), TraceAddr(pVerInfo_FW), TraceAddr(pErrCode));
    if (const int code = NetPrecheckCode(nNetID)) return trace.ReturnEarly<uint8_t>(0, code, pErrCode);
    int error = 0;
    const std::uint8_t fit = _ecNet_GetVerInfo(nNetID, pVerInfo_SDK, pVerInfo_WDM, pVerInfo_FW, &error);
    TraceVerInfo(trace.Log(),
                 "[out] *pVerInfo_SDK = {CurVer=%d.%d.%d.%d,  CompWdmVer=%d.%d.%d.%d,  CompFwVer=%d.%d.%d.%d,  "
                 "nWdmCompResult=%d,  nFwCompResult=%d\n",
                 pVerInfo_SDK);
    TraceVerInfo(trace.Log(),
                 "[out] *pVerInfo_WDM = {CurVer=%d.%d.%d.%d,  CompSdkVer=%d.%d.%d.%d,  CompFwVer=%d.%d.%d.%d,  "
                 "nSdkCompResult=%d,  nFwCompResult=%d\n",
                 pVerInfo_WDM);
    TraceVerInfo(trace.Log(),
                 "[out] *pVerInfo_FW = {CurVer=%d.%d.%d.%d,  CompSdkVer=%d.%d.%d.%d,  CompWdmVer=%d.%d.%d.%d,  "
                 "nSdkCompResult=%d,  nWdmCompResult=%d\n",
                 pVerInfo_FW);
    // A mismatch is no error; an unreadable record (-6, -7) is.
    return trace.Return(fit, error, pErrCode);
}
