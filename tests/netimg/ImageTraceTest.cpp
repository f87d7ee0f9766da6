// The trace lines of the image exports whose values are not plain ints:
// floats cut to integers, addresses by their low 32 bits, the value of a
// float write by its bits, the listing of a copied buffer.

#include <string>

#include "ApiCallFrame.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "NetImgFixture.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"
#include "network/ImageAccess.h"

namespace netimg_test {
namespace {

using namespace vexo;
using namespace std::chrono_literals;

constexpr const char* kMark = "--mark--\n";

class ImageTrace : public NetImgTest {
 protected:
    void SetUp() override {
        NetImgTest::SetUp();
        _ecGn_ForgetLibCfgPath();
        _ecDlog_InitState();
        testing_support::WriteFile(root_.ConfigHome() / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=4\nErrLogType=0\n");
        _ecDlog_LoadSettings(false);
    }
    void TearDown() override {
        _ecDlog_InitState();
        _ecGn_ForgetLibCfgPath();
        NetImgTest::TearDown();
    }

    // Everything the debugger target got since the last call, as one text.
    std::string Collected() {
        _ecDlog_LogMsg("%s", kMark);
        std::string all;
        while (auto text = listener_.Receive(5s)) {
            if (*text == kMark) return all;
            all += *text;
        }
        ADD_FAILURE() << "the mark never came";
        return all;
    }

    testing_support::ScopedInstanceRoot root_;
    win::DebugOutputListener listener_;
};

TEST_F(ImageTrace, ExitAndEntryLinesOfFloatsAddressesAndBuffers) {
    ASSERT_TRUE(listener_.IsListening());
    StoreImageValue(In(), 8, -7.9f);
    StoreImageValue(In(), 12, 3e10f);
    int err = 0;
    ecNet_InPDO_GetData_R32(kNet, 8, &err);
    ecNet_InPDO_GetData_R32(kNet, 12, nullptr);
    std::string text = Collected();
    EXPECT_NE(text.find("<ENTER> ecNet_InPDO_GetData_R32 (0x0, 8, 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_InPDO_GetData_R32(): Ret=-7, Err=0\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_InPDO_GetData_R32(): Ret=2147483647, Err=0\n\n"), std::string::npos) << text;

    const std::uint8_t* address = ecNet_OutPDO_GetBufPtr(kNet, 2047, nullptr);
    text = Collected();
    EXPECT_NE(text.find("Ret=" + std::to_string(static_cast<int>(TraceAddr(address))) + ", Err=0"),
              std::string::npos)
        << text;

    ecNet_OutPDO_SetData_R32(kNet, 5, 1.5f, nullptr);
    ecNet_OutPDO_SetData_I8(kNet, 2048, -1, nullptr);
    text = Collected();
    EXPECT_NE(text.find("ecNet_OutPDO_SetData_R32 (0x0, 5, 0x3fc00000, 0x0): "), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_OutPDO_SetData_I8 (0x0, 2048, 0xffffffff, 0x0): "), std::string::npos) << text;
    EXPECT_NE(text.find("Ret=0, Err=-60\n\n"), std::string::npos) << text;

    const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
    ecNet_OutPDO_SetData(kNet, 0, 3, bytes, nullptr);
    text = Collected();
    EXPECT_NE(text.find("[out] pBuf[] = 01 \n00ab \n00ff \n"), std::string::npos) << text;
    EXPECT_NE(text.find("ecNet_OutPDO_SetData(): Ret=1, Err=0"), std::string::npos) << text;
}

}  // namespace
}  // namespace netimg_test
