// The trace lines of the ecNet_InQue_ exports, as the debugger target
// receives them with every call traced: handles by their low 32 bits and
// the trigger records written out.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ApiCallLog.h"
#include "ChannelFixture.h"
#include "DebugOutput.h"
#include "DlogSettings.h"
#include "DlogState.h"
#include "LibCfgPath.h"
#include "TestRoot.h"
#include "VexoEcatSdk.h"

namespace capture_test {
namespace {

using namespace std::chrono_literals;

// Makes one call at a time and compares the debugger text it produced with a list of expected
// pieces. Collected separates the calls: it logs a mark after each one and gathers everything
// received up to that mark. Logging is set up from a settings file under the test's own root and
// has to be loaded before the calls, and the library's logging state is reset before and after
// each test.
constexpr const char* kMark = "--mark--";
constexpr std::int64_t kHandle = 0x0123456789ABLL;  // traced as 0x456789ab

class CaptureTraceTest : public channel_test::ChannelTest {
 protected:
    void SetUp() override {
        vexo::_ecGn_ForgetLibCfgPath();
        vexo::_ecDlog_InitState();
        // The file must be in place before the settings are loaded below.
        testing_support::WriteFile(root_.ConfigHome() / "DUVESSA" / "VexoEcatLibCfg.ini",
                                   "[DEBUG LOGGING]\nLogType=1\nLogLevel=4\nErrLogType=0\n");
        vexo::_ecDlog_LoadSettings(false);
        // Large enough for the traced trigger's watched bytes, 96 to 99, to pass the range check.
        Open({{0, 0xA550}}).Net(0, 0).ctxt->InPDOSize = 2048;
    }
    // The base is torn down first, while logging is still configured. The resets then keep this
    // test's settings and path from reaching the next one.
    void TearDown() override {
        ChannelTest::TearDown();
        vexo::_ecDlog_InitState();
        vexo::_ecGn_ForgetLibCfgPath();
    }
    // Everything traced since the last call, as one text.
    std::string Collected() {
        // Sent through the same log, so it arrives behind the lines already traced.
        vexo::_ecDlog_LogMsg("%s", kMark);
        std::string all;
        // The five seconds apply to each message, not to the whole loop. On a timeout the test is
        // marked failed and the partial text is still returned.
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

TEST_F(CaptureTraceTest, EntryLinesAndTriggerRecords) {
    ASSERT_TRUE(listener_.IsListening());
    // Throws away what setup traced, so the first case sees only its own lines.
    Collected();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> expected;  // pieces, in this order
    };
    static const TEcInQueDataDesc items[2] = {{0, 4}, {8, 2}};
    // Reading the start trigger overwrites this record with zeros, so the case that sets the
    // trigger must come before it.
    static TEcInQueTrgCfg cfg{3, 6, {0, 0}, 96, 4, 0xF0, -7, 0, {}, kHandle};
    static std::uint8_t buffer[64];
    // Pieces break off after "0x" where an address follows, since addresses vary between runs. The
    // null error pointer prints as 0x0, the tag 0xAB as decimal 171, and handle -1 as 0xffffffff.
    // A refused call still gets its entry line.
    const Case cases[] = {
        {"add a channel",
         [] { ecNet_InQue_AddChannel(0, items, 2, 1000, 0xAB, nullptr); },
         {"<ENTER> ecNet_InQue_AddChannel (0x0, 0x", ", 2, 1000, 171, 0x0): ",
          "ecNet_InQue_AddChannel(): Ret=0, Err=0\n\n"}},
        {"set a start trigger",
         [] { ecNet_InQue_SetStaTrgEnv(0, kHandle, &cfg, nullptr); },
         {"<ENTER> ecNet_InQue_SetStaTrgEnv (0x0, 0x456789ab, 0x",
          ">  [in] *pTrgCfgData{} = {TrgMode=3, TrgLevelType=6, TrgDataPdoPos=96, TrgDataSize=4, TrgDataMask=0xf0, "
          "TrgRefVal=-7, CommonTrgHandle=0x456789ab\n}",
          "Ret=1, Err=0"}},
        {"read a start trigger",
         [] { ecNet_InQue_GetStaTrgEnv(0, kHandle, &cfg, nullptr); },
         {"<ENTER> ecNet_InQue_GetStaTrgEnv (0x0, 0x456789ab, 0x",
          "\n   [out] *pTrgCfgBuf{} = {TrgMode=0, TrgLevelType=0, TrgDataPdoPos=0, TrgDataSize=0, TrgDataMask=0x0, "
          "TrgRefVal=0, CommonTrgHandle=0x0\n}"}},
        {"read a stop trigger",
         [] { ecNet_InQue_GetStopTrgEnv(0, kHandle, &cfg, nullptr); },
         {"<ENTER> ecNet_InQue_GetStopTrgEnv (0x0, 0x456789ab, 0x", ">  [out] *pTrgCfgBuf{} = {TrgMode=0, "}},
        {"start a channel",
         [] { ecNet_InQue_StartChannel(0, kHandle, 5, nullptr); },
         {"<ENTER> ecNet_InQue_StartChannel (0x0, 0x456789ab, 0x0): "}},
        {"take records",
         [] { ecNet_InQue_Deque(0, kHandle, buffer, 64, 3, nullptr); },
         {"<ENTER> ecNet_InQue_Deque (0x0, 0x456789ab, 0x", ", 3, 0x0): ", "ecNet_InQue_Deque(): Ret=0, Err=0"}},
        {"peek refused",
         [] { ecNet_InQue_PeekData(0, -1, buffer, 64, 2, 3, nullptr); },
         {"<ENTER> ecNet_InQue_PeekData (0x0, 0xffffffff, 0x", ", 2, 3, 0x0): ",
          "ecNet_InQue_PeekData(): Ret=0, Err=-60\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        const std::string text = Collected();
        std::size_t from = 0;
        for (const std::string& piece : c.expected) {
            const std::size_t at = text.find(piece, from);
            EXPECT_NE(at, std::string::npos) << "missing: " << piece << "\nin:\n" << text;
            // Moving past each match enforces the order. A missing piece leaves the position
            // alone, so the later pieces are still checked.
            if (at != std::string::npos) from = at + piece.size();
        }
    }
}

}  // namespace
}  // namespace capture_test
