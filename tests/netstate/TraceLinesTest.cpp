// The trace lines of the ecGn_ and ecNet_ exports of this area, as the
// debugger target receives them with every call traced.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ApiCallLog.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "NetStateFixture.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"

namespace netstate_test {
namespace {

using namespace std::chrono_literals;

// Runs library calls with tracing on and compares the text they log. SetUp writes a settings file
// and loads it, and the listener then receives each traced line. After each call Collected logs a
// mark of its own and gathers all text that arrives ahead of it, which ties the lines to that
// call. The expected pieces must appear in the given order, while the absent ones may not appear
// anywhere.
constexpr const char* kMark = "--mark--";

class TraceLinesTest : public NetStateTest {
 protected:
    // The order matters: path and logging state are reset first, then the file is written, and
    // only then are the settings loaded from it.
    void SetUp() override {
        vexo::_ecGn_ForgetLibCfgPath();
        vexo::_ecDlog_InitState();
        testing_support::WriteFile(root_.ConfigHome() / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=4\nErrLogType=0\n");
        vexo::_ecDlog_LoadSettings(false);
    }
    // The devices are closed first, while the logging settings still stand. The reset afterwards
    // keeps this test's settings from reaching the next one.
    void TearDown() override {
        NetStateTest::TearDown();
        vexo::_ecDlog_InitState();
        vexo::_ecGn_ForgetLibCfgPath();
    }
    // Everything traced since the last call, as one text.
    std::string Collected() {
        // The mark takes the same way as the traced lines, so once it arrives the lines logged
        // before it have been received.
        vexo::_ecDlog_LogMsg("%s", kMark);
        std::string all;
        // Each wait is limited to 5 seconds; a lost mark then fails the test and hands back the
        // text so far instead of hanging.
        while (auto text = listener_.Receive(5s)) {
            // The mark counts only as a message of its own, not as part of a longer one.
            if (*text == kMark) return all;
            all += *text;
        }
        ADD_FAILURE() << "the mark never came";
        return all;
    }

    testing_support::ScopedInstanceRoot root_;
    win::DebugOutputListener listener_;
};

TEST_F(TraceLinesTest, EntryDataAndExitLines) {
    // Without a working listener each case would sit out the full wait, so the test stops here.
    ASSERT_TRUE(listener_.IsListening());
    FakeDriver& fake = OpenOne();
    fake.SetDspScript([](const DspCmdHdr& header, std::span<std::byte> data) {
        // Both assignments belong to the condition. Bytes 12 and 13 directly follow the datagram
        // head, so they come back as the two data bytes that the trace shows as "a0 0b".
        if (header.Code == 24) data[12] = std::byte{0xA0}, data[13] = std::byte{0x0B};
        return 0;
    });
    // Throws away what opening the board has logged, so the first case starts with no earlier
    // lines.
    Collected();

    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> expected;  // pieces, in this order
        std::vector<std::string> absent;
    };
    // These buffers are static so that the lambdas can use them without a capture.
    static const std::uint16_t words[3] = {0x1111, 0x0002, 0xBEEF};
    static std::uint8_t bytes[200];
    static std::uint8_t dgram[2];
    static double reals[2];
    const Case cases[] = {
        {"OutpsW with three words",
         [] { ecGn_OutpsW(0, 3, 0x10, 3, words, nullptr); },
         {"<ENTER> ecGn_OutpsW (0, 3, 16, 3, 0x", "   pData[] = 1111 0002 beef \n", "ecGn_OutpsW(): Ret=1, Err=0\n\n"},
         {}},
        {"InpsB of 200 bytes",
         [] { ecGn_InpsB(0, 3, 0, 200, bytes, nullptr); },
         {"<ENTER> ecGn_InpsB (0, 3, 0, 200, 0x",
          "   Count의 크기가 너무 커서 pBuffer 버퍼의 데이터를 디스플레이 하는 것은 생략합니다.\n",
          "ecGn_InpsB(): Ret=1, Err=0\n\n"},
         {"pBuffer[] ="}},
        {"GetDevInfo with a bad index",
         [] { ecGn_GetDevInfo(3, nullptr, nullptr); },
         {"<ENTER> ecGn_GetDevInfo (3, 0x0, 0x0): ", "ecGn_GetDevInfo(): Ret=0, Err=-11\n"},
         {"Err=-11\n\n"}},
        {"GetDevInfo",
         [] {
             TEcDevInfo info;
             ecGn_GetDevInfo(0, &info, nullptr);
         },
         {"[out] *pDevInfo = {ProdId=0xa550, PhsyId=0, NumNets=1, NetIdx=0, VerMJ=0, VerMN=0}\n"},
         {}},
        {"ReadInPDO",
         [] { ecGn_ReadInPDO(0, 2, 2, bytes, nullptr); },
         {"<ENTER> ecGn_ReadInPDO (0, 2, 2, 0x", "   pBuffer[] = 00 00 \n", "Ret=1, Err=0"},
         {}},
        {"processor debug data have no entry line",
         [] { ecGn_ReadDspDbgData_F(0, 0, 0, 2, reals, nullptr); },
         {"ecGn_ReadDspDbgData_F(): Ret=0, Err=0\n\n"},
         {"<ENTER>"}},
        {"GetVerInfo",
         [] {
             TEcVerInfo sdk, fw;
             ecNet_GetVerInfo(0, &sdk, nullptr, &fw, nullptr);
         },
         {"<ENTER> ecNet_GetVerInfo (0x0, 0x",
          "[out] *pVerInfo_SDK = {CurVer=2.3.3.0,  CompWdmVer=2.3.1.0,  CompFwVer=2.38.0.0,  nWdmCompResult=1,  "
          "nFwCompResult=-1\n",
          "[out] *pVerInfo_FW = {CurVer=0.0.0.0,  CompSdkVer=0.0.0.0,  CompWdmVer=0.0.0.0,  nSdkCompResult=-2,  "
          "nWdmCompResult=-2\n",
          "Ret=0, Err=0\n\n"},
         {"pVerInfo_WDM"}},
        {"SendRcvEcatCmd",
         [] { ecNet_SendRcvEcatCmd(0, 4, 0x1001, 0x130, 2, dgram, 1000, nullptr); },
         {"<ENTER> ecNet_SendRcvEcatCmd (0, 0x4, 0x1001, 0x130, 2, 0x", ", 1000, 0x0): ",
          "[out] pDataBuf[] = (HEX){a0 0b}\n", "ecNet_SendRcvEcatCmd(): Ret=2, Err=0\n\n"},
         {}},
        {"SetAlState refused",
         [] { ecNet_SetAlState(0, 9, nullptr); },
         {"<ENTER> ecNet_SetAlState (0x0, 9, 0x0): ", "ecNet_SetAlState(): Ret=0, Err=-60"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        const std::string text = Collected();
        std::size_t from = 0;
        // Each search starts behind the previous match, which enforces the order. A missing piece
        // leaves the start where it was, so the later pieces are still checked.
        for (const std::string& piece : c.expected) {
            const std::size_t at = text.find(piece, from);
            EXPECT_NE(at, std::string::npos) << "missing: " << piece << "\nin:\n" << text;
            if (at != std::string::npos) from = at + piece.size();
        }
        // Searched in the whole text, not just behind the last match.
        for (const std::string& piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece;
    }
}

}  // namespace
}  // namespace netstate_test
