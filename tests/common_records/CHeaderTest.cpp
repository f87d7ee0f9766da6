#include <gtest/gtest.h>

#include "CRecordLayout.h"
#include "VexoEcatSdk.h"

// The same header compiled as C and as C++ must give the same records: an
// application in C and the library in C++ exchange them by pointer.
TEST(PublicHeader, CAndCppSeeTheSameRecords) {
    const CRecordSizes c = CRecordLayout_Sizes();
    EXPECT_EQ(c.verInfo, sizeof(TEcVerInfo));
    EXPECT_EQ(c.inQueDataDesc, sizeof(TEcInQueDataDesc));
    EXPECT_EQ(c.inQueTrgCfg, sizeof(TEcInQueTrgCfg));
    EXPECT_EQ(c.pdoLogicSect, sizeof(TEcPdoLogicSect));
    EXPECT_EQ(c.dioChanMap, sizeof(TEcDioChanMap));
    EXPECT_EQ(c.aioChanMap, sizeof(TEcAioChanMap));
    EXPECT_EQ(c.axisStatus, sizeof(TEcmAxisStatus));
    // Errors travel through an int*.
    EXPECT_EQ(c.errCode, sizeof(int));
    EXPECT_EQ(sizeof(TEcErrCode), sizeof(int));
    EXPECT_EQ(CRecordLayout_NotServedCode(), -21150);
}
