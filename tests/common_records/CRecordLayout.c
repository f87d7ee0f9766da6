/* Compiled as ISO C11 with -Wpedantic: the public header must build in C. */
#include "CRecordLayout.h"

#include "VexoEcatSdk.h"

CRecordSizes CRecordLayout_Sizes(void) {
    CRecordSizes sizes;
    sizes.verInfo = sizeof(TEcVerInfo);
    sizes.inQueDataDesc = sizeof(TEcInQueDataDesc);
    sizes.inQueTrgCfg = sizeof(TEcInQueTrgCfg);
    sizes.pdoLogicSect = sizeof(TEcPdoLogicSect);
    sizes.dioChanMap = sizeof(TEcDioChanMap);
    sizes.aioChanMap = sizeof(TEcAioChanMap);
    sizes.axisStatus = sizeof(TEcmAxisStatus);
    sizes.errCode = sizeof(TEcErrCode);
    return sizes;
}

int CRecordLayout_NotServedCode(void) {
    TEcErrCode code = ecErr_BoardNotServed;
    return (int)code;
}
