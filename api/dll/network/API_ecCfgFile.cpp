// The ecCfgFile_ exports: download and verification of a saved configuration file.

#include "ApiCallFrame.h"
#include "CfgFileLoad.h"
#include "VexoEcatSdk.h"

using namespace vexo;

// Hands the loader's result on as it is. No network check is made here, since the network is named
// by device index and position in the device.
VEXO_API uint8_t ecCfgFile_Download(const char* szCfgFilePath, int nDevIdx, int nNetInDev, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfgFile_Download");
    int error = 0;
    const uint8_t result = _ecCfgFile_Load(szCfgFilePath, nDevIdx, nNetInDev, &error);
    return trace.Return(result, error, pErrCode);
}

VEXO_API uint8_t ecCfgFile_Verify(const char* szCfgFilePath, int nDevIdx, int nNetInDev, int* pErrCode) {
    CApiCallFrame trace(kCallClassCommand, "ecCfgFile_Verify");
    int error = 0;
    // Any non-zero result becomes 1, and the error is passed on in both cases.
    if (_ecCfgFile_Verify(szCfgFilePath, nDevIdx, nNetInDev, &error) == 0)
        return trace.ReturnEarly<uint8_t>(0, error, pErrCode);
    return trace.Return<uint8_t>(1, error, pErrCode);
}
